/*
 * Turns the audio routing parameters into the text items of a value list. build first fills
 * inputNames_ and channels_, then picks a path by label mode: one number per channel, items per
 * shown channel, or items per group. For the group modes the channel pass collects the groups and,
 * where needed, counts their labelled channels, and a second pass adds names and colours. The
 * readers add to the members without clearing them, so each build needs a fresh object.
 */
#include "UI/Params/CRoutingLabels.h"

#include "Core/CError.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/CListItemText.h"
#include "UI/Params/CDynListColorSwatch.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueListAudio.h"

#include <algorithm>
#include <cmath>

namespace zel {

using Mode = CValueListAudio::RoutingLabelMode;

CRoutingLabels::CRoutingLabels(CValueListAudio& list) : list_(list)
{
}

bool CRoutingLabels::toInt(double value, int32_t& out)
{
    if (!std::isfinite(value))
        return false;
    // Rounds the distance from zero on either side: 2.5 gives 3 and -2.5 gives -3, where
    // floor(value + 0.5) alone would give -2.
    const double rounded = value >= 0.0 ? std::floor(value + 0.5) : -std::floor(0.5 - value);
    // Checked after rounding, because 2147483647.5 rounds up to a value that no longer fits, and
    // converting such a double to int32_t is undefined. out stays untouched on failure.
    if (rounded < -2147483648.0 || rounded > 2147483647.0)
        return false;
    out = int32_t(rounded);
    return true;
}

bool CRoutingLabels::elementInt(CUIParam* param, int32_t element, int32_t& out, int32_t group)
{
    return toInt(param->getValue(element, group)[0], out);
}

// --- working data

void CRoutingLabels::readInputNames()
{
    CUIParam* names = list_.param(CValueListAudio::kInChannelNames);
    CAudioInterfaceClient* client = list_.interfaceClient();
    // Without names or client inputNames_ stays empty, which makes readRouting assign no inputs,
    // so no channel gets a label.
    if (names == nullptr || client == nullptr)
        return;
    const int32_t count = int32_t(std::min<uint32_t>(client->getInputChannelCount(), INT32_MAX));
    for (int32_t i = 0; i < count; ++i) {
        CString name = names->getValueText(i);
        // A nameless input gets a placeholder rather than being left out, so that an index in
        // inputNames_ stays the input number that the routing uses.
        inputNames_.add(name.isEmpty() ? CString(CValueListAudio::kUnknownName) : name);
    }
}

void CRoutingLabels::readChannels()
{
    CUIParam* grouping = list_.param(CValueListAudio::kGrouping);
    if (grouping == nullptr)
        return;
    channels_.resize(size_t(std::max(grouping->getElementCount(), 0)));
    for (size_t c = 0; c < channels_.size(); ++c) {
        // The group's 1-based number must fit too.
        int32_t group = -1;
        channels_[c].group = elementInt(grouping, int32_t(c), group) && group < INT32_MAX ? group : -1;
    }
}

void CRoutingLabels::readRouting()
{
    CUIParam* routing = list_.param(CValueListAudio::kInRouting);
    if (routing == nullptr)
        return;
    const int32_t count = std::min(routing->getElementCount(), inputNames_.count());
    for (int32_t i = 0; i < count; ++i) {
        int32_t target = 0;
        // Targets are 1-based: 3 puts input i into channels_[2], 0 routes it nowhere. Inputs are
        // visited in rising order, so the front entry is the channel's lowest input.
        if (elementInt(routing, i, target) && target > 0 && size_t(target) <= channels_.size())
            channels_[size_t(target - 1)].inputs.push_back(i);
    }
}

void CRoutingLabels::readMutes()
{
    CUIParam* mute = list_.param(CValueListAudio::kChannelMute, true);
    if (mute == nullptr)
        return;
    const size_t count = std::min(size_t(std::max(mute->getElementCount(), 0)), channels_.size());
    for (size_t c = 0; c < count; ++c)
        channels_[c].muted = mute->getValue(int32_t(c))[0] >= 0.5;
}

void CRoutingLabels::readPairs()
{
    CUIParam* pairs = list_.param(CValueListAudio::kMsPairs, true);
    if (pairs == nullptr)
        return;
    // Pair number - 1 -> its channels, in channel order.
    std::map<int32_t, std::vector<int32_t>> pairGroups;
    const size_t count = std::min(size_t(std::max(pairs->getElementCount(), 0)), channels_.size());
    for (size_t c = 0; c < count; ++c) {
        int32_t number = 0;
        // Channels without inputs do not count, so a pair with one unrouted half ends up with one
        // member and is dropped below.
        if (elementInt(pairs, int32_t(c), number) && number > 0 && size_t(number) <= channels_.size() &&
            hasInputs(int32_t(c)))
            pairGroups[number - 1].push_back(int32_t(c));
    }
    for (const auto& [number, members] : pairGroups) {
        // Exactly two members make a pair, the lower channel being mid. Pair numbers 1 1 2 on
        // three routed channels pair channels 0 and 1; channel 2 keeps its plain label.
        if (members.size() != 2)
            continue;
        for (int32_t c : members) {
            channels_[size_t(c)].pairMid = members[0];
            channels_[size_t(c)].pairSide = members[1];
        }
    }
}

void CRoutingLabels::readSideChains()
{
    CUIParam* sideChain = list_.param(CValueListAudio::kSideChain, true);
    if (sideChain == nullptr)
        return;
    const size_t count = std::min(size_t(std::max(sideChain->getElementCount(), 0)), channels_.size());
    for (size_t c = 0; c < count; ++c) {
        int32_t source = -1;
        // Sources are 0-based, unlike routing targets, and a channel cannot be its own source.
        // Whether the source has inputs is asked later, in fullItem.
        if (elementInt(sideChain, int32_t(c), source) && source >= 0 && size_t(source) < channels_.size() &&
            size_t(source) != c && hasInputs(int32_t(c)))
            channels_[c].sideChainSource = source;
    }
}

// --- labels

bool CRoutingLabels::isShown(int32_t channel) const
{
    const CChannel& c = channels_[size_t(channel)];
    return !c.muted && (list_.isShowAllGroups() || c.group == list_.getCurrentGroup());
}

CString CRoutingLabels::inputText(int32_t channel) const
{
    CString text;
    for (int32_t input : channels_[size_t(channel)].inputs) {
        if (!text.isEmpty())
            text.append("+");
        text.append(inputNames_[input]);
    }
    return text;
}

CString CRoutingLabels::channelLabel(int32_t channel, bool& multiple) const
{
    const CChannel& c = channels_[size_t(channel)];
    multiple = false;
    // Both halves show the same two texts and differ by prefix: with inputs Kick and Snare,
    // "m(Kick & Snare)" and "s(Kick & Snare)". multiple stays false, as the label already has its
    // brackets.
    if (c.pairMid >= 0) {
        CString label(channel == c.pairMid ? "m(" : "s(");
        label.append(inputText(c.pairMid));
        label.append(" & ");
        label.append(inputText(c.pairSide));
        label.append(")");
        return label;
    }
    multiple = c.inputs.size() > 1;
    return inputText(channel);
}

CString CRoutingLabels::fullItem(int32_t channel, const CString& label, bool multiple) const
{
    CString item;
    if (multiple) {
        item.append("(");
        item.append(label);
        item.append(")");
    } else {
        item = label;
    }
    const int32_t source = channels_[size_t(channel)].sideChainSource;
    // Channel 2 with inputs L and R and a source fed by Kick gives "(L+R):sc(Kick)[SUP]3[/SUP]". A
    // source without inputs is omitted; a muted one still appears.
    if (source >= 0 && hasInputs(source)) {
        item.append(":sc(");
        item.append(inputText(source));
        item.append(")");
    }
    item.append("[SUP]");
    item.append(CString::fromInt(channel + 1));
    item.append("[/SUP]");
    return item;
}

// --- the modes

void CRoutingLabels::buildGroupPerChannel(CStringArray& items)
{
    for (size_t i = 0; i < channels_.size(); ++i) {
        const CChannel& c = channels_[i];
        const bool inGroup = list_.isShowAllGroups() || c.group == list_.getCurrentGroup();
        // Each channel adds an item, muted or not, so an item's position is its channel index. The
        // group number is zero-based here, unlike in the group items, and -1 marks a channel that
        // is not shown or has no inputs.
        const int32_t value = !c.muted && inGroup && hasInputs(int32_t(i)) ? c.group : -1;
        items.add(CString::fromInt(value));
    }
}

void CRoutingLabels::buildChannelItems(CStringArray& items, std::map<int32_t, int32_t>& listedGroups)
{
    const Mode mode = list_.getRoutingLabelMode();
    const bool groupMode = mode == Mode::kActiveGroups || mode == Mode::kActiveGroupsWithChannels;
    for (size_t i = 0; i < channels_.size(); ++i) {
        const int32_t channel = int32_t(i);
        const CChannel& c = channels_[i];
        if (c.muted)
            continue;
        // Group modes look at channels of all groups, whatever the current one is. The group
        // enters with count 0 before the input checks, so kActiveGroups lists it even when its
        // channels have no inputs.
        if (groupMode) {
            // A group that is no number names no group item.
            if (c.group >= 0)
                listedGroups.try_emplace(c.group, 0);
        } else if (!isShown(channel)) {
            continue;
        }
        bool multiple = false;
        const CString label = channelLabel(channel, multiple);
        if (mode == Mode::kActiveChannelNames || mode == Mode::kActiveInChannelLabels) {
            if (!hasInputs(channel))
                continue;
            // These two modes go by the first routed input alone and ignore pairs: inputs Kick and
            // Snare on channel 2 give "Kick" or "Kick;3".
            CString item = inputNames_[c.inputs.front()];
            if (mode == Mode::kActiveInChannelLabels) {
                item.append(";");
                item.append(CString::fromInt(channel + 1));
            }
            items.add(item);
            continue;
        }
        // An unpaired channel without inputs has an empty label, so it adds neither an item nor to
        // its group's count.
        if (label.isEmpty())
            continue;
        if (mode == Mode::kActiveGroupsWithChannels && c.group >= 0)
            ++listedGroups[c.group];
        else if (mode == Mode::kActiveChannels)
            items.add(CString::fromInt(channel + 1));
        else if (mode == Mode::kFull)
            items.add(fullItem(channel, label, multiple));
    }
}

CError* CRoutingLabels::readColorTexts(CStringArray& texts, bool& haveColors)
{
    haveColors = false;
    // Checked before the swatch is looked up, so a list without an active colour parameter needs
    // no swatch and reports no error.
    if (list_.param(CValueListAudio::kGroupColor, true) == nullptr)
        return nullptr;
    CDynListColorSwatch* swatch = nullptr;
    if (CError* error = list_.findObjectByAttr(swatch, CString(kColorSwatchAttr), true))
        return CError::add(error, ZEL_HERE, list_.getFullName());
    swatch->clearList(CDynListColorSwatch::kColorList);
    swatch->getItems(CDynListColorSwatch::kColorList, texts);
    haveColors = true;
    return nullptr;
}

CError* CRoutingLabels::buildGroupItems(CStringArray& items, const std::map<int32_t, int32_t>& listedGroups)
{
    if (list_.getAttrBool(CString(kDisableCurrentAttr)) && !list_.isGroupSelectorConnected())
        list_.connectGroupSelector();
    CStringArray colors;
    bool haveColors = false;
    if (CError* error = readColorTexts(colors, haveColors))
        return CError::add(error, ZEL_HERE, list_.getFullName());
    CUIParam* names = list_.param(CValueListAudio::kGroupNames);
    CUIParam* colorParam = list_.param(CValueListAudio::kGroupColor, true);
    const bool withChannels = list_.getRoutingLabelMode() == Mode::kActiveGroupsWithChannels;
    for (const auto& [group, channelCount] : listedGroups) {
        if (withChannels && channelCount <= 0)
            continue;
        CString name = names != nullptr ? names->getValueText(group) : CString();
        if (name.isEmpty())
            name = CValueListAudio::kUnknownName;
        CString label;
        int32_t colorIndex = -1;
        if (haveColors && elementInt(colorParam, 0, colorIndex, group) && colorIndex >= 0 &&
            colorIndex < colors.count()) {
            label.append(colors[colorIndex]);
            label.append(" ");
        }
        label.append(name);
        label.append(";");
        // One-based, which CParamGroupSelector::parseGroupEntry undoes: group 2 is written as
        // ";3". The addition cannot overflow, as readChannels turns INT32_MAX into -1.
        label.append(CString::fromInt(group + 1));
        if (group == list_.getCurrentGroup())
            label = markListItemNA(label, kMarkListItemNA);
        items.add(label);
    }
    return nullptr;
}

CError* CRoutingLabels::build(CStringArray& items)
{
    // The order matters: readRouting needs the names and channels as bounds, and readPairs and
    // readSideChains ask hasInputs, which needs the routing.
    readInputNames();
    readChannels();
    readRouting();
    readMutes();
    readPairs();
    readSideChains();

    const Mode mode = list_.getRoutingLabelMode();
    if (mode == Mode::kActiveGroupPerChannel) {
        buildGroupPerChannel(items);
        return nullptr;
    }
    std::map<int32_t, int32_t> listedGroups;
    buildChannelItems(items, listedGroups);
    if (mode != Mode::kActiveGroups && mode != Mode::kActiveGroupsWithChannels)
        return nullptr;
    if (CError* error = buildGroupItems(items, listedGroups))
        return CError::add(error, ZEL_HERE, list_.getFullName());
    return nullptr;
}

} // namespace zel
