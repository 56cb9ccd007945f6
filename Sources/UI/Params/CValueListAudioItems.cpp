// The items of each mode of CValueListAudio.

#include "Core/CError.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/Params/CRoutingLabels.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueListAudio.h"

#include <algorithm>
#include <cstdint>

namespace zel {

namespace {

// A client count as a loop bound.
int32_t countOf(uint32_t count)
{
    // Clamped before the cast, so a count such as 4294967295 becomes 2147483647 and not -1, which
    // would end a loop at once.
    return int32_t(std::min<uint32_t>(count, INT32_MAX));
}

CString orUnknownName(const CString& text)
{
    return text.isEmpty() ? CString(CValueListAudio::kUnknownName) : text;
}

} // namespace

CError* CValueListAudio::fillValues(CStringArray& items)
{
    // Reading a parameter may find it inactive now and so change the ready
    // flag in the middle of the build: the build then starts again from the
    // fixed items (while building, the flag's change rebuilds nothing).
    const CStringArray fixedItems(items);
    // The flag before a pass is compared with the flag after it. With no flip the items stand;
    // with one, the pass may have mixed both states and its items are thrown away.
    for (int32_t pass = 0; pass < kMaxFillPasses; ++pass) {
        const bool readyBefore = ready_;
        filling_ = true;
        CError* error = fillReadyValues(items);
        // Cleared before the error is looked at, so a failed pass does not leave the flag set.
        filling_ = false;
        if (error != nullptr)
            return CError::add(error, ZEL_HERE, getFullName());
        if (ready_ == readyBefore)
            return nullptr;
        items = fixedItems;
    }
    // Reached when each pass flipped the flag. The items are the fixed ones again here, and this
    // result is taken without another comparison, which bounds the work.
    return fillReadyValues(items);
}

CError* CValueListAudio::fillReadyValues(CStringArray& items)
{
    if (!ready_) {
        // Not even "---": the list shows nothing until its parameters are
        // there.
        items.clear();
        return nullptr;
    }
    switch (mode_) {
    case Mode::kManual:
        return CValueList::fillValues(items);
    case Mode::kGroups:
        fillGroups(items);
        return nullptr;
    case Mode::kCurrentGroup:
        fillCurrentGroup(items);
        return nullptr;
    case Mode::kChannels:
        fillChannels(items);
        return nullptr;
    case Mode::kInputs:
        fillInputs(items);
        return nullptr;
    case Mode::kMinMax:
        fillMinMax(items);
        return nullptr;
    case Mode::kOutputs:
        fillOutputs(items);
        return nullptr;
    case Mode::kRoutingLabels: {
        CRoutingLabels labels(*this);
        if (CError* error = labels.build(items))
            return CError::add(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    case Mode::kEnumValue:
        fillEnumValues(items);
        return nullptr;
    case Mode::kParamValues:
        fillParamValues(items);
        return nullptr;
    }
    return nullptr;
}

void CValueListAudio::fillGroups(CStringArray& items)
{
    CUIParam* names = param(kGroupNames);
    CAudioInterfaceClient* client = interfaceClient();
    if (names == nullptr || client == nullptr)
        return;
    const int32_t count = countOf(client->getGroupCount());
    for (int32_t i = 0; i < count; ++i)
        items.add(orUnknownName(names->getValueText(i)));
}

void CValueListAudio::fillCurrentGroup(CStringArray& items)
{
    CUIParam* names = param(kGroupNames);
    CString name;
    // Index -1 means no current group. The name then stays empty, and the list still gets one
    // item, the unknown name.
    if (names != nullptr && currentGroup_ != -1)
        name = names->getValueText(currentGroup_);
    items.add(orUnknownName(name));
}

void CValueListAudio::fillChannels(CStringArray& items)
{
    CAudioInterfaceClient* client = interfaceClient();
    if (client == nullptr)
        return;
    const int32_t count = countOf(client->getIntChannelCount());
    for (int32_t k = 0; k < count; ++k)
        items.add(CString::fromInt(k + 1));
}

void CValueListAudio::fillInputs(CStringArray& items)
{
    CUIParam* names = param(kInChannelNames);
    CAudioInterfaceClient* client = interfaceClient();
    if (client == nullptr)
        return;
    const int64_t count = countOf(client->getInputChannelCount());
    // The side-chain channels are the last inputs: of 6 inputs with 2 side-chain channels, indices
    // 4 and 5 get parentheses. Signed 64-bit arithmetic lets the difference go negative if there
    // are more side-chain channels than inputs, where unsigned arithmetic would wrap; every input
    // is then in parentheses.
    const int64_t firstSideChain = count - int64_t(client->getSideChainChannelCount());
    for (int32_t i = 0; i < count; ++i) {
        CString name = orUnknownName(names != nullptr ? names->getValueText(i) : CString());
        if (i >= firstSideChain)
            name = CString::concat(CString::concat("(", name), ")");
        items.add(name);
    }
}

void CValueListAudio::fillMinMax(CStringArray& items)
{
    CUIParam* value = param(kValue);
    for (int32_t i = 0; i < valueCount_; ++i) {
        // The position from 0 to 1: five values give 0, 0.25, 0.5, 0.75 and 1. A single value
        // takes the middle, since the division would be 0 by 0.
        const double t = valueCount_ == 1 ? 0.5 : double(i) / double(valueCount_ - 1);
        if (value == nullptr)
            items.add(numberFormat_.format(minValue_ + (maxValue_ - minValue_) * t));
        else if (textMode_ == kTextModeNone)
            items.add(value->getValueText(i));
        else if (CParamBridge* bridge = value->getBridge())
            items.add(bridge->normToText(0, textMode_, t));
        else
            items.addEmpty();
    }
}

void CValueListAudio::fillOutputs(CStringArray& items)
{
    CAudioInterfaceClient* client = interfaceClient();
    if (client == nullptr)
        return;
    const int32_t count = countOf(client->getOutputChannelCount());
    for (int32_t i = 1; i <= count; ++i)
        items.add(CString::concat("OUT", CString::fromInt(i)));
}

void CValueListAudio::fillEnumNumbers(CStringArray& items, int32_t lo, int32_t hi)
{
    const bool withEmpty = getAttrBool("add-empty-value");
    const CString& separator = getSeparator();
    // The 64-bit counter can step past a hi of 2147483647 and end the loop, which a 32-bit one
    // could not.
    for (int64_t i = lo; i <= hi; ++i) {
        // With the attribute set, 0 gets no item: -1 to 2 gives -1, 1 and 2.
        if (withEmpty && i == 0)
            continue;
        CString item = CString::fromInt64(i);
        if (withEmpty && !separator.isEmpty()) {
            item.append(separator);
            item.append(CString::fromInt64(i));
        }
        items.add(item);
    }
}

void CValueListAudio::fillEnumValues(CStringArray& items)
{
    CUIParam* value = param(kValue);
    if (value == nullptr)
        return;
    const bool indexMode = getAttrBool("is-enum-index-mode");
    int32_t lo = getAttrInt("enum-min-index");
    int32_t hi = getAttrInt("enum-max-index");
    // The two attributes hold only in index mode. Otherwise the parameter's own minimum and
    // maximum replace them, and both must convert.
    if (!indexMode &&
        (!CRoutingLabels::toInt(value->getMinValue(0), lo) || !CRoutingLabels::toInt(value->getMaxValue(0), hi)))
        return; // bounds beyond the 32-bit range, or no numbers at all
    if (hi == kNoEnumMaximum || hi <= lo)
        return;
    if (indexMode) {
        // Only elements that exist: product data could name billions.
        const int64_t last = std::min<int64_t>(hi, int64_t(value->getElementCount()) - 1);
        // Both ends are clamped: lo -2 and hi 1000 with 12 elements list 0 to 11, and no elements
        // make last -1 and the loop empty.
        for (int64_t i = std::max(lo, 0); i <= last; ++i)
            items.add(value->getValueText(int32_t(i)));
        return;
    }
    CParamBridge* bridge = value->getBridge();
    if (bridge == nullptr)
        return;
    for (int64_t i = lo; i <= hi; ++i) {
        const CString text = bridge->valueToText(0, 0, double(i));
        const bool reserve = text == kReserveName;
        // A reserved name at the first value turns the whole range into numbers. Tested before
        // hideReserve_, which would return here with no item added.
        if (reserve && i == lo) {
            fillEnumNumbers(items, lo, hi);
            return;
        }
        // Ends the list and does not just skip the value: in 0 to 5 with value 3 reserved, 0, 1
        // and 2 are listed, and 4 and 5 are not, whatever their texts.
        if (reserve && hideReserve_)
            return;
        items.add(text);
    }
}

// The parameter's element count sets the length here, not its minimum and maximum as in
// fillEnumValues.
void CValueListAudio::fillParamValues(CStringArray& items)
{
    CUIParam* value = param(kValue);
    if (value == nullptr)
        return;
    const int32_t count = value->getElementCount();
    for (int32_t i = 0; i < count; ++i)
        items.add(value->getValueText(i, 1));
}

} // namespace zel
