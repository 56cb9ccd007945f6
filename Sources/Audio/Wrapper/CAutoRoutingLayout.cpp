// CAutoRoutingLayout: the automatic routing's layout and its recognition.
#include "Audio/Wrapper/CAutoRoutingLayout.h"

#include "Audio/Params/CAudioParam.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zel {

namespace {

using Layout = CAutoRoutingLayout;
using EParam = CAutoRoutingLayout::EParam;
// Stands for an element that holds no usable number.
constexpr int64_t kNoNumber = INT64_MIN;

// Element c of group 0 rounded half away from zero; kNoNumber for a value
// that is not a number or lies far outside any routing value.
int64_t readNumber(const CAudioParam* param, int32_t c)
{
    const double value = param->currentValues().value(0, c, 0);
    if (!(std::fabs(value) < 1.0e9))
        return kNoNumber;
    return std::llround(value);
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
            const int64_t in = number(Layout::kInRouting, c);
            const int64_t expectedOut = run.contains(c) ? 0 : in;
            const int64_t expectedGroup = c < routed ? 0 : c / 2;
            if (number(Layout::kOutRouting, c) != expectedOut || number(Layout::kGrouping, c) != expectedGroup)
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

    int64_t number(EParam p, int32_t c) const { return readNumber(params_[p], c); }

    bool hasNoMidSidePairs() const
    {
        if (params_[Layout::kMsPairs] == nullptr)
            return true;
        for (int32_t c = 0; c < channels_; ++c)
            if (number(Layout::kMsPairs, c) != 0)
                return false;
        return true;
    }

    bool hasAutomaticGroupNames() const
    {
        if (!isFirstGroupName(Layout::elementText(params_[Layout::kGroupNames], 0)))
            return false;
        for (int32_t g = 2; g <= Layout::kGroupNameCount; ++g)
            if (!isGroupNumberName(Layout::elementText(params_[Layout::kGroupNames], g - 1), g))
                return false;
        return true;
    }

    // False when the muted channels are not one run, or are muted without
    // host labels, or nothing is muted and the side-chain sources are not
    // the channels themselves.
    bool findMutedRun(CMutedRun& run) const
    {
        if (params_[Layout::kSideChainMute] == nullptr)
            return true;
        for (int32_t c = 0; c < channels_; ++c) {
            if (number(Layout::kSideChainMute, c) == 0)
                continue;
            if (run.count == 0)
                run.first = c;
            run.last = c;
            ++run.count;
        }
        if (run.count > 0)
            return run.last - run.first + 1 == run.count && labelsSet_;
        for (int32_t c = 0; c < channels_; ++c)
            if (number(Layout::kSideChain, c) != c)
                return false;
        return true;
    }

    // m: "in-routing" counts 1, 2, 3, ... and then stays 0; -1 otherwise.
    int32_t countInRouting() const
    {
        int32_t routed = channels_;
        for (int32_t c = 0; c < channels_; ++c) {
            const int64_t value = number(Layout::kInRouting, c);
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
            if (number(Layout::kSideChain, c) != expected)
                return false;
        }
        return true;
    }

    CAudioParam* const* params_;
    int32_t channels_;
    bool labelsSet_;
};

} // namespace

// The text of element e of group 0 (no copy: the storage's own item).
const CString& CAutoRoutingLayout::elementText(const CAudioParam* param, int32_t e)
{
    const CAudioParamStorage& values = param->currentValues();
    return values.dataItems().getString(values.itemId(0, e));
}

void CAutoRoutingLayout::build(int32_t n, int32_t mainLabels, int32_t sideLabels, bool labelsSet)
{
    channels = n;
    mainCount = mainLabels;
    sideCount = sideLabels;
    const int32_t labels = mainCount + sideCount;
    const int32_t end = std::min(labels, channels); // T
    const int32_t sideChannels = end - mainCount;
    // Side-chain channels are told apart from main ones only with labels.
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

const char* CAutoRoutingLayout::firstGroupName() const
{
    return mainCount == 2 ? "STEREO" : mainCount == 1 ? "MONO" : "MULTI";
}

bool CAutoRoutingLayout::isAutomatic(CAudioParam* const* params, int32_t channels, bool labelsSet)
{
    return CLayoutCheck(params, channels, labelsSet).isAutomatic();
}

} // namespace zel
