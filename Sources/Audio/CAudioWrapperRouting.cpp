// CAudioWrapper: the automatic channel routing and the import of the host's
// channel labels (CAudioWrapperRouting.h).
#include "Audio/CAudioWrapper.h"

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamUndoRecord.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zel {

namespace {

// Channels and labels are handled in arrays of this size; more are cut.
constexpr int32_t kMaxChannels = int32_t(CAudioWrapper::kMaxIntChannels);
// The group names the routing writes and recognises, whatever the group
// count of the product.
constexpr int32_t kGroupNameCount = 8;
// Stands for an element that holds no usable number.
constexpr int64_t kNoNumber = INT64_MIN;

// The routing parameters, in the order their locks are taken.
enum ERoutingParam : int32_t {
    kInChannelNames,
    kGroupNames,
    kInRouting,
    kGrouping,
    kOutRouting,
    kMsPairs,
    kSideChain,
    kSideChainMute,
    kRoutingParamCount,
};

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

// Element c of group 0 rounded half away from zero; kNoNumber for a value
// that is not a number or lies far outside any routing value.
int64_t readNumber(const CAudioParam* param, int32_t c)
{
    const double value = param->currentValues().value(0, c, 0);
    if (!(std::fabs(value) < 1.0e9))
        return kNoNumber;
    return std::llround(value);
}

// The text of element e of group 0 (no copy: the storage's own item).
const CString& readText(const CAudioParam* param, int32_t e)
{
    const CAudioParamStorage& values = param->currentValues();
    return values.dataItems().getString(values.itemId(0, e));
}

// "g", "Gg" or "G-g" for group number g (1 to 8).
bool isGroupNumberName(const CString& name, int32_t g)
{
    const char digit = char('0' + g);
    const char plain[] = {digit, 0};
    const char prefixed[] = {'G', digit, 0};
    const char dashed[] = {'G', '-', digit, 0};
    return name == plain || name == prefixed || name == dashed;
}

bool isFirstGroupName(const CString& name)
{
    static constexpr const char* kAccepted[] = {"MONO", "STEREO", "ALL CH", "MULTI"};
    if (isGroupNumberName(name, 1))
        return true;
    return std::any_of(std::begin(kAccepted), std::end(kAccepted), [&](const char* text) { return name == text; });
}

// The layout the automatic routing writes, for a host of `mainCount` main
// and `sideCount` side-chain channels (cut so that both fit the arrays).
struct CAutoLayout {
    int32_t channels = 0;  // internal channels n
    int32_t mainCount = 0; // M
    int32_t sideCount = 0; // S
    double inRouting[kMaxChannels] = {};
    double outRouting[kMaxChannels] = {};
    double grouping[kMaxChannels] = {};
    double sideChain[kMaxChannels] = {};
    double sideChainMute[kMaxChannels] = {};

    // `labelsSet`: the host labels were set, so side-chain channels are told
    // apart from main ones.
    void build(bool labelsSet)
    {
        const int32_t labels = mainCount + sideCount;
        const int32_t end = std::min(labels, channels); // T
        const int32_t sideChannels = end - mainCount;
        const bool splitSideChain = labelsSet && sideCount > 0 && mainCount < channels;
        for (int32_t c = 0; c < channels; ++c) {
            const bool used = c < labels;
            const bool muted = splitSideChain && c >= mainCount && c < end;
            inRouting[c] = used ? c + 1 : 0;
            outRouting[c] = used && !muted ? c + 1 : 0;
            grouping[c] = used ? 0 : c / 2;
            sideChainMute[c] = muted ? 1 : 0;
            if (!splitSideChain || muted)
                sideChain[c] = c;
            else if (c >= end)
                sideChain[c] = 0;
            else if (sideChannels == 1)
                sideChain[c] = mainCount;
            else
                sideChain[c] = c < sideChannels ? mainCount + c : c;
        }
    }
};

// Whether the parameters (locked, of their kinds) hold a layout that the
// automatic routing writes for some host.
class CLayoutCheck {
public:
    CLayoutCheck(CAudioParam* const* params, int32_t channels, bool labelsSet)
        : params_(params), channels_(channels), labelsSet_(labelsSet)
    {
    }

    bool isAutomatic() const
    {
        if (!hasNoMidSidePairs() || !hasAutomaticGroupNames())
            return false;
        CMutedRun run;
        if (!findMutedRun(run))
            return false;
        const int32_t routed = countInRouting(); // m
        if (routed < 0)
            return false;
        for (int32_t c = 0; c < channels_; ++c) {
            const int64_t in = number(kInRouting, c);
            const int64_t expectedOut = run.contains(c) ? 0 : in;
            const int64_t expectedGroup = c < routed ? 0 : c / 2;
            if (number(kOutRouting, c) != expectedOut || number(kGrouping, c) != expectedGroup)
                return false;
        }
        return run.count == 0 || isSideChainOfRun(run, routed);
    }

private:
    // The channels whose side-chain input is muted: one contiguous run.
    struct CMutedRun {
        int32_t count = 0; // k
        int32_t first = 0; // f
        int32_t last = -1; // l
        bool contains(int32_t c) const { return count > 0 && c >= first && c <= last; }
    };

    int64_t number(ERoutingParam p, int32_t c) const { return readNumber(params_[p], c); }

    bool hasNoMidSidePairs() const
    {
        if (params_[kMsPairs] == nullptr)
            return true;
        for (int32_t c = 0; c < channels_; ++c)
            if (number(kMsPairs, c) != 0)
                return false;
        return true;
    }

    bool hasAutomaticGroupNames() const
    {
        if (!isFirstGroupName(readText(params_[kGroupNames], 0)))
            return false;
        for (int32_t g = 2; g <= kGroupNameCount; ++g)
            if (!isGroupNumberName(readText(params_[kGroupNames], g - 1), g))
                return false;
        return true;
    }

    // False when the muted channels are not one run, or are muted without
    // host labels, or nothing is muted and the side-chain sources are not
    // the channels themselves.
    bool findMutedRun(CMutedRun& run) const
    {
        if (params_[kSideChainMute] == nullptr)
            return true;
        for (int32_t c = 0; c < channels_; ++c) {
            if (number(kSideChainMute, c) == 0)
                continue;
            if (run.count == 0)
                run.first = c;
            run.last = c;
            ++run.count;
        }
        if (run.count > 0)
            return run.last - run.first + 1 == run.count && labelsSet_;
        for (int32_t c = 0; c < channels_; ++c)
            if (number(kSideChain, c) != c)
                return false;
        return true;
    }

    // m: "in-routing" counts 1, 2, 3, ... and then stays 0; -1 otherwise.
    int32_t countInRouting() const
    {
        int32_t routed = channels_;
        for (int32_t c = 0; c < channels_; ++c) {
            const int64_t value = number(kInRouting, c);
            if (routed == channels_ && value == c + 1)
                continue;
            if (value != 0)
                return -1;
            routed = std::min(routed, c);
        }
        return routed;
    }

    bool isSideChainOfRun(const CMutedRun& run, int32_t routed) const
    {
        if (run.first != routed - run.count)
            return false;
        for (int32_t c = 0; c <= run.last; ++c) {
            int64_t expected = c;
            if (c < run.first)
                expected = run.count == 1 ? run.first : c < run.count ? run.first + c : c;
            if (number(kSideChain, c) != expected)
                return false;
        }
        return true;
    }

    CAudioParam* const* params_;
    int32_t channels_;
    bool labelsSet_;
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
                     const CAutoLayout& layout, const CAudioParamChangeOptions& options, const void* source)
{
    const CString first(labels.mainCount == 2 ? "STEREO" : labels.mainCount == 1 ? "MONO" : "MULTI");
    CString numbered[kGroupNameCount];
    const CString* groupNames[kGroupNameCount] = {&first};
    for (int32_t g = 2; g <= kGroupNameCount; ++g) {
        const char name[] = {'G', '-', char('0' + g), 0};
        numbered[g - 1] = CString(name);
        groupNames[g - 1] = &numbered[g - 1];
    }
    const int32_t n = layout.channels;
    writeTexts(params[kInChannelNames], guards.guard(kInChannelNames), labels.texts, labels.count(), source, options);
    writeTexts(params[kGroupNames], guards.guard(kGroupNames), groupNames, kGroupNameCount, source, options);
    writeNumbers(params[kInRouting], guards.guard(kInRouting), layout.inRouting, n, source, options);
    if (params[kSideChain] != nullptr) {
        writeNumbers(params[kSideChain], guards.guard(kSideChain), layout.sideChain, n, source, options);
        writeNumbers(params[kSideChainMute], guards.guard(kSideChainMute), layout.sideChainMute, n, source, options);
    }
    writeNumbers(params[kOutRouting], guards.guard(kOutRouting), layout.outRouting, n, source, options);
    writeNumbers(params[kGrouping], guards.guard(kGrouping), layout.grouping, n, source, options);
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

    CAudioParam* params[kRoutingParamCount] = {host_.inChannelNames, host_.groupNames, host_.inRouting,
                                               host_.grouping,       host_.outRouting, host_.msPairs,
                                               host_.sideChain,      host_.sideChainMute};
    const bool used[kRoutingParamCount] = {true, true, true, true, true, options_.useMidSide, options_.useSideChain,
                                           options_.useSideChain};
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
    if (!CLayoutCheck(params, channels, routing_.labelsSet).isAutomatic())
        return EAutoRoutingResult::unchanged;

    const CLabelList labels(routing_.mainLabels, routing_.sideChainLabels);
    if (labels.mainCount == 0)
        return EAutoRoutingResult::unchanged;
    CAutoLayout layout;
    layout.channels = channels;
    layout.mainCount = labels.mainCount;
    layout.sideCount = labels.sideCount;
    layout.build(routing_.labelsSet);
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
            same = readText(names, i) == *labels.texts[i];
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
