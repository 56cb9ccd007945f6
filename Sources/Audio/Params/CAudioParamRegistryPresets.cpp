// CAudioParamRegistry: capturing and applying presets, the preset name, the
// activation step and the selector presets of enumerated registries.
#include "Audio/Params/CAudioParamRegistry.h"

#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Params/CAudioParamUndoRecord.h"
#include "Audio/Params/CAudioRoutingInfoProvider.h"
#include "Core/CMemoryReader.h"

#include <cmath>
#include <mutex>

namespace zel {

namespace {

// The instance's name: persistent, reset at activation unless a user default
// preset was loaded.
const char* const kInstanceNameParam = "plugin.modMain.instance-name";

// A hold section of the collector: the notifications queued while a preset
// is applied are delivered once it is left (and every guard released).
class CHoldSection {
public:
    explicit CHoldSection(CAudioParamCollector* collector) : collector_(collector) { collector_->enterHold(); }
    ~CHoldSection() { collector_->leaveUpdate(CAudioUpdateKind::hold); }
    CHoldSection(const CHoldSection&) = delete;
    CHoldSection& operator=(const CHoldSection&) = delete;

private:
    CAudioParamCollector* collector_;
};

// A change list of the operation's own when the caller's options carry none
// (and are not immediate); handed over whole at the end.
class COwnChangeList {
public:
    COwnChangeList(CAudioParamCollector* collector, CAudioParamChangeOptions& options) : collector_(collector)
    {
        if (options.changeList == nullptr && !options.immediate)
            options.changeList = list_ = CAudioParamCollector::newChangeList();
    }
    // Also after a failure: whatever reached the parameters reaches the
    // audio side too.
    ~COwnChangeList()
    {
        collector_->handOverChanges(list_);
        CAudioParamCollector::freeChangeList(list_);
    }
    COwnChangeList(const COwnChangeList&) = delete;
    COwnChangeList& operator=(const COwnChangeList&) = delete;

private:
    CAudioParamCollector* collector_;
    CAudioParamChangeList* list_ = nullptr;
};

// Reads one stored value as `loadValues` will: the definition's name, then
// a storage stream of the definition's layout, limited to its ranges.
CError* decodeValue(const CAudioPresetValues::CEntry& value, const CAudioParamInfo& definition)
{
    CMemoryReader in(value.data(), value.size());
    CString storedName;
    CError* error = in.readString(storedName);
    CAudioParamStorage scratch;
    scratch.resetLayout(definition.getLayout());
    if (error == nullptr)
        error = scratch.load(in);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE);
    scratch.clampValues(definition);
    return nullptr;
}

// The index a selector value stands for (half away from zero), or -1 when it
// is not one of `count` presets.
int32_t selectedIndex(double value, int32_t count)
{
    const double rounded = std::round(value);
    return rounded >= 0.0 && rounded < double(count) ? int32_t(rounded) : -1;
}

} // namespace

void CAudioParamRegistry::splitPresetName(const CString& fullName, CString& group, CString& name)
{
    const int32_t colon = fullName.findChar(':');
    if (colon < 0) {
        group.clear();
        name = fullName;
        return;
    }
    group = fullName.substring(0, uint32_t(colon));
    name = fullName.substring(colon + 1);
}

bool CAudioParamRegistry::isPresetCompatible(const CAudioPreset& preset) const
{
    CString group;
    CString name;
    splitPresetName(preset.name, group, name);
    return group == id_;
}

// --- capture

void CAudioParamRegistry::capturePreset(CAudioPreset& preset, int32_t group)
{
    CAudioPresetValues::CBuilder captured;
    if (master_) {
        CRegistryLock lock(*this);
        if (currentProgram_ < sessionBank_.count())
            preset.name = sessionBank_.preset(currentProgram_)->name;
    } else if (presetNameParam_ != nullptr) {
        CAudioParamLock guard;
        acquireParamLock(guard, presetNameParam_, nullptr);
        const CString text = presetNameParam_->getString(group == CAudioParam::kAllGroups ? 0 : group, 0);
        preset.name = CString::concat(CString::concat(id_, ":"), text);
    } else {
        preset.name = CString::concat(id_, ":");
    }

    forEachCapturedParam([&](const CString& key, CAudioParam& param, const CAudioParamLock& guard) {
        const CAudioParamStorage& values = param.currentValues();
        if (group != CAudioParam::kAllGroups &&
            (!values.isLayoutValid() || group >= values.groupCount() || values.elementCount(group) < 1))
            return;
        CBuffer value;
        param.saveValues(value, &guard, group);
        captured.append(key, value);
    });
    captured.finish(preset.values);
}

