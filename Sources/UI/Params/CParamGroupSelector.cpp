/*
 * Settles on one zero-based channel group and tells listeners when it changes. Events of the
 * interface client and the list reach one handler, parameter changes another, and both end in
 * refreshGroup, which asks getGroupIndex and compares the result with lastReportedGroup_. The
 * limit to listed groups is applied on reading, so the stored index and the parameter keep what
 * was chosen. init must run before initChilds, since it sets up the targets that are used there.
 */
#include "UI/Params/CParamGroupSelector.h"

#include "Graphics/RoundHalfAway.h"
#include "Other/CAudioInterfaceClient.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueList.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// The group a parameter value stands for; a value that is no finite number
// counts as 0 and one beyond the 32-bit range as its end.
int32_t groupOfValue(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Clamping comes before rounding, so the result stays between -2147483647 and 2147483646 and
    // index + 1 still fits 32 bits; 3e9, for example, gives 2147483646.
    constexpr double kLimit = 2147483647.0;
    return roundHalfAway(std::clamp(value, -kLimit, kLimit - 1.0));
}

} // namespace

CParamGroupSelector::CParamGroupSelector() = default;
CParamGroupSelector::~CParamGroupSelector() = default;

CError* CParamGroupSelector::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    // The selector is no view: there is nothing to disable.
    disableWhenAbsent_ = false;
    groupParamId_ = registerUIParam(CString(kGroupParamPath), true);
    // Both start at -1, so a refresh that still finds no group matches the last report and raises
    // nothing.
    lastReportedGroup_ = -1;
    groupIndex_ = -1;

    interfaceClient_.set(this, CString(), CString(), nullptr, CString("interface-client"));
    interfaceClient_.required = true;
    interfaceClient_.listen(CString(kUpdateGroupCountEvent), CString(kUpdateGroupCountEvent));
    activeGroupsList_.set(this, CString(), CString(kUpdateGroupCountEvent), nullptr, CString("active-groups-list"));
    // The list's change event is handled under the name of the client's event, so
    // onUpdateGroupCount serves both.
    activeGroupsList_.listen(CString(CValueList::kValuesChangedEvent), CString(kUpdateGroupCountEvent));
    return nullptr;
}

CError* CParamGroupSelector::initChilds()
{
    if (CError* error = CObject::initChilds())
        return CError::add(error, ZEL_HERE, getFullName());
    activeGroupsList_.resolve();
    if (CError* error = raiseEvent(CString(kReadyEvent)))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CParamGroupSelector::uninit()
{
    activeGroupsList_.reset();
    interfaceClient_.reset();
    CObject::uninit();
}

CError* CParamGroupSelector::attrGroupIndex(CAttrValue& value)
{
    if (CError* error = setGroupIndex(value.getInt(0)))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CParamGroupSelector::onUpdateGroupCount()
{
    if (CError* error = refreshGroup())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CParamGroupSelector::onUIParamUpdateById(const CUIParamUpdate&)
{
    if (CError* error = refreshGroup())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CUIParam* CParamGroupSelector::availableGroupParam() const
{
    if (!isIdMode() || !isUIParamActive())
        return nullptr;
    return getRegisteredUIParam(groupParamId_);
}

CError* CParamGroupSelector::setGroupIndex(int32_t index)
{
    // With the parameter at hand groupIndex_ stays as it was, so an older stored index counts
    // again once the parameter is gone.
    if (CUIParam* param = availableGroupParam()) {
        // The new value comes back through the update handler.
        param->setValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(double(index)));
        return nullptr;
    }
    groupIndex_ = index;
    if (CError* error = refreshGroup())
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

int32_t CParamGroupSelector::getGroupIndex()
{
    int32_t index = groupIndex_;
    // A negative parameter value still goes through the list check, unlike a negative stored
    // index: with groups 0 and 2 listed, parameter value -1 gives 0.
    if (CUIParam* param = availableGroupParam())
        index = groupOfValue(param->getValue(0, CUIParam::kCurrentGroup)[0]);
    else if (index < 0)
        return index;
    return limitToList(index);
}

int32_t CParamGroupSelector::limitToList(int32_t index)
{
    CValueList* list = activeGroupsList_.resolve();
    if (list == nullptr || list->getCount() == 0)
        return index;
    int32_t first = -1;
    for (const CString& item : list->getShownItems()) {
        const int32_t group = parseGroupEntry(item);
        if (group < 0)
            continue;
        if (group == index)
            return index;
        if (first < 0)
            first = group;
    }
    return first >= 0 ? first : 0;
}

void CParamGroupSelector::getActiveGroups(CGroupList& groups)
{
    groups.clear();
    CValueList* list = activeGroupsList_.resolve();
    if (list == nullptr)
        return;
    for (const CString& item : list->getShownItems()) {
        const int32_t group = parseGroupEntry(item);
        // An entry such as ";0" parses to -1 and is left out; a repeated group keeps its first
        // position.
        if (group >= 0 && groups.indexOf(group) < 0)
            groups.add(group);
    }
}

CError* CParamGroupSelector::refreshGroup()
{
    const int32_t index = getGroupIndex();
    if (index == lastReportedGroup_)
        return nullptr;
    // Recorded before the event, so a listener that triggers another refresh with the same group
    // causes no second announcement. If raising fails, the group still counts as announced.
    lastReportedGroup_ = index;
    CAttrMap args;
    args.get(kIndexArg).setInt(index);
    if (CError* error = raiseEvent(CString(kGroupChangeEvent), args))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

int32_t CParamGroupSelector::parseGroupEntry(const CString& text)
{
    // The last ";" counts, so a name may hold one itself: "A;B;3" gives the text "3" and group 2.
    const int32_t at = text.findLast(CString(";"));
    if (at < 0)
        return 0;
    // Unreadable text counts as group number 0; the subtraction wraps like
    // the 32-bit arithmetic it stands for.
    const int64_t number = text.substring(at + 1).toInt(0);
    return int32_t(number - 1);
}

} // namespace zel
