// CAudioParamRegistry: the user default preset, the master reset and the A/B
// comparison (a shadow state of the stored values and of the undo history).
#include "Audio/Params/CAudioParamRegistry.h"

#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamUndoRecord.h"
#include "Audio/Params/CAudioRoutingInfoProvider.h"

#include <mutex>
#include <utility>

namespace zel {

void CAudioParamRegistry::setDefaultPreset(CInputStream& in)
{
    if (!master_)
        return;
    CAudioPreset scratch;
    if (CError* error = scratch.read(in)) {
        CError::release(error); // ignored without a report
        return;
    }
    CRegistryLock lock(*this);
    CApplyTarget target;
    target.asDefaults = true;
    CError::logAndRelease(applyPresetValues(scratch.values, target, {}));
}

void CAudioParamRegistry::activateDefaultPreset()
{
    if (!master_)
        return;
    CAudioParamUndoRecord* record = undo_ != nullptr ? new CAudioParamUndoRecord(CString("Master reset")) : nullptr;
    CAudioParamChangeList* list = CAudioParamCollector::newChangeList();
    const CAudioParamChangeOptions options{record, list, false};
    {
        std::lock_guard<std::recursive_mutex> hold(mapMutex_);
        // Parameters offered since the last preset operation are reset too.
        flushPendingParams();
        for (const auto& node : params_) {
            CAudioParam* param = node.value;
            CAudioParamLock guard;
            acquireParamLock(guard, param, nullptr);
            // Only storable parameters: persistent and merely global ones
            // keep their values.
            const CAudioParamInfo* definition = param->getDefinition();
            if (definition != nullptr && definition->storable)
                param->resetValues(CAudioParam::kAllGroups, CAudioParam::kWholeGroup, &guard, options, false);
        }
        if (presetNameParam_ != nullptr)
            presetNameParam_->resetValues(CAudioParam::kAllGroups, CAudioParam::kWholeGroup, nullptr, options, false);
        if (routingInfo_ != nullptr)
            routingInfo_->onRoutingChange(record, list);
        collector_->handOverChanges(list);
    }
    // Submitted once the map is released: the undo mutex comes before it.
    if (undo_ != nullptr)
        undo_->submit(record);
    CAudioParamCollector::freeChangeList(list);
}

void CAudioParamRegistry::updateShadowPreset()
{
    CRegistryLock lock(*this);
    if (shadowPreset_ == nullptr)
        shadowPreset_ = new CAudioPreset();
    capturePreset(*shadowPreset_, CAudioParam::kAllGroups);
    if (undo_ != nullptr)
        copyUndoHistory(undo_, shadowHistory_);
}

void CAudioParamRegistry::exchangeShadowPreset()
{
    CRegistryLock lock(*this);
    if (shadowPreset_ == nullptr)
        updateShadowPreset();
    auto* current = new CAudioPreset();
    capturePreset(*current, CAudioParam::kAllGroups);
    // Persistent parameters (the instance name) keep their current values.
    // A shadow that does not apply leaves both states as they were.
    if (CError* error = applyPresetWithUndo(*shadowPreset_, nullptr, false, CAudioParam::kAllGroups)) {
        CError::logAndRelease(CError::add(error, ZEL_HERE, getFullName()));
        delete current;
        return;
    }
    if (undo_ != nullptr) {
        CAudioParamUndo::CHistory* former = nullptr;
        exchangeUndoHistory(undo_, former, shadowHistory_);
        shadowHistory_ = former;
    }
    delete std::exchange(shadowPreset_, current);
}

void CAudioParamRegistry::copyUndoHistory(CAudioParamUndo* undo, CAudioParamUndo::CHistory*& slot)
{
    std::lock_guard<std::recursive_mutex> hold(undo->undoMutex());
    delete std::exchange(slot, undo->copyHistory());
}

} // namespace zel
