/*
 * Keeps the panel's child views in step with the active groups during a drag. show opens and
 * closes the gate that updateItems checks; an update gathers two parallel text lists, matches the
 * live children to them, lays the panel out and then positions it over the owner. The steps that
 * create, retire and fill children share released_, because a retired child can stay among the
 * children for a while.
 */
#include "UI/Controls/CMultiChangeDisplay.h"

#include "UI/Controls/CUIParamController.h"
#include "UI/Params/ActiveGroupItem.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CViewArea.h"

#include <algorithm>

namespace zel {

CMultiChangeDisplay::~CMultiChangeDisplay()
{
    owner_.reset();
    controller_.reset();
}

CError* CMultiChangeDisplay::init()
{
    if (CError* err = CFrame::init())
        return CError::add(err, ZEL_HERE, getFullName());
    element_ = getAttrInt(CString("element"));
    shown_ = false;
    offsetY_ = getAttrDouble(CString("offset-y"));
    owner_.set(this, CString(), CString(), nullptr, CString("owner-path"));
    owner_.required = true;
    controller_.set(this, CString(), CString(), nullptr, CString("ui-param-controller-path"));
    controller_.required = true;
    return nullptr;
}

CError* CMultiChangeDisplay::attrOffsetY(CAttrValue& value)
{
    offsetY_ = value.getDouble(0.0);
    return nullptr;
}

CError* CMultiChangeDisplay::attrElement(CAttrValue& value)
{
    element_ = value.getInt(0);
    return nullptr;
}

CError* CMultiChangeDisplay::show(bool shown)
{
    CUIParamController* controller = controller_.resolve();
    if (controller == nullptr || shown == shown_)
        return nullptr;
    // shown_ changes last, so a failed state change returns with it untouched and the same call
    // can be tried again.
    if (shown) {
        if (CError* err = setState(CString(kShowState), false))
            return CError::add(err, ZEL_HERE, getFullName());
    } else if (CError* err = unsetState(CString(kShowState), false)) {
        return CError::add(err, ZEL_HERE, getFullName());
    }
    controller->setMultiChangeActive(shown);
    shown_ = shown;
    return nullptr;
}

CError* CMultiChangeDisplay::collectGroupValues(CStringArray& names, CStringArray& values)
{
    names.clear();
    values.clear();
    CUIParamController* controller = controller_.resolve();
    CUIParam* param = controller != nullptr ? controller->getUIParam() : nullptr;
    // Without a controller or parameter both lists stay empty and the call still succeeds, so
    // updateItems then retires every live item.
    if (param == nullptr)
        return nullptr;
    CValueList* list = nullptr;
    if (CError* err = findObjectByAttr(list, CString("active-audio-groups"), /*required=*/true))
        return CError::add(err, ZEL_HERE, getFullName());
    for (const CString& item : list->getShownItems()) {
        int32_t group = 0;
        // A skipped item adds to neither list, which keeps names[i] and values[i] on the same
        // group.
        if (!parseActiveGroupItem(item, pieces_, group))
            continue;
        names.add(pieces_[0]);
        values.add(param->getValueText(element_, 0, group));
    }
    return nullptr;
}

CError* CMultiChangeDisplay::updateItems()
{
    CView* owner = owner_.resolve();
    if (!shown_ || owner == nullptr)
        return nullptr;
    if (CError* err = collectGroupValues(names_, values_))
        return CError::add(err, ZEL_HERE, getFullName());
    CView* items = nullptr;
    if (CError* err = findObjectChecked(items, CString(kItemsPath)))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = syncItems(*items, names_, values_))
        return CError::add(err, ZEL_HERE, getFullName());
    // Layout comes before placement because placePanel centres the panel by its placed width.
    if (CError* err = updateLayout())
        return CError::add(err, ZEL_HERE, getFullName());
    placePanel(*owner);
    return nullptr;
}

CError* CMultiChangeDisplay::syncItems(CView& items, const CStringArray& names, const CStringArray& values)
{
    const int32_t n = names.count();
    const CString tag = getAttrString(CString("multichange-item-tag"));
    // Items released earlier wait for the bridge: they neither count nor
    // are reused, or the bridge would destroy an item that is shown again.
    forgetDestroyedItems(items);
    while (items.getChildCount() - released_.count() < n) {
        CView* item = nullptr;
        if (CError* err = items.createChild(&item, tag, CString(kItemName), /*mustExist=*/true, nullptr, nullptr))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    int32_t live = items.getChildCount() - released_.count();
    // Works from the last child down, so the front items stay in use. With five children, one of
    // them already released, and n = 2, live is 4 and two more are retired.
    for (int32_t i = items.getChildCount() - 1; i >= 0 && live > n; --i) {
        CObject* item = items.getChild(i);
        if (released_.indexOf(item) >= 0)
            continue;
        CError::release(item->setAttributeInt(CString("is-hidden"), 1));
        released_.add(item);
        item->releaseBridged();
        --live;
    }
    // k counts texts while i counts children, and they part at a released child: for live,
    // released, live the third child gets names[1].
    int32_t k = 0;
    for (int32_t i = 0; i < items.getChildCount() && k < n; ++i) {
        CObject* item = items.getChild(i);
        if (released_.indexOf(item) >= 0)
            continue;
        if (CError* err = item->setAttribute(CString("group-name"), names[k]))
            return CError::add(err, ZEL_HERE, getFullName());
        if (CError* err = item->setAttribute(CString("value"), values[k]))
            return CError::add(err, ZEL_HERE, getFullName());
        ++k;
    }
    return nullptr;
}

void CMultiChangeDisplay::forgetDestroyedItems(const CView& items)
{
    // The pointers are compared but not followed, since an item may be gone; going backwards keeps
    // a removal from disturbing the indices still to be checked.
    for (int32_t i = released_.count() - 1; i >= 0; --i)
        if (items.getChildren().indexOf(released_[i]) < 0)
            released_.removeAt(i);
}

void CMultiChangeDisplay::placePanel(CView& owner)
{
    CView* root = getRootView();
    if (root == nullptr || getArea() == nullptr)
        return;
    const CViewRect& o = owner.getPlacedRect();
    const CViewRect& d = getPlacedRect();
    const CViewRect& r = root->getPlacedRect();
    // Measured from the owner's left edge: -o.x reaches the window's left edge, and r.width -
    // d.width - o.x is the last position that fits on the right. For a panel 100 wide over an
    // owner 40 wide at x = 10 in a window 800 wide, centring gives -30 and the left limit raises
    // it to -10. A panel wider than the window follows the right limit.
    const double left = std::min(r.width - d.width - o.x, std::max(-o.x, (o.width - d.width) / 2.0));
    getArea()->setOuterBorderLeft(left);
    getArea()->setOuterBorderTop(offsetY_ * getPixelScale());
}

} // namespace zel
