// CAudioParamRegistry: the banks and lists a registry sets up at init (the
// master's factory and session banks and user default preset, an enumerated
// registry's user list), and whole banks in and out.
#include "Audio/Params/CAudioParamRegistry.h"

#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamStateList.h"
#include "Audio/Params/CAudioPresetRecord.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace zel {

namespace {

// Writes what `write` produces to `out` only once it was produced whole.
template<typename Write> CError* writeWhole(COutputStream& out, Write write)
{
    CWriteSeqBuffer staged;
    if (CError* error = write(staged))
        return error;
    return staged.writeTo(out);
}

} // namespace

// --- set-up (under the registry mutex, from `init`)

CError* CAudioParamRegistry::setUpPresetStorage()
{
    if (master_)
        setUpMasterBanks();
    else if (enumerated_)
        readUserList();
    return nullptr;
}

void CAudioParamRegistry::setUpMasterBanks()
{
    factoryBank_.resize(0);
    sessionBank_.resize(0);
    sessionBank_.name.clear();
    const CString& file = getAttrString(CString("file"));
    // A damaged or missing factory bank leaves both banks empty.
    if (file.isEmpty())
        factoryBank_.name.clear();
    else if (CError* error = factoryBank_.readResource(file))
        CError::release(error);
    else
        sessionBank_.copyPresets(factoryBank_);
    factoryBank_.name = "Factory ROM";
    sessionBank_.name = "Session Bank";
    if (sessionBank_.count() == 0)
        sessionBank_.addPreset()->name = CString::concat(id_, ":Default");
    for (int32_t i = programHistories_.count() - 1; i >= 0; --i)
        delete programHistories_[i];
    programHistories_.clear();
    for (int32_t i = 0; i < sessionBank_.count(); ++i)
        programHistories_.add(nullptr);
    readDefaultPreset();
}

void CAudioParamRegistry::readDefaultPreset()
{
    const CString record(CAudioPresetRecord::kDefaultPreset);
    CAudioPreset scratch;
    bool found = false;
    CError* error = CAudioPresetRecord::readDefault(scratch, found);
    if (!found)
        return;
    // A preset whose values cannot be read would fail at activation: it is
    // passed over like one that cannot be read at all.
    if (error == nullptr)
        error = checkPresetValues(scratch.values, /*persistent=*/true);
    if (error != nullptr) {
        CError::logAndRelease(CError::add(error, ZEL_HERE, record));
        return;
    }
    CAudioPreset& program = *sessionBank_.editPreset(0);
    program.name = scratch.name;
    program.values = scratch.values;
    defaultPresetLoaded_ = true;
}

void CAudioParamRegistry::readUserList()
{
    const CString& storeName = getAttrString(CString("store-name"));
    if (storeName.isEmpty())
        return;
    // "/name": the global store, else the local one; a damaged record gives
    // way to the built-in default of that name.
    const CString reference = CString::concat("@", storeName);
    CAudioPresetBank* list = nullptr;
    auto parse = [&list](const CBuffer& content) -> CError* {
        CMemoryReader in(content.data(), content.size());
        uint32_t count = 0;
        if (CError* error = in.readU32(count))
            return CError::add(error, ZEL_HERE);
        if (int32_t(count) < 1)
            return nullptr;
        auto* bank = new CAudioPresetBank();
        if (CError* error = bank->read(in)) {
            delete bank;
            return CError::add(error, ZEL_HERE);
        }
        delete list;
        list = bank;
        return nullptr;
    };
    bool found = false;
    if (CError* error = CAudioParamStateList::readRecord(reference, parse, found)) {
        // Neither record reads: the registry has no user list, and the
        // instance still loads.
        CError::logAndRelease(CError::add(error, ZEL_HERE, getFullName()));
        delete list;
        list = nullptr;
    }
    delete userList_;
    userList_ = list;
}

// --- banks

CError* CAudioParamRegistry::activateBank(CInputStream& in, bool persistent)
{
    CAudioPresetBank scratch;
    if (CError* error = scratch.read(in))
        return CError::add(error, ZEL_HERE, getFullName());
    if (!master_)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamRegistry_activateBank_NonMasterRegistry "
                           "Activating bank in a non-master registry is an error.");

    CRegistryLock lock(*this);
    const int32_t taken = scratch.count() < sessionBank_.count() ? scratch.count() : sessionBank_.count();
    // Every preset the bank gives is checked before any program changes.
    for (int32_t i = 0; i < taken; ++i)
        if (!isPresetCompatible(*scratch.preset(i)))
            return CError::add(nullptr, ZEL_HERE, getFullName(),
                               "@zelstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.");
    for (int32_t i = 0; i < taken; ++i)
        if (CError* error = checkPresetValues(scratch.preset(i)->values, persistent))
            return CError::add(error, ZEL_HERE, scratch.preset(i)->name);

    for (int32_t i = 0; i < taken; ++i) {
        CAudioPreset& program = *sessionBank_.editPreset(i);
        program.name = scratch.preset(i)->name;
        program.values = scratch.preset(i)->values;
        delete programHistories_[i];
        programHistories_[i] = nullptr;
    }
    if (currentProgram_ < taken) {
        if (undo_ != nullptr)
            clearUndoHistory(undo_);
        const CAudioPreset current(*sessionBank_.preset(currentProgram_));
        CError::logAndRelease(applyPresetWithUndo(current, nullptr, persistent, CAudioParam::kAllGroups));
    } else {
        notifyRegistryChange(self());
    }
    return nullptr;
}

CError* CAudioParamRegistry::acquireBank(bool factory, COutputStream& out)
{
    if (!master_)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamRegistry_acquireBank_NonMasterRegistry "
                           "Acquiring bank in a non-master registry is an error.");
    CError* error = nullptr;
    if (factory) {
        error = writeWhole(out, [this](COutputStream& staged) { return factoryBank_.write(staged); });
    } else {
        CRegistryLock lock(*this);
        refreshProgramForBank();
        error = writeWhole(out, [this](COutputStream& staged) { return sessionBank_.write(staged); });
    }
    return error != nullptr ? CError::add(error, ZEL_HERE, getFullName()) : nullptr;
}

void CAudioParamRegistry::refreshProgramForBank()
{
    CRegistryLock lock(*this);
    if (currentProgram_ >= sessionBank_.count())
        return;
    CAudioPreset& current = *sessionBank_.editPreset(currentProgram_);
    CAudioPresetValues::CBuilder captured;
    forEachCapturedParam([&](const CString& key, CAudioParam& param, const CAudioParamLock& guard) {
        CBuffer value;
        param.saveValues(value, &guard, CAudioParam::kAllGroups);
        captured.append(key, value);
        // A saved bank carries the same persistent values in every program.
        if (param.getDefinition()->persistent)
            for (int32_t i = 0; i < sessionBank_.count(); ++i)
                if (i != currentProgram_)
                    sessionBank_.editPreset(i)->values.set(key, value);
    });
    captured.finish(current.values);
}

} // namespace zel
