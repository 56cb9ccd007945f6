#pragma once
// Main thread only.
//
// The third level of every view: the control events the window raises on
// it and its interaction flags. So far the flags and the events' places;
// the handlers do nothing yet.

#include "UI/Views/CViewBaseState.h"

namespace zel {

class CViewBaseCtlEvents : public CViewBaseState {
public:
    CViewBaseCtlEvents() = default;
    ~CViewBaseCtlEvents() override = default;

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

    static void bindClass(CClassInfo& info)
    {
        CViewBaseState::bindClass(info);
        ZEL_BIND_ATTR(info, CViewBaseCtlEvents, "is-click-through", attrIsClickThrough);
        ZEL_BIND_EVENT(info, CViewBaseCtlEvents, "blur", onBlur);
        ZEL_BIND_EVENT_ARGS(info, CViewBaseCtlEvents, "focus", onFocus);
        ZEL_BIND_EVENT_ARGS(info, CViewBaseCtlEvents, "key-press", onKeyPress);
        ZEL_BIND_EVENT_ARGS(info, CViewBaseCtlEvents, "key-release", onKeyRelease);
        ZEL_BIND_EVENT(info, CViewBaseCtlEvents, "mouse-cancel", onMouseCancel);
        ZEL_BIND_EVENT(info, CViewBaseCtlEvents, "mouse-cancel-r", onMouseCancelR);
        ZEL_BIND_EVENT(info, CViewBaseCtlEvents, "mouse-enter", onMouseEnter);
        ZEL_BIND_EVENT(info, CViewBaseCtlEvents, "mouse-enter-top", onMouseEnterTop);
        ZEL_BIND_EVENT(info, CViewBaseCtlEvents, "mouse-exit", onMouseExit);
        ZEL_BIND_EVENT(info, CViewBaseCtlEvents, "mouse-exit-top", onMouseExitTop);
        ZEL_BIND_EVENT(info, CViewBaseCtlEvents, "mouse-top-exit", onMouseTopExit);
        ZEL_BIND_EVENT_ARGS(info, CViewBaseCtlEvents, "mouse-move", onMouseMove);
        ZEL_BIND_EVENT_ARGS(info, CViewBaseCtlEvents, "mouse-press", onMousePress);
        ZEL_BIND_EVENT_ARGS(info, CViewBaseCtlEvents, "mouse-press-r", onMousePressR);
        ZEL_BIND_EVENT_ARGS(info, CViewBaseCtlEvents, "mouse-release", onMouseRelease);
        ZEL_BIND_EVENT_ARGS(info, CViewBaseCtlEvents, "mouse-release-r", onMouseReleaseR);
        ZEL_BIND_EVENT_ARGS(info, CViewBaseCtlEvents, "mouse-wheel", onMouseWheel);
        ZEL_BIND_EVENT_ARGS(info, CViewBaseCtlEvents, "mouse-xbutton-press", onMouseXbuttonPress);
        ZEL_BIND_EVENT_ARGS(info, CViewBaseCtlEvents, "mouse-xbutton-release", onMouseXbuttonRelease);
    }

    bool isClickThrough() const { return clickThrough_; }
    void setClickThrough(bool clickThrough) { clickThrough_ = clickThrough; }
    bool isFocusable() const { return focusable_; }
    bool isIntercepting() const { return intercepting_; }

private:
    bool clickThrough_ = false;
    bool focusable_ = false;
    bool intercepting_ = false;
};

} // namespace zel
