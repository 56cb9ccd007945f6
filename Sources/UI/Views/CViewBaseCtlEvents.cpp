/*
 * Connects control events raised by name to view commands. bindClass ties each event name to a
 * handler, and the handlers that do something pass through runEventCommands or runHoverCommands,
 * which call runCommand and add this level's location to an error. init copies five attributes
 * into members, so input dispatch can consult them without reading attributes again.
 */
#include "UI/Views/CViewBaseCtlEvents.h"

namespace zel {

CError* CViewBaseCtlEvents::init()
{
    // The state level comes first, and a failure there leaves the five flags unread.
    if (CError* err = CViewBaseState::init())
        return CError::add(err, ZEL_HERE, getFullName());
    clickThrough_ = getAttrBool(CString("is-click-through"));
    focusable_ = getAttrBool(CString("is-focusable"));
    intercepting_ = getAttrBool(CString("is-intercepting"));
    interceptingAllowChilds_ = getAttrBool(CString("is-intercepting-allow-childs"));
    interceptingHoverOther_ = getAttrBool(CString("is-intercepting-hover-other"));
    return nullptr;
}

// Finds the window through the root view's "window" attribute. A missing root or window counts as
// success, so callers need not check whether the view is in a window.
CError* CViewBaseCtlEvents::releaseFocus()
{
    CViewBasePlacement* root = getRootPlacement();
    if (root == nullptr)
        return nullptr;
    CObject* window = findObject(root->getAttrString(CString("window")));
    if (window == nullptr)
        return nullptr;
    if (CError* err = window->runEvent(CString(kFocusLostEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// The commands run before the state changes: on entering they still see the view without "hover",
// on leaving still with it. An error from the commands leaves the state as it was.
CError* CViewBaseCtlEvents::runHoverCommands(const char* event, bool entering)
{
    // The commands may destroy the view.
    const CLiveToken::Ref alive = liveRef();
    if (CError* err = runCommand(CString(event), nullptr))
        return CError::add(err, ZEL_HERE, getFullName());
    // A destroyed view is not an error. Returning here keeps setState and getFullName from running
    // on a deleted object.
    if (!alive.isAlive())
        return nullptr;
    const CString hover(kHoverState);
    CError* err = entering ? setState(hover, /*immediate=*/false) : unsetState(hover, /*immediate=*/false);
    return err != nullptr ? CError::add(err, ZEL_HERE, getFullName()) : nullptr;
}

// For events that change no state. Nothing of the view is touched after a successful run, so no
// liveness token is needed here.
CError* CViewBaseCtlEvents::runEventCommands(const char* event, CAttrMap* args)
{
    if (CError* err = runCommand(CString(event), args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Keeps the copy made at init in step when the attribute is set later.
CError* CViewBaseCtlEvents::attrIsClickThrough(CAttrValue& value)
{
    clickThrough_ = value.getBool(false);
    return nullptr;
}

// This and the other empty handlers return nullptr, which means success. They are bound all the
// same, so a derived class only has to override them.
CError* CViewBaseCtlEvents::onBlur()
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onFocus(CAttrMap&)
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onKeyPress(CAttrMap&)
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onKeyRelease(CAttrMap&)
{
    return nullptr;
}

// The cancel events carry no arguments, so the commands get a null map.
CError* CViewBaseCtlEvents::onMouseCancel()
{
    return runEventCommands("mouse-cancel", nullptr);
}

CError* CViewBaseCtlEvents::onMouseCancelR()
{
    return runEventCommands("mouse-cancel-r", nullptr);
}

CError* CViewBaseCtlEvents::onMouseEnter()
{
    return runHoverCommands("mouse-enter", /*entering=*/true);
}

// Leaves "hover" alone; that state follows "mouse-enter" and "mouse-exit" only.
CError* CViewBaseCtlEvents::onMouseEnterTop()
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseExit()
{
    return runHoverCommands("mouse-exit", /*entering=*/false);
}

CError* CViewBaseCtlEvents::onMouseExitTop()
{
    return nullptr;
}

// A separate event from onMouseExitTop: this one is bound to "mouse-top-exit", the other to
// "mouse-exit-top".
CError* CViewBaseCtlEvents::onMouseTopExit()
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseMove(CAttrMap& args)
{
    return runEventCommands("mouse-move", &args);
}

CError* CViewBaseCtlEvents::onMousePress(CAttrMap& args)
{
    return runEventCommands("mouse-press", &args);
}

CError* CViewBaseCtlEvents::onMousePressR(CAttrMap& args)
{
    return runEventCommands("mouse-press-r", &args);
}

CError* CViewBaseCtlEvents::onMouseRelease(CAttrMap& args)
{
    return runEventCommands("mouse-release", &args);
}

CError* CViewBaseCtlEvents::onMouseReleaseR(CAttrMap& args)
{
    return runEventCommands("mouse-release-r", &args);
}

// Commands attached to the wheel do not run unless a derived class overrides this.
CError* CViewBaseCtlEvents::onMouseWheel(CAttrMap&)
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseXbuttonPress(CAttrMap&)
{
    return nullptr;
}

CError* CViewBaseCtlEvents::onMouseXbuttonRelease(CAttrMap&)
{
    return nullptr;
}

// The binding macro has to match the handler's signature: the _ARGS form for handlers that take a
// CAttrMap, the plain form for the rest.
void CViewBaseCtlEvents::bindClass(CClassInfo& info)
{
    CViewBaseState::bindClass(info);
    // The other four flags get no setter at this level, so setting their attributes after init
    // does not reach the copies.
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

} // namespace zel