// --- application

CError* CAudioParamRegistry::checkPresetValues(const CAudioPresetValues& values, bool persistent)
{
    std::lock_guard<std::recursive_mutex> hold(mapMutex_);
    flushPendingParams();
    for (const CAudioPresetValues::CEntry entry : values) {
        const CString key = entry.key();
        // The definition the application will use, found without making or
        // shaping a parameter.
        const CAudioParamInfo* definition = nullptr;
        CAudioParam* const* mapped = params_.lookup(key);
        if (mapped != nullptr) {
            CAudioParamLock guard;
            acquireParamLock(guard, *mapped, nullptr);
            definition = (*mapped)->getDefinition();
        }
        if (definition == nullptr)
            definition = CAudioParam::findDefinition(CString::concat(prefix_, key), remapRules_);
        if (!passesStorageRule(definition, persistent))
            continue;
        if (CError* error = decodeValue(entry, *definition))
            return CError::add(error, ZEL_HERE, key);
    }
    return nullptr;
}

CError* CAudioParamRegistry::applyPresetValues(const CAudioPresetValues& values, const CApplyTarget& target,
                                               const CAudioParamChangeOptions& options)
{
    CHoldSection section(collector_);
    std::lock_guard<std::recursive_mutex> hold(mapMutex_);
    flushPendingParams();
    // All or nothing: a value that cannot be read stops the preset before
    // anything changed.
    if (CError* error = checkPresetValues(values, target.persistent))
        return CError::add(error, ZEL_HERE, getFullName());

    CAudioParamChangeOptions used = options;
    {
        COwnChangeList ownList(collector_, used);
        // The stored parameters the preset does not list return to their
        // fallback defaults.
        CTreeMap<CAudioParam*, uint8_t> unlisted;
        if (!target.asDefaults)
            for (const auto& node : params_)
                unlisted[node.value] = 1;

        for (const CAudioPresetValues::CEntry entry : values) {
            const CString key = entry.key();
            CAudioParam* const* mapped = params_.lookup(key);
            if (mapped == nullptr) {
                // Made (and offered to the registries) on first mention.
                collector_->getSharedParam(CString::concat(prefix_, key));
                flushPendingParams();
                mapped = params_.lookup(key);
                if (mapped == nullptr)
                    continue;
            }
            CAudioParam* param = *mapped;
            unlisted.remove(param);
            CAudioParamLock guard;
            acquireParamLock(guard, param, nullptr);
            if (!param->resolveDefinition(remapRules_, &guard, used) ||
                !passesStorageRule(param->getDefinition(), target.persistent))
                continue;
            // Cannot fail on values the check decoded; passed on if it does.
            if (CError* error = param->loadValues(entry.data(), entry.size(), &guard, target.asDefaults, used,
                                                  target.group, target.element, target.setCount))
                return CError::add(error, ZEL_HERE, getFullName());
        }

        if (!target.asDefaults) {
            for (const auto& node : unlisted) {
                CAudioParamLock guard;
                acquireParamLock(guard, node.key, nullptr);
                if (node.key->resolveDefinition(remapRules_, &guard, used) &&
                    passesStorageRule(node.key->getDefinition(), target.persistent))
                    node.key->setToDefault(target.group, target.element, target.setCount, &guard, used);
            }
            if (routingInfo_ != nullptr)
                routingInfo_->onRoutingChange(used.undo, used.changeList);
        }
    }
    flushPendingParams();
    return nullptr;
}

void CAudioParamRegistry::setPresetName(const CString& fullName, const CNameUpdate& update, const void* originator,
                                        CAudioParamUndoRecord* undo, int32_t group)
{
    if (master_ && update.updateBank) {
        CRegistryLock lock(*this);
        if (currentProgram_ < sessionBank_.count())
            sessionBank_.editPreset(currentProgram_)->name = fullName;
        notifyRegistryChange(originator);
    }
    if (!update.updateParam || presetNameParam_ == nullptr)
        return;
    CString ignoredGroup;
    CString name;
    splitPresetName(fullName, ignoredGroup, name);
    if (undo != nullptr || !update.withUndo) {
        presetNameParam_->setString(group, 0, name, self(), nullptr, {undo, nullptr, false});
        return;
    }
    CAudioParamUndoRecord* record = undo_ != nullptr ? new CAudioParamUndoRecord(CString("Program name change")) : nullptr;
    presetNameParam_->setString(group, 0, name, self(), nullptr, {record, nullptr, false});
    if (undo_ != nullptr)
        undo_->submit(record);
}

