// CAudioWrapper: the automatic channel routing and the import of the host's
// channel labels (CAudioWrapperRouting.h).
#include "Audio/Wrapper/CAudioWrapper.h"

#include "Audio/Interface/CAudioInterfaceBase.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamUndoRecord.h"
#include "Audio/Wrapper/CAutoRoutingLayout.h"

#include <algorithm>

namespace zel {

namespace {

using Layout = CAutoRoutingLayout;
constexpr int32_t kMaxChannels = CAutoRoutingLayout::kMaxChannels;
constexpr int32_t kRoutingParamCount = CAutoRoutingLayout::kParamCount;

constexpr ParamDataType kParamKinds[kRoutingParamCount] = {
    ParamDataType::kString, ParamDataType::kString, ParamDataType::kFloat, ParamDataType::kFloat,
    ParamDataType::kFloat,  ParamDataType::kFloat,  ParamDataType::kFloat, ParamDataType::kFloat,
};

// Holds values of the kind the routing reads and writes: one value or text
// per element.
bool holdsKind(const CAudioParam* param, ParamDataType kind)
{
    const CAudioParamStorage& values = param->currentValues();
    return param->getDefinition() != nullptr && values.isLayoutValid() && values.layout().dataType == kind &&
        values.layout().elementSize == 1;
}

// The locks of the parameters in use (null entries are skipped), taken in
// order and released in reverse by the destructor.
class CRoutingLocks {
public:
    enum class EResult { held, busy, unusable };

    // Anything but `held` leaves every lock released again: a parameter was
    // busy (only tried) or does not hold values of its kind.
    EResult acquire(CAudioParam* const* params, EAutoRoutingLocks mode)
    {
        for (int32_t i = 0; i < kRoutingParamCount; ++i) {
            CAudioParam* param = params[i];
            if (param == nullptr)
                continue;
            if (mode == EAutoRoutingLocks::tryOnly) {
                if (!tryAcquireParamLock(guards_[i], param))
                    return releaseAll(EResult::busy);
            } else {
                acquireParamLock(guards_[i], param, nullptr);
            }
            if (!holdsKind(param, kParamKinds[i]))
                return releaseAll(EResult::unusable);
        }
        return EResult::held;
    }
    const CAudioParamLock* guard(int32_t i) const { return &guards_[i]; }

private:
    EResult releaseAll(EResult result)
    {
        for (int32_t i = kRoutingParamCount - 1; i >= 0; --i)
            releaseParamLock(guards_[i]);
        return result;
    }

    CAudioParamLock guards_[kRoutingParamCount];
};

// One change record of group 0 from element 0 (the rest of the group stays).
void writeNumbers(CAudioParam* param, const CAudioParamLock* guard, const double* values, int32_t count,
                  const void* source, const CAudioParamChangeOptions& options)
{
    CAudioParamChange change;
    change.elementCount = count;
    change.originator = source;
    change.layout = param->currentValues().layout();
    change.values = values;
    param->setValues(change, guard, options);
}

void writeTexts(CAudioParam* param, const CAudioParamLock* guard, const CString* const* texts, int32_t count,
                const void* source, const CAudioParamChangeOptions& options)
{
    CAudioParamData items;
    double ids[kMaxChannels] = {};
    for (int32_t i = 0; i < count; ++i)
        ids[i] = items.addString(*texts[i]);
    CAudioParamChange change;
    change.elementCount = count;
    change.originator = source;
    change.layout = param->currentValues().layout();
    change.values = ids;
    change.items = &items;
    param->setValues(change, guard, options);
}

// The labels in use: main then side-chain, at most kMaxChannels in all.
struct CLabelList {
    const CString* texts[kMaxChannels] = {};
    int32_t mainCount = 0;
    int32_t sideCount = 0;

