// CAudioParamRegistry: the master's programs (the session bank the host
// sees, each program with its own undo history), and single presets in and
// out.
#include "Audio/Params/CAudioParamRegistry.h"

#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamUndoRecord.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"

#include <mutex>
#include <utility>

namespace zel {

namespace {

// Starts a new error chain with no earlier error behind it; acquirePreset wraps it once more to
// add the registry's full name.
CError* indexError(int32_t index)
{
    return CError::add(nullptr, ZEL_HERE, CString::empty(),
                       "@zelstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 specified.",
                       CString::fromInt(index));
}

// Writes the preset to `out` only once it was written whole.
CError* writePreset(const CAudioPreset& preset, COutputStream& out)
{
    CWriteSeqBuffer staged;
    if (CError* error = preset.write(staged))
        return error;
    return staged.writeTo(out);
}

} // namespace

// --- the program list

int32_t CAudioParamRegistry::getProgramCount()
{
    // Programs exist only on the master, so another registry reports 0. The count rests on the
    // factory bank, which stays as it is after init, so no lock is taken. An empty factory bank
    // still counts as one program: 0 presets give 1, 12 presets give 12.
    if (!master_)
        return 0;
    return factoryBank_.count() > 0 ? factoryBank_.count() : 1;
}

int32_t CAudioParamRegistry::getCurrentProgram()
{
    CRegistryLock lock(*this);
    return currentProgram_;
}

void CAudioParamRegistry::getCurrentProgramName(CString& name)
{
    getProgramName(getCurrentProgram(), name);
}

// Answers from the session bank, so a name changed by renamePreset shows up here. A registry that
// is not the master, or an index outside the bank, gives an empty name rather than an error.
void CAudioParamRegistry::getProgramName(int32_t index, CString& name)
{
    CRegistryLock lock(*this);
    if (master_ && index >= 0 && index < sessionBank_.count())
        name = sessionBank_.preset(index)->name;
    else
        name.clear();
}

void CAudioParamRegistry::getProgramNames(bool factory, CStringArray& names, int32_t& current)
{
    names.clear();
    // Stays -1 for the factory list and for a registry that is not the master, since the current
    // program is an index into the session bank only.
    current = -1;
    if (!master_)
        return;
    if (factory) {
        for (int32_t i = 0; i < factoryBank_.count(); ++i)
            names.add(factoryBank_.preset(i)->name);
        return;
    }
    // Held over both the names and the index, so that `current` belongs to the list returned with
    // it.
    CRegistryLock lock(*this);
    for (int32_t i = 0; i < sessionBank_.count(); ++i)
        names.add(sessionBank_.preset(i)->name);
    current = currentProgram_;
}

// Leaves one program for another in a fixed order: save the live values, swap the undo histories,
// then move the index and load the new values. The first two steps find the old program's slots
// through currentProgram_, so they must run before it changes.
void CAudioParamRegistry::setCurrentProgram(int32_t index, const void* originator)
{
    if (!master_)
        return;
    CRegistryLock lock(*this);
    // Choosing the current program again does nothing: its values are not reloaded and no listener
    // is told.
    if (index < 0 || index >= sessionBank_.count() || index == currentProgram_)
        return;
    // The edits made to the program that is left stay with it, and so does
    // its undo history.
    capturePreset(*sessionBank_.editPreset(currentProgram_), CAudioParam::kAllGroups);
    // Going from program 2 to 5 parks the running history in slot 2 and puts the one kept in slot
    // 5 to work.
    if (undo_ != nullptr)
        exchangeUndoHistory(undo_, programHistories_[currentProgram_], programHistories_[index]);
    // A copy, so the values and the name used below do not depend on what happens to the bank
    // entry while they are applied.
    const CAudioPreset program(*sessionBank_.preset(index));
    CString group;
    CString name;
    splitPresetName(program.name, group, name);
    // Moved before the values are applied, so code that runs during the apply or the notifications
    // below already finds the new index.
    currentProgram_ = index;
    // A failure is only logged. The switch is not rolled back, and the name and the notification
    // still follow. No undo record is made, as the whole history was swapped instead.
    CError::logAndRelease(applyPresetValues(program.values, {}, {}));
    // The parameter receives only the name part; the group split off the full name is dropped
    // here.
    if (presetNameParam_ != nullptr)
        presetNameParam_->setString(0, 0, name, originator, nullptr, {});
    notifyRegistryChange(originator);
}

// The current program is renamed through setPresetName, with undo and with the name parameter
// updated. Another program has only its bank entry changed, without undo. An index outside the
// bank is ignored.
void CAudioParamRegistry::renamePreset(int32_t index, const CString& name, const void* originator)
{
    if (!master_)
        return;
    CRegistryLock lock(*this);
    // Bank names carry the registry's id as a prefix: id "osc" and name "Lead" give "osc:Lead".
    const CString fullName = CString::concat(CString::concat(id_, ":"), name);
    if (index == currentProgram_) {
        setPresetName(fullName, {.withUndo = true, .updateBank = true, .updateParam = true}, originator, nullptr, 0);
    } else if (index >= 0 && index < sessionBank_.count()) {
        sessionBank_.editPreset(index)->name = fullName;
        notifyRegistryChange(originator);
    }
}

// --- single presets

CError* CAudioParamRegistry::activatePreset(CInputStream& in, bool persistent, int32_t group)
{
    // The stream is read into a scratch preset, so a read error or an incompatible preset is
    // reported before a parameter value has been touched.
    CAudioPreset scratch;
    if (CError* error = scratch.read(in))
        return CError::add(error, ZEL_HERE, getFullName());
    if (!isPresetCompatible(scratch))
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");

    // Stays null when there is no undo object; the preset is then applied without a record.
    CAudioParamUndoRecord* record = nullptr;
    if (undo_ != nullptr) {
        CString title = CString::concat(presetNaming_, " activate");
        // The title names the group unless all groups are meant. With naming "Preset", group 1 and
        // no parameter for group names, it reads "Preset activate (2)", as groups count from 0 and
        // the label from 1.
        if (group != CAudioParam::kAllGroups) {
            CString label;
            if (groupNamesParam_ != nullptr) {
                // The label is read under the parameter's own lock, before the registry lock
                // further down is taken.
                CAudioParamLock guard;
                acquireParamLock(guard, groupNamesParam_, nullptr);
                label = groupNamesParam_->getString(0, group);
            } else {
                label = CString::fromInt(group + 1);
            }
            title = CString::concat(CString::concat(CString::concat(title, " ("), label), ")");
        }
        record = new CAudioParamUndoRecord(title);
    }

    CError* error = nullptr;
    {
        // Covers the apply only; the record is submitted after this lock has been released.
        CRegistryLock lock(*this);
        error = applyPresetWithUndo(scratch, record, persistent, group);
    }
    // A preset that was not applied leaves no history entry.
    if (error != nullptr) {
        delete record;
        return CError::add(error, ZEL_HERE, getFullName());
    }
    if (undo_ != nullptr)
        undo_->submit(record);
    return nullptr;
}

// Loads the values of a factory preset as an undoable edit, rather than changing programs as
// setCurrentProgram does. An index outside the bank is ignored, and as there is no return value, a
// failed apply is logged.
void CAudioParamRegistry::activateFactoryPreset(int32_t index)
{
    if (!master_)
        return;
    CRegistryLock lock(*this);
    if (index < 0 || index >= factoryBank_.count())
        return;
    CAudioParamUndoRecord* record =
        undo_ != nullptr ? new CAudioParamUndoRecord(CString("ROM preset activate")) : nullptr;
    if (CError* error = applyPresetWithUndo(*factoryBank_.preset(index), record, false, CAudioParam::kAllGroups)) {
        CError::logAndRelease(CError::add(error, ZEL_HERE, getFullName()));
        // The record was not submitted, so it still belongs to this method; without an undo object
        // it is null and the delete has no effect.
        delete record;
        return;
    }
    if (undo_ != nullptr)
        undo_->submit(record);
}

// Picks one of three sources: the live values when this is not the master, a factory preset, or a
// session program. `group` matters only for the first; a master writes whole presets.
CError* CAudioParamRegistry::acquirePreset(bool factory, int32_t index, int32_t group, COutputStream& out)
{
    CError* error = nullptr;
    if (!master_) {
        CRegistryLock lock(*this);
        CAudioPreset scratch;
        capturePreset(scratch, group);
        error = writePreset(scratch, out);
    } else if (factory) {
        // The factory bank never changes after init: no lock.
        if (index < 0 || index >= factoryBank_.count())
            return CError::add(indexError(index), ZEL_HERE, getFullName());
        error = writePreset(*factoryBank_.preset(index), out);
    } else {
        CRegistryLock lock(*this);
        // -1 stands for the current program; other negative indexes are refused by the check that
        // follows.
        if (index == -1)
            index = currentProgram_;
        if (index < 0 || index >= sessionBank_.count())
            return CError::add(indexError(index), ZEL_HERE, getFullName());
        // Edits live in the parameters, and the bank entry of the current program lags behind them
        // until it is captured. Without this step the preset written would lack the latest edits.
        if (index == currentProgram_)
            capturePreset(*sessionBank_.editPreset(index), CAudioParam::kAllGroups);
        error = writePreset(*sessionBank_.preset(index), out);
    }
    return error != nullptr ? CError::add(error, ZEL_HERE, getFullName()) : nullptr;
}

// --- the undo history of each program

void CAudioParamRegistry::exchangeUndoHistory(CAudioParamUndo* undo, CAudioParamUndo::CHistory*& fill,
                                              CAudioParamUndo::CHistory*& take)
{
    // One hold spans taking, putting and announcing, so no other thread that takes this mutex
    // finds the undo object between two histories.
    std::lock_guard<std::recursive_mutex> hold(undo->undoMutex());
    CAudioParamUndo::CHistory* current = undo->takeHistory();
    // `fill` owns what it points to, so an older history parked there is deleted as the running
    // one replaces it.
    delete std::exchange(fill, current);
    // `take` is nulled as its history moves into the undo object, which leaves each history with
    // one owner. A slot that was null hands over null.
    undo->putHistory(std::exchange(take, nullptr));
    undo->onHistoryChanged();
}

// Drops the running history only; those parked for other programs are not reached from here.
void CAudioParamRegistry::clearUndoHistory(CAudioParamUndo* undo)
{
    std::lock_guard<std::recursive_mutex> hold(undo->undoMutex());
    undo->putHistory(nullptr);
    undo->onHistoryChanged();
}

} // namespace zel