CError* CAudioParamRegistry::applyPresetWithUndo(const CAudioPreset& preset, CAudioParamUndoRecord* undo,
                                                 bool persistent, int32_t group)
{
    CApplyTarget target;
    target.persistent = persistent;
    target.group = group;
    if (CError* error = applyPresetValues(preset.values, target, {undo, nullptr, false}))
        return CError::add(error, ZEL_HERE, preset.name);
    setPresetName(preset.name, {.withUndo = false, .updateBank = true, .updateParam = true}, self(), undo,
                  group == CAudioParam::kAllGroups ? 0 : group);
    return nullptr;
}

void CAudioParamRegistry::applyInitialProgram()
{
    if (!master_)
        return;
    CRegistryLock lock(*this);
    if (sessionBank_.count() < 1)
        return;
    const CAudioPresetValues& values = sessionBank_.preset(0)->values;
    // Copied: applying the values renames the program after the name they
    // hold.
    const CString programName = sessionBank_.preset(0)->name;
    CApplyTarget current;
    current.persistent = true;
    CError::logAndRelease(applyPresetValues(values, current, {}));
    // The program keeps its own name: a preset renamed in a bank still
    // holds the name it was captured under among its values.
    setPresetName(programName, {.withUndo = false, .updateBank = true, .updateParam = true}, self(), nullptr, 0);
    // Program 0 is also the target of the master reset, its name included.
    CApplyTarget defaults;
    defaults.asDefaults = true;
    CError::logAndRelease(applyPresetValues(values, defaults, {}));
    if (presetNameParam_ != nullptr) {
        CBuffer shownName;
        presetNameParam_->saveValues(shownName, nullptr);
        CError::logAndRelease(presetNameParam_->loadValues(shownName, nullptr, /*intoDefaults=*/true, {}));
    }
    if (!defaultPresetLoaded_)
        collector_->getSharedParam(CString(kInstanceNameParam))->resetValues(0, 0, nullptr, {}, false);
}

// --- selector presets

void CAudioParamRegistry::onSelectorChange(const CAudioParamChange& change, const CAudioParamChangeOptions& options)
{
    if (userList_ == nullptr)
        return;
    const CAudioParamChangeOptions used{nullptr, options.changeList, options.immediate};
    const int32_t count = userList_->count();
    const int32_t values = change.values != nullptr ? change.elementCount : 0;

    // One preset for the whole group, selected by element 0.
    if (!elementEnumerated_) {
        if (change.firstElement != 0)
            return;
        const int32_t index = values > 0 ? selectedIndex(change.values[0], count) : -1;
        if (index < 0) {
            resetParamsToDefaults(used, change.group, CAudioParam::kWholeGroup, false);
            return;
        }
        CApplyTarget target;
        target.group = change.group;
        CError::logAndRelease(applyPresetValues(userList_->preset(index)->values, target, used));
        return;
    }

    // Element by element.
    if (values == 0 && change.setCount && change.firstElement == 0) {
        resetParamsToDefaults(used, change.group, CAudioParam::kWholeGroup, false);
        return;
    }
    for (int32_t i = 0; i < values; ++i) {
        const int32_t index = selectedIndex(change.values[i], count);
        const int32_t element = change.firstElement + i;
        const bool setCount = change.setCount && i == values - 1;
        if (index < 0) {
            resetParamsToDefaults(used, change.group, element, setCount);
            continue;
        }
        const CApplyTarget target{false, false, change.group, element, setCount};
        CError::logAndRelease(applyPresetValues(userList_->preset(index)->values, target, used));
    }
}

void CAudioParamRegistry::resetParamsToDefaults(const CAudioParamChangeOptions& options, int32_t group,
                                                int32_t element, bool setCount)
{
    CHoldSection section(collector_);
    std::lock_guard<std::recursive_mutex> hold(mapMutex_);
    flushPendingParams();
    CAudioParamChangeOptions used = options;
    {
        COwnChangeList ownList(collector_, used);
        for (const auto& node : params_) {
            CAudioParam* param = node.value;
            CAudioParamLock guard;
            acquireParamLock(guard, param, nullptr);
            if (!param->resolveDefinition(remapRules_, &guard, used))
                continue;
            const CAudioParamInfo* definition = param->getDefinition();
            if (definition->storable || (globalStorable_ && definition->global))
                param->setToDefault(group, element, setCount, &guard, used);
        }
    }
    flushPendingParams();
}

} // namespace zel
