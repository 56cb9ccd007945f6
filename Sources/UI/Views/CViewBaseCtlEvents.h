#pragma once
// Main thread only.
//
// The third level of every view: the control events the window raises on
// it and the five flags its input dispatch consults. The mouse events run
// the view commands attached to them (with the event's arguments where the
// event has them); "mouse-enter" and "mouse-exit" then set and unset the
// state "hover". Every other event does nothing here: a class that wants
// its commands overrides the operation.
//
// The flags are read at init; afterwards only "is-click-through" changes.

#include "UI/Views/CViewBaseState.h"

namespace zel {

class CViewBaseCtlEvents : public CViewBaseState {
public:
    static constexpr char kHoverState[] = "hover";
    static constexpr char kFocusLostEvent[] = "focus-lost";

    CViewBaseCtlEvents() = default;
    ~CViewBaseCtlEvents() override = default;

    // The state level's init, then the five flags.
    CError* init() override;

    // --- virtual operations after those of CViewBaseState, in this order
    // "is-click-through": the window's hit test passes through the view.
    virtual CError* attrIsClickThrough(CAttrValue& value);
    virtual CError* onBlur();
    virtual CError* onFocus(CAttrMap& args);
    virtual CError* onKeyPress(CAttrMap& args);
    virtual CError* onKeyRelease(CAttrMap& args);
    virtual CError* onMouseCancel();
    virtual CError* onMouseCancelR();
    virtual CError* onMouseEnter();
    virtual CError* onMouseEnterTop();
    virtual CError* onMouseExit();
    virtual CError* onMouseExitTop();
    virtual CError* onMouseTopExit();
    virtual CError* onMouseMove(CAttrMap& args);
    virtual CError* onMousePress(CAttrMap& args);
    virtual CError* onMousePressR(CAttrMap& args);
    virtual CError* onMouseRelease(CAttrMap& args);
    virtual CError* onMouseReleaseR(CAttrMap& args);
    virtual CError* onMouseWheel(CAttrMap& args);
    virtual CError* onMouseXbuttonPress(CAttrMap& args);
    virtual CError* onMouseXbuttonRelease(CAttrMap& args);

    static void bindClass(CClassInfo& info);

    // Runs "focus-lost" on the window of the view's tree (the object the
    // root view's "window" names); nothing without one.
    CError* releaseFocus();

    // Pointer input passes through the view.
    bool isClickThrough() const { return clickThrough_; }
    void setClickThrough(bool clickThrough) { clickThrough_ = clickThrough; }
    // The view can take the keyboard focus.
    bool isFocusable() const { return focusable_; }
    // Return and Space press the view as a click does when it has the key
    // focus in a window that answers keys itself (CWindowKeyboard); a view
    // that reads keys of its own says no.
    virtual bool isPressedByKeys() const { return false; }
    // Escape ends something in progress in the view (an edit) rather than
    // closing its window.
    virtual bool usesEscape() const { return false; }
    // The view edits text: what the user types is its own.
    virtual bool takesTypedText() const { return false; }
    // A press makes the view the window's intercepting view.
    bool isIntercepting() const { return intercepting_; }
    void setIntercepting(bool intercepting) { intercepting_ = intercepting; }
    // While intercepting, moves over the view's own subtree go to the view
    // under the pointer.
    bool isInterceptingAllowChilds() const { return interceptingAllowChilds_; }
    // While intercepting, the hover of the view under the pointer is kept.
    bool isInterceptingHoverOther() const { return interceptingHoverOther_; }

private:
    // The commands of the event, with this level's location on an error.
    CError* runEventCommands(const char* event, CAttrMap* args);
    // The commands of the event, then "hover" set or unset.
    CError* runHoverCommands(const char* event, bool entering);

    bool clickThrough_ = false;
    bool focusable_ = false;
    bool intercepting_ = false;
    bool interceptingAllowChilds_ = false;
    bool interceptingHoverOther_ = false;
};

} // namespace zel
