#pragma once
// Main thread only, within one build of its list.
//
// The items of a value list in the mode "audio-routing-labels", by its
// "routing-label-mode": inputs are routed to internal channels
// ("ui-param-in-routing", 1-based, 0 = none), internal channels belong to
// groups ("ui-param-grouping"; its element count is the channel count), two
// channels with the same pair number form a mid/side pair, a channel may
// take its side-chain from another, and channels may be muted (each of
// those three only while its parameter is active). Shown channels are the
// unmuted ones of the current group (all unmuted ones with
// "routing-label-show-all-groups"); the group modes list every group that
// has an unmuted channel (with routed inputs or a pair, for
// "active-groups-with-channels").
//
// Channel, pair, side-chain and routing numbers that lie outside the
// channel count, and values that are no 32-bit integer, index nothing.

#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>
#include <map>
#include <vector>

namespace zel {

class CError;
class CUIParam;
class CValueListAudio;

class CRoutingLabels {
public:
    static constexpr char kDisableCurrentAttr[] = "routing-label-disable-current";
    static constexpr char kColorSwatchAttr[] = "group-color-swatch";

    explicit CRoutingLabels(CValueListAudio& list);

    // Appends the items of the list's label mode; fails only when the colour
    // swatch list cannot be found (the items appended so far are then
    // the caller's to drop).
    CError* build(CStringArray& items);

    // A parameter value as an integer, rounded half away from zero; false
    // when it is no finite number within the 32-bit range.
    static bool toInt(double value, int32_t& out);

private:
    struct CChannel {
        std::vector<int32_t> inputs; // routed inputs, in input order
        int32_t group = -1;
        bool muted = false;
        int32_t pairMid = -1; // the pair (mid, side) it belongs to, or -1
        int32_t pairSide = -1;
        int32_t sideChainSource = -1;
    };

    // The working data of the build.
    void readInputNames();
    void readChannels();
    void readRouting();
    void readMutes();
    void readPairs();
    void readSideChains();
    // Component 0 of element `element` of `param` as an integer; false as
    // `toInt`.
    static bool elementInt(CUIParam* param, int32_t element, int32_t& out, int32_t group = -1);

    bool hasInputs(int32_t channel) const { return !channels_[size_t(channel)].inputs.empty(); }
    bool isShown(int32_t channel) const;
    // The names of the channel's routed inputs joined by "+".
    CString inputText(int32_t channel) const;
    // The label of step 3; `multiple` when it is a plain label of more than
    // one input.
    CString channelLabel(int32_t channel, bool& multiple) const;

    void buildGroupPerChannel(CStringArray& items);
    void buildChannelItems(CStringArray& items, std::map<int32_t, int32_t>& listedGroups);
    // The "full" item of a channel with a label.
    CString fullItem(int32_t channel, const CString& label, bool multiple) const;
    CError* buildGroupItems(CStringArray& items, const std::map<int32_t, int32_t>& listedGroups);
    // The colour texts when the group colour parameter is active.
    CError* readColorTexts(CStringArray& texts, bool& haveColors);

    CValueListAudio& list_;
    CStringArray inputNames_;
    std::vector<CChannel> channels_;
};

} // namespace zel
