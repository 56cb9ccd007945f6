#pragma once
// The layout the plug-in wrapper's automatic channel routing writes into the
// routing parameters of "plugin.modMain.io-params" for a host of M main and
// S side-chain channels on n internal channels, and the test whether the
// parameters hold such a layout for some host (so the user has not changed
// it). Values are built in fixed arrays of 16 channels: callers cut larger
// counts first.
//
// Any thread: plain values and reads of parameters whose locks the caller
// holds; allocates nothing.

#include <cstdint>

namespace zel {

class CAudioParam;
class CString;

class CAutoRoutingLayout {
public:
    // The routing parameters, in the order their locks are taken.
    enum EParam : int32_t {
        kInChannelNames, // text per internal channel
        kGroupNames,     // text per channel group
        kInRouting,      // host input channel (1-based) per internal channel, 0: none
        kGrouping,       // channel group (0-based) per internal channel
        kOutRouting,     // host output channel (1-based) per internal channel, 0: none
        kMsPairs,        // mid/side pairing, 0: none (only with mid-side)
        kSideChain,      // side-chain source channel (only with side-chain)
        kSideChainMute,  // 1: side-chain input, not passed on (only with side-chain)
        kParamCount,
    };
    static constexpr int32_t kMaxChannels = 16;
    // The group names written and recognised, whatever the product's count.
    static constexpr int32_t kGroupNameCount = 8;

    // Whether the parameters (held locked, of their kinds; a null entry is
    // a parameter not in use) hold a layout that `build` makes for some
    // host, on `channels` internal channels. `labelsSet`: the host labels
    // were set, without which no side-chain channel is muted.
    static bool isAutomatic(CAudioParam* const* params, int32_t channels, bool labelsSet);
    // The text of element e of group 0 of a text parameter (the storage's
    // own item, or its fallback default).
    static const CString& elementText(const CAudioParam* param, int32_t e);

    // The layout for `mainCount` + `sideCount` host channels (at most 16 in
    // all) on `channels` internal channels (at most 16).
    void build(int32_t channels, int32_t mainCount, int32_t sideCount, bool labelsSet);
    // "STEREO", "MONO" or "MULTI" by the main channel count.
    const char* firstGroupName() const;

    int32_t channels = 0;  // n
    int32_t mainCount = 0; // M
    int32_t sideCount = 0; // S
    double inRouting[kMaxChannels] = {};
    double outRouting[kMaxChannels] = {};
    double grouping[kMaxChannels] = {};
    double sideChain[kMaxChannels] = {};
    double sideChainMute[kMaxChannels] = {};
};

} // namespace zel
