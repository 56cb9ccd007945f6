#pragma once
// Main thread only.
//
// The editor's general button (tag "ui:button-base"): a frame that serves as
// push button, toggle, check box, picture button and drop-down. What a click
// does is written in the product data as view commands on the button's
// mouse events; the button keeps its look and state consistent:
//   - "pushed", "hover" and "temp-pushed" while the pointer works on it,
//     "active" while its value is on (the opposite with "is-inverse");
//   - its value follows the UI parameter ".ui-param-activity" both ways
//     (a click writes it as one undo step, an update never writes it back),
//     or "is-active", often bound to a shared attribute;
//   - "shared-attr-toggle" flips the boolean shared attribute it names;
//   - with "item-list" (a dynamic list, or a value list wrapped in one) it is
//     a drop-down: three or more items open the popup list on a press, one
//     or two step on a release, the wheel and the extra buttons step through
//     the items ("popup-result" on the button, which does not change
//     "selected-item" itself);
//   - with "is-picture" it draws one image of its range instead of the frame.
// It writes "is-value-undefined", "is-item-list-empty", "is-shadow-hidden",
// "is-active" and, in picture mode, "compact-width"/"compact-height" on
// itself, and raises "state-changed" whenever the active look changes.
//
// A handler stops at its first failing step; the error carries the button's
// location and full name. A view command may destroy the button (a command
// that closes and releases its window): the handlers then touch nothing of
// it after the command.

#include "Core/CTarget.h"
#include "UI/Controls/CFrame.h"
#include "UI/Params/CUIParamUpdateHandler.h"

#include <cstdint>

namespace zel {

class CDynListObject;
class CGlobalSettings;
class CSharedAttribute;
class CStringArray;
class CUIParam;

class CButton : public CFrame, public CUIParamUpdateHandler {
public:
    static constexpr char kTag[] = "ui:button-base";
    static constexpr char kActivityParamPath[] = ".ui-param-activity";
    static constexpr char kStateChangedEvent[] = "state-changed";
    // The view states the button sets on itself.
    static constexpr char kPushedState[] = "pushed";
    static constexpr char kHoverState[] = "hover";
    static constexpr char kHoverPushedStates[] = "hover pushed";
    static constexpr char kTempPushedState[] = "temp-pushed";
    static constexpr char kActiveState[] = "active";
    // The item text that alone makes a list count as empty, and the titles
    // that mark the value as undefined.
    static constexpr char kNoItemText[] = "---";
    static constexpr char kUnknownTitle[] = "?";
    // A press opens the popup list from this many items on; below it a
    // release steps to the next item.
    static constexpr int32_t kPopupItemCount = 3;
    // The "xbutton" codes of the extra buttons (and of a wheel turn).
    static constexpr int32_t kXButtonNext = 1;
    static constexpr int32_t kXButtonPrevious = 2;

    CButton();
    ~CButton() override;

    static CObject* create() { return new CButton(); }
    static void bindClass(CClassInfo& info)
    {
        CFrame::bindClass(info);
        ZEL_BIND_ATTR(info, CButton, "image-set-index", attrImageSetIndex);
        ZEL_BIND_ATTR(info, CButton, "is-active", attrIsActive);
        ZEL_BIND_ATTR(info, CButton, "is-item-list-empty", attrIsItemListEmpty);
        ZEL_BIND_ATTR(info, CButton, "is-temp-pushed", attrIsTempPushed);
        ZEL_BIND_ATTR(info, CButton, "selected-item", attrSelectedItem);
        ZEL_BIND_ATTR(info, CButton, "title", attrTitle);
        ZEL_BIND_ATTR(info, CButton, "ui-style-shadow-hidden", attrUiStyleShadowHidden);
        ZEL_BIND_EVENT(info, CButton, "item-list-updated", onItemListUpdated);
        ZEL_BIND_EVENT_ARGS(info, CButton, "popup-toggle-check-press", onPopupToggleCheckPress);
        ZEL_BIND_EVENT(info, CButton, "popup-toggle-check-release", onPopupToggleCheckRelease);
        ZEL_BIND_EVENT(info, CButton, "shared-attr-toggle", onSharedAttrToggle);
    }

    // The frame's init, the references, the activity parameter's
    // registration, the flags, the item list and its state.
    CError* init() override;
    // The frame's, then the active look of the initial value: an inverse
    // button shows "active" while its value is off.
    CError* initChilds() override;
    // In place of the view's own setter: `updateDisabledState`.
    CError* attrIsDisabled(CAttrValue& value) override;

    // --- pointer (CButtonInput.cpp)
    CError* onMouseCancel() override;
    CError* onMouseCancelR() override;
    CError* onMouseEnterTop() override;
    CError* onMouseExitTop() override;
    CError* onMousePress(CAttrMap& args) override;
    CError* onMousePressR(CAttrMap& args) override;
    CError* onMouseRelease(CAttrMap& args) override;
    CError* onMouseReleaseR(CAttrMap& args) override;
    CError* onMouseWheel(CAttrMap& args) override;
    CError* onMouseXbuttonRelease(CAttrMap& args) override;
    CError* onPopupClosed() override;
    CError* onPopupToggle(CAttrMap& args) override;