    CLabelList(const CStringArray& mainLabels, const CStringArray& sideChainLabels)
    {
        mainCount = std::min(mainLabels.count(), kMaxChannels);
        sideCount = std::min(sideChainLabels.count(), kMaxChannels - mainCount);
        for (int32_t i = 0; i < mainCount; ++i)
            texts[i] = &mainLabels[i];
        for (int32_t j = 0; j < sideCount; ++j)
            texts[mainCount + j] = &sideChainLabels[j];
    }
    int32_t count() const { return mainCount + sideCount; }
};

// Each parameter as one record, in the order the audio side expects them:
// names, group names, input routing, side-chain, output routing, grouping.
void writeAutoLayout(CAudioParam* const* params, const CRoutingLocks& guards, const CLabelList& labels,
                     const CAutoRoutingLayout& layout, const CAudioParamChangeOptions& options, const void* source)
{
    const CString first(layout.firstGroupName());
    CString numbered[Layout::kGroupNameCount];
    const CString* groupNames[Layout::kGroupNameCount] = {&first};
    for (int32_t g = 2; g <= Layout::kGroupNameCount; ++g) {
        const char name[] = {'G', '-', char('0' + g), 0};
        numbered[g - 1] = CString(name);
        groupNames[g - 1] = &numbered[g - 1];
    }
    auto texts = [&](Layout::EParam p, const CString* const* values, int32_t count) {
        writeTexts(params[p], guards.guard(p), values, count, source, options);
    };
    auto numbers = [&](Layout::EParam p, const double* values) {
        writeNumbers(params[p], guards.guard(p), values, layout.channels, source, options);
    };
    texts(Layout::kInChannelNames, labels.texts, labels.count());
    texts(Layout::kGroupNames, groupNames, Layout::kGroupNameCount);
    numbers(Layout::kInRouting, layout.inRouting);
    if (params[Layout::kSideChain] != nullptr) {
        numbers(Layout::kSideChain, layout.sideChain);
        numbers(Layout::kSideChainMute, layout.sideChainMute);
    }
    numbers(Layout::kOutRouting, layout.outRouting);
    numbers(Layout::kGrouping, layout.grouping);
}

} // namespace

void CAudioWrapper::setHostLabels(const CStringArray& mainLabels, const CStringArray& sideChainLabels)
{
    std::lock_guard<std::recursive_mutex> hold(routing_.mutex);
    routing_.mainLabels = mainLabels;
    routing_.sideChainLabels = sideChainLabels;
    routing_.labelsSet = true;
}

void CAudioWrapper::updateRouting(CAudioParamUndoNotes* undo, CAudioParamChangeList* changes)
{
    std::lock_guard<std::recursive_mutex> hold(routing_.mutex);
    applyAutoRouting(false, undo, changes, EAutoRoutingLocks::wait);
}

EAutoRoutingResult CAudioWrapper::applyAutoRouting(bool force, CAudioParamUndoNotes* undo,
                                                   CAudioParamChangeList* changes, EAutoRoutingLocks locks)
{
    if (force)
        routing_.armed = true;
    else if (!routing_.armed)
        return EAutoRoutingResult::unchanged;
    if (!options_.useRouting)
        return EAutoRoutingResult::unchanged;

    // The binding holds the mutex already on the main thread (recursive);
    // the audio thread only tries it.
    std::unique_lock<std::recursive_mutex> hold(routing_.mutex, std::defer_lock);
    if (locks == EAutoRoutingLocks::tryOnly) {
        if (!hold.try_lock())
            return EAutoRoutingResult::busy;
    } else {
        hold.lock();
    }

    CAudioParam* params[kRoutingParamCount] = {host_.inChannelNames, host_.groupNames,   host_.inRouting,
                                               host_.grouping,       host_.outRouting,   host_.msPairs,
                                               host_.sideChain,      host_.sideChainMute};
    const bool used[kRoutingParamCount] = {
        true, true, true, true, true, options_.useMidSide, options_.useSideChain, options_.useSideChain};
    for (int32_t i = 0; i < kRoutingParamCount; ++i) {
        if (!used[i])
            params[i] = nullptr;
        else if (params[i] == nullptr)
            return EAutoRoutingResult::unchanged;
    }

    CRoutingLocks guards;
    switch (guards.acquire(params, locks)) {
    case CRoutingLocks::EResult::held:
        break;
    case CRoutingLocks::EResult::busy:
        return EAutoRoutingResult::busy;
    case CRoutingLocks::EResult::unusable:
        return EAutoRoutingResult::unchanged;
    }
    // An unknown count is cut like a known one: the arrays hold 16 channels.
    const int32_t channels = int32_t(std::min(intChannels_, kMaxIntChannels));
    if (!Layout::isAutomatic(params, channels, routing_.labelsSet))
        return EAutoRoutingResult::unchanged;

    const CLabelList labels(routing_.mainLabels, routing_.sideChainLabels);
    if (labels.mainCount == 0)
        return EAutoRoutingResult::unchanged;
    CAutoRoutingLayout layout;
    layout.build(channels, labels.mainCount, labels.sideCount, routing_.labelsSet);
    writeAutoLayout(params, guards, labels, layout, {undo, changes, false}, this);
    return EAutoRoutingResult::rewritten;
}

void CAudioWrapper::importChannelLabels()
{
    CAudioParam* names = host_.inChannelNames;
    if (names == nullptr && collector_ != nullptr)
        names = collector_->getSharedParam(CString("plugin.modMain.io-params.in-channel-names"));
    if (names == nullptr)
        return;

    // The labels are copied under the wrapper mutex before the parameter is
    // locked: the routing takes the mutex first too.
    CStringArray mainLabels;
    CStringArray sideChainLabels;
    {
        std::lock_guard<std::recursive_mutex> hold(routing_.mutex);
        mainLabels = routing_.mainLabels;
        sideChainLabels = routing_.sideChainLabels;
    }
    const CLabelList labels(mainLabels, sideChainLabels);
    if (labels.count() == 0)
        return;

    CAudioParamUndoRecord* record = nullptr;
    {
        CAudioParamLock guard;
        acquireParamLock(guard, names, nullptr);
        if (!holdsKind(names, ParamDataType::kString))
            return;
        bool same = true;
        for (int32_t i = 0; i < labels.count() && same; ++i)
            same = Layout::elementText(names, i) == *labels.texts[i];
        if (same)
            return;
        record = new CAudioParamUndoRecord(CString("Channel label import"));
        writeTexts(names, &guard, labels.texts, labels.count(), this, {record, nullptr, false});
    }
    // Submitted once the parameter is released: undoing takes the undo mutex
    // before the parameters.
    if (interfaceBase_ != nullptr)
        interfaceBase_->submit(record);
    else
        delete record;
}

} // namespace zel
