#pragma once
// Main thread only.
//
// "ui:multichange-display": the floating panel over a knob or slider while
// a drag changes several audio groups at once. It lists, for each active
// audio group, the group's name and the value text of the control's
// element in that group, and while it is shown ("show" state set) its
// controller runs in multi-change mode. A frame drawn from its own image
// set; the items are children of its child ".items", made from the
// run-time template "multichange-item-tag" (a view with the attributes
// "group-name" and "value").
//
// The control calls `show(true)` at the press of an Alt drag, `updateItems`
// at the start and at every step, and `show(false)` at the release. The
// items follow the list "active-audio-groups" (items "name;number", the
// number counted from 1); they are reused while their count stays, and
// surplus ones are hidden at once and released through the event bridge.
// The panel is centred over its owner and kept inside the window; its top
// is "offset-y" (unscaled pixels) from its parent's top, and "offset-y"
// does not reach the view's own placement.
//
//   <ui:multichange-display name="multichange-display" image-set="shared::is.multichange"
//       owner-path="^" ui-param-controller-path="^ui-param-controller" offset-y="-50"
//       multichange-item-tag="ui:multichange-display-item" active-audio-groups=".active-audio-groups">
//     <ui:value-list name="active-audio-groups" mode="audio-routing-labels" .../>
//     <ui:view name="items" .../>
//   </ui:multichange-display>

#include "Core/CArray.h"
#include "Core/CStringArray.h"
#include "Core/CTarget.h"
#include "UI/Controls/CFrame.h"

#include <cstdint>

namespace zel {

class CUIParamController;

class CMultiChangeDisplay : public CFrame {
public:
    static constexpr char kTag[] = "ui:multichange-display";
    static constexpr char kShowState[] = "show";
    static constexpr char kItemsPath[] = ".items";
    static constexpr char kItemName[] = "item";

    CMultiChangeDisplay() = default;
    ~CMultiChangeDisplay() override;

    static CObject* create() { return new CMultiChangeDisplay(); }
    static void bindClass(CClassInfo& info)
    {
        CFrame::bindClass(info);
        ZEL_BIND_ATTR(info, CMultiChangeDisplay, "element", attrElement);
        ZEL_BIND_ATTR(info, CMultiChangeDisplay, "offset-y", attrOffsetY);
    }

    // The frame's init; the element, the offset and the two references.
    CError* init() override;
    // Stores the offset; the view's own offset handling does not run.
    CError* attrOffsetY(CAttrValue& value) override;

    // --- virtual operations after those of CFrame
    virtual CError* attrElement(CAttrValue& value);

    // Shows or hides the panel and switches the controller's multi-change
    // mode; nothing when the state would not change or the controller is
    // missing.
    CError* show(bool shown);
    // While shown: one item per active group, then the panel laid out and
    // placed.
    CError* updateItems();

    // --- state for tests
    bool isShown() const { return shown_; }
    int32_t getElement() const { return element_; }
    double getOffsetY() const { return offsetY_; }

private:
    // The active groups' names and the element's value text in each.
    CError* collectGroupValues(CStringArray& names, CStringArray& values);
    CError* syncItems(CView& items, const CStringArray& names, const CStringArray& values);
    // Drops the released items the bridge has destroyed since.
    void forgetDestroyedItems(const CView& items);
    void placePanel(CView& owner);

    int32_t element_ = 0;
    bool shown_ = false;
    double offsetY_ = 0.0;
    CTarget<CView*> owner_;
    CTarget<CUIParamController*> controller_;
    // Kept between updates, so a drag step allocates no arrays.
    CStringArray names_;
    CStringArray values_;
    CStringArray pieces_;
    // Items released through the bridge and not yet destroyed (not owned,
    // compared by identity only).
    CArray<CObject*, 8> released_;
};

} // namespace zel