    // --- the key focus (a button of a window that answers keys itself):
    // a ring inside the edge, in the caption's text colour, while it has it
    CError* onFocus(CAttrMap& args) override;
    CError* onBlur() override;
    bool isPressedByKeys() const override { return true; }
    bool hasKeyFocusRing() const { return keyFocused_; }

    // --- picture mode; the frame's own otherwise
    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override;
    void draw(CTileContext& tile) override;
    bool prepareLayers(CTileContext& tile) override;
    // The view's compact-size operation: `updateCompactSize`.
    CError* measureContent() override;

    // --- the UI parameter's updates reach `updateActiveState`
    CError* onUIParamUpdateById(const CUIParamUpdate& update) override;

    // --- virtual operations after those of CFrame, in this order
    virtual CError* attrImageSetIndex(CAttrValue& value);
    virtual CError* attrIsItemListEmpty(CAttrValue& value);
    virtual CError* attrIsActive(CAttrValue& value);
    virtual CError* attrIsTempPushed(CAttrValue& value);
    virtual CError* attrSelectedItem(CAttrValue& value);
    virtual CError* attrTitle(CAttrValue& value);
    virtual CError* attrUiStyleShadowHidden(CAttrValue& value);
    virtual CError* onItemListUpdated();
    virtual CError* onPopupToggleCheckPress(CAttrMap& args);
    virtual CError* onPopupToggleCheckRelease();
    virtual CError* onSharedAttrToggle();
    // The parameter's value rounded half away from zero: non-zero is on. A
    // change sets "is-active" without running its setter and makes the
    // button active without writing the parameter back.
    virtual CError* updateActiveState(const CUIParamUpdate& update);
    // Picture mode: "compact-width"/"-height" from the picture's unscaled
    // size (0 x 0 outside the image set); otherwise nothing.
    virtual CError* updateCompactSize();
    // Runs "popup-result" for the next selectable, available item in the
    // direction of `step`, wrapping at both ends; nothing when no other item
    // qualifies.
    virtual CError* selectNextItem(int32_t step, bool combineChanges);
    // A hook for derived buttons; nothing here.
    virtual CError* onPushedChanged(bool pushed);

    // --- non-virtual operations
    CError* updateItemListState();
    CError* updateDisabledState(bool isDisabled);
    CError* setActive(bool active, bool writeParam);
    CError* updateShadow(bool pushed);

    // --- state for derived classes and tests
    bool isActiveValue() const { return active_; }
    bool isPushed() const { return pushed_; }
    bool isPicture() const { return picture_; }
    bool isCheckbox() const { return checkbox_; }
    bool isInverse() const { return inverse_; }
    int32_t getImageIndex() const { return imageIndex_; }
    int32_t getPictureAlignH() const { return picAlignH_; }
    int32_t getPictureAlignV() const { return picAlignV_; }
    void getPicturePos(int32_t& x, int32_t& y) const
    {
        x = picX_;
        y = picY_;
    }
    // The UI parameter registered as ".ui-param-activity" while the update
    // handler counts as active; else null.
    CUIParam* getActivityParam() const;
    // The item source, resolved anew; null without one.
    CDynListObject* getItemList();
    // Whether a popup this button opened is still there and not closing.
    bool hasOpenPopup() const;

protected:
    // The texts of list 0 of the item list (its item records refreshed).
    static void readItems(CDynListObject& list, CStringArray& texts);
    // Sets an integer attribute with its setter only when its value
    // changes (or it is absent).
    CError* writeFlag(const char* name, bool on);
    // "popup-result" on the button with the index, and with the text and
    // the combine flag when `withText`.
    CError* runPopupResult(int32_t index, const CString* text, bool combineChanges);

    CTarget<CGlobalSettings*> globalSettings_;
    CLayerList pictureLayers_;
    int32_t picAlignH_ = kAlignStart;
    int32_t picAlignV_ = kAlignStart;
    int32_t imageIndex_ = 0;
    bool active_ = false;
    bool inverse_ = false;
    bool checkbox_ = false;
    bool wheelDisabled_ = false;
    bool picture_ = false;
    bool pushed_ = false;
    bool rightClickAllowed_ = false;
    bool tempPushed_ = false;
    bool xButtonAllowed_ = false;
    CTarget<CDynListObject*> itemList_;
    int32_t picX_ = 0;
    int32_t picY_ = 0;
    CTarget<CSharedAttribute*> sharedAttribute_;
    int32_t paramId_ = -1;

private:
    // The press and release steps shared by the left and the right button
    // (and the cancel).
    CError* press(const char* event);
    CError* release(const char* event);
    // "hover" (with "pushed" while pushed) set or unset, then the commands.
    CError* hover(bool entering);
    void drawFocusRing(CTileContext& tile);

    bool keyFocused_ = false;
};

} // namespace zel
