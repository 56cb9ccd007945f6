/*
 * Turns the platform's callbacks for one native view into named events on its editor window, and
 * keeps the process-wide record of which content view holds the keyboard. Handlers settle late
 * work before they touch the window, then pack their data into an attribute map and pass it to
 * run, which logs errors because a platform callback has no caller to return them to. Keys take a
 * longer path: the view that receives one may pass it to the capture holder or offer it to its own
 * window. The capture record is a plain pointer, so a view must release it before it goes away.
 */
#include "UI/Windows/CWindowContentView.h"

#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

#include "Core/CAttrValue.h"
#include "Core/CLateWork.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cmath>
#include <mutex>

namespace zel {

namespace {

// The key-capture holder. Recursive: setting a window releases the previous
// one with the mutex already held.
std::recursive_mutex gKeyCaptureMutex;
// Not owned. The destructor and onViewDestroyed clear it when it points to the view concerned.
CWindowContentView* gKeyCaptureView = nullptr;

// The enumerator's value is the bit number in the state word: a button with value 1 is tested with
// mask 2.
bool buttonHeld(uint32_t state, PointerButton button)
{
    return (state & (1u << unsigned(button))) != 0;
}

// "button" of a press or release: L, R, or the native button number.
int32_t buttonCode(PointerButton button)
{
    switch (button) {
    case PointerButton::Left:
        return CWindowContentView::kButtonLeft;
    case PointerButton::Right:
        return CWindowContentView::kButtonRight;
    case PointerButton::Middle:
        return CWindowContentView::kButtonMiddle;
    // The extra buttons run in opposite directions in the two codes: XButton2 is 3 here and 2 in
    // xbuttonCode, XButton1 is 4 here and 1 there. Neither can be derived from the other by adding
    // a constant.
    case PointerButton::XButton2:
        return 3;
    case PointerButton::XButton1:
        return 4;
    }
    return CWindowContentView::kButtonLeft;
}

// "xbutton" of the extra buttons; 0 for the others.
int32_t xbuttonCode(PointerButton button)
{
    switch (button) {
    case PointerButton::XButton2:
        return 2;
    case PointerButton::XButton1:
        return 1;
    default:
        return 0;
    }
}

} // namespace

// A view made without a window starts with the flag off, so the loss of its native view asks for
// no close.
CWindowContentView::CWindowContentView(CObject* window)
    : window_(window), needDestroyWindow_(window != nullptr)
{
}

CWindowContentView::~CWindowContentView()
{
    // A capture that outlives its view would hand keys to freed memory.
    releaseKeyCaptureWindow(this);
}

void CWindowContentView::run(const char* event)
{
    if (window_ != nullptr)
        CError::logAndRelease(window_->runEvent(CString(event)));
}

void CWindowContentView::run(const char* event, CAttrMap& args)
{
    if (window_ != nullptr)
        CError::logAndRelease(window_->runEvent(CString(event), args));
}

void CWindowContentView::onPaint(const CUIRect& dirty)
{
    // A render worker of an earlier paint may still read what this changes.
    CLateWork::settleAll();
    CAttrMap args;
    args.get("x").setDouble(dirty.x);
    args.get("y").setDouble(dirty.y);
    args.get("width").setDouble(dirty.width);
    args.get("height").setDouble(dirty.height);
    run("paint", args);
}

void CWindowContentView::addModifierArgs(uint32_t modifiers, CAttrMap& args)
{
    args.get("is-alt").setInt((modifiers & ModifierKey::kAlt) != 0 ? 1 : 0);
    args.get("is-ctrl").setInt((modifiers & ModifierKey::kControl) != 0 ? 1 : 0);
    args.get("is-shift").setInt((modifiers & ModifierKey::kShift) != 0 ? 1 : 0);
}

// Buttons and pointer position are read from the platform at the time of handling, not from the
// event; only the modifiers come from the event. The position is passed on as the platform gives
// it, without conversion to view coordinates.
void CWindowContentView::addCommonMouseArgs(uint32_t modifiers, CAttrMap& args)
{
    const CPlatformUI& ui = CPlatformUI::instance();
    const uint32_t buttons = ui.buttonState();
    const CUIPoint pointer = ui.pointerPosition();
    args.get("is-button-l").setInt(buttonHeld(buttons, PointerButton::Left) ? 1 : 0);
    args.get("is-button-r").setInt(buttonHeld(buttons, PointerButton::Right) ? 1 : 0);
    addModifierArgs(modifiers, args);
    args.get("x").setDouble(pointer.x);
    args.get("y").setDouble(pointer.y);
}

// Chooses the event name and fills its arguments. False means the pointer event is to be dropped;
// the name is then unset and the caller must not run anything.
bool CWindowContentView::buildPointerEvent(const CPointerEvent& event, const char*& name, CAttrMap& args) const
{
    switch (event.action) {
    case PointerAction::Exit:
        name = "mouse-exit";
        // Returns ahead of the common arguments, since an exit is sent without any.
        return true;
    case PointerAction::Wheel:
        // Written as a negated comparison so that a NaN delta is dropped as well as one that is
        // too small.
        if (!(std::fabs(event.wheelY) >= kMinWheelDelta))
            return false;
        // Only the direction survives: a wheelY of -2.5 that passes the threshold becomes -1, so
        // one event is one step however large the delta.
        args.get("delta").setInt(event.wheelY > 0 ? 1 : -1);
        name = "mouse-wheel";
        break;
    case PointerAction::Drag: {
        // Only drags of the left or right button are followed.
        const uint32_t buttons = CPlatformUI::instance().buttonState();
        if (!buttonHeld(buttons, PointerButton::Left) && !buttonHeld(buttons, PointerButton::Right))
            return false;
        name = "mouse-move";
        break;
    }
    case PointerAction::Move:
        name = "mouse-move";
        break;
    case PointerAction::Press:
    case PointerAction::Release: {
        args.get("button").setInt(buttonCode(event.button));
        args.get("is-button-down").setInt(event.action == PointerAction::Press ? 1 : 0);
        args.get("is-double-click").setInt(isDoubleClick(event.clickCount) ? 1 : 0);
        const int32_t xbutton = xbuttonCode(event.button);
        // "xbutton" is present only for the extra buttons, and its value also picks the event
        // name, so the two always agree.
        if (xbutton != 0)
            args.get("xbutton").setInt(xbutton);
        name = xbutton != 0 ? "mouse-xbutton" : "mouse-button";
        break;
    }
    }
    addCommonMouseArgs(event.modifiers, args);
    return true;
}

void CWindowContentView::onPointer(const CPointerEvent& event)
{
    CLateWork::settleAll();
    if (window_ == nullptr)
        return;
    const char* name = nullptr;
    CAttrMap args;
    if (!buildPointerEvent(event, name, args))
        return;
    // Noted before the event runs, so handlers of the press already see it as the latest user
    // action. Moves, wheel steps and releases do not count.
    if (event.action == PointerAction::Press)
        noteUserAction();
    if (event.action == PointerAction::Exit)
        run(name);
    else
        run(name, args);
}

// The result tells the platform whether the key was used; false leaves it to the host. Work done
// once per key sits here and not in handleKey, which may run a second time on the capture holder.
bool CWindowContentView::onKey(const CKeyEvent& event)
{
    CLateWork::settleAll();
    if (event.action == CKeyEvent::Action::Down)
        noteUserAction();
    return handleKey(event);
}

void CWindowContentView::noteUserAction()
{
    // The window is held as a plain CObject, so the renderer is found by a cast; for another kind
    // of object, or none, nothing is noted.
    auto* renderer = dynamic_cast<CWindowRenderer*>(window_);
    if (CWindowSharedData* shared = renderer != nullptr ? renderer->getSharedData() : nullptr)
        shared->noteUserAction();
}

bool CWindowContentView::handleKey(const CKeyEvent& event)
{
    // A view without a window drops keys rather than handing them on.
    if (window_ == nullptr)
        return true;
    CWindowContentView* capture = getKeyCaptureWindow();
    if (capture == nullptr)
        return answerOwnKey(event);
    // Releases raise nothing while an editor window holds the keyboard.
    if (event.action == CKeyEvent::Action::Up)
        return true;
    // The hand-over goes one step deep: the holder finds itself as the capture and raises the
    // event on its own window.
    if (capture != this)
        return capture->handleKey(event);
    // A private code wins over the character when both are set; the character is used only when
    // the private code is 0.
    const uint32_t keycode = event.privateCode != 0 ? event.privateCode : uint32_t(event.character);
    // A dead key (no character yet) raises nothing.
    if (keycode == 0)
        return true;
    CAttrMap args;
    args.get("keycode").setInt(int32_t(keycode));
    addModifierArgs(event.modifiers, args);
    run("key-press", args);
    return true;
}

bool CWindowContentView::answerOwnKey(const CKeyEvent& event)
{
    // With no view holding the keyboard, a window of the editor's own may
    // still use the key (Escape closes it); what it leaves is the host's.
    auto* renderer = dynamic_cast<CWindowRenderer*>(window_);
    const uint32_t keycode = event.privateCode != 0 ? event.privateCode : uint32_t(event.character);
    // Releases and keys without a code are refused here, so they reach the host, whereas handleKey
    // swallows them while a view holds the keyboard.
    if (renderer == nullptr || event.action == CKeyEvent::Action::Up || keycode == 0)
        return false;
    CAttrMap args;
    args.get("keycode").setInt(int32_t(keycode));
    addModifierArgs(event.modifiers, args);
    return renderer->answerOwnKey(args);
}

void CWindowContentView::onDropFiles(const std::vector<std::string>& paths, const CUIPoint&)
{
    CLateWork::settleAll();
    if (window_ == nullptr)
        return;
    CAttrMap args;
    // Paths are stored under their decimal index: two files give "count" 2 and the keys "0" and
    // "1".
    args.get("count").setInt(int32_t(paths.size()));
    for (size_t i = 0; i < paths.size(); ++i)
        args.get(CString(std::to_string(i).c_str())).setText(CString(paths[i].c_str()));
    // The drop point passed in is ignored; the position comes from the platform, as it does for
    // mouse events.
    const CUIPoint pointer = CPlatformUI::instance().pointerPosition();
    args.get("x").setDouble(pointer.x);
    args.get("y").setDouble(pointer.y);
    run("drop-files", args);
}

void CWindowContentView::onBackingScaleChanged(double)
{
    CLateWork::settleAll();
    run("update-pixel-size");
}

void CWindowContentView::onMoved(const CUIPoint&, MoveCause cause)
{
    CLateWork::settleAll();
    run(cause == MoveCause::System ? "window-held" : "window-moved");
}

void CWindowContentView::onCloseRequest()
{
    CLateWork::settleAll();
    auto* renderer = dynamic_cast<CWindowRenderer*>(window_);
    // A window already closing ignores further requests, so the close is not started twice.
    if (renderer == nullptr || renderer->isClosing())
        return;
    // While the window is blocked, the request brings the modal window forward and leaves this one
    // open.
    if (renderer->isBlocked()) {
        if (CWindowSharedData* shared = renderer->getSharedData())
            shared->bringModalWindowForward();
        return;
    }
    run("close-window");
}

void CWindowContentView::onViewDestroyed()
{
    CLateWork::settleAll();
    // The handle is dropped first, so that nothing run below can use the destroyed native view,
    // and the capture goes with it because the view can take no more keys.
    handle_ = kNoView;
    releaseKeyCaptureWindow(this);
    if (!needDestroyWindow_)
        return;
    // Cleared before the event runs, so that a repeated or nested call cannot ask for the close
    // again.
    needDestroyWindow_ = false;
    run("close-window");
}

void CWindowContentView::onHostActivation(bool active)
{
    CLateWork::settleAll();
    run(active ? "activate-window" : "deactivate-window");
}

void CWindowContentView::onHostKeyFocusLost()
{
    CLateWork::settleAll();
    auto* renderer = dynamic_cast<CWindowRenderer*>(window_);
    CWindowSharedData* shared = renderer != nullptr ? renderer->getSharedData() : nullptr;
    // Clearing the focus may fail, and the error ends here in the log.
    if (shared != nullptr)
        CError::logAndRelease(shared->setKeyFocus(nullptr));
}

void CWindowContentView::onHostVisibility(bool viewable)
{
    CLateWork::settleAll();
    auto* renderer = dynamic_cast<CWindowRenderer*>(window_);
    CWindowSharedData* shared = renderer != nullptr ? renderer->getSharedData() : nullptr;
    if (shared != nullptr)
        shared->getHostFollow().setHostViewable(*shared, viewable);
}

void CWindowContentView::onPressOutside()
{
    CLateWork::settleAll();
    // The current popup takes the lists opened from it along; a menu that
    // is no current popup closes itself.
    auto* renderer = dynamic_cast<CWindowRenderer*>(window_);
    CWindowSharedData* shared = renderer != nullptr ? renderer->getSharedData() : nullptr;
    CView* popup = shared != nullptr ? shared->getPopupRootView() : nullptr;
    if (popup != nullptr)
        CError::logAndRelease(popup->runEvent(CString("close-window")));
    else
        run("close-window");
}

// Makes `view` the one keyboard holder, or none when it is null. Setting the present holder again
// does nothing, so the platform is not asked twice.
void CWindowContentView::setKeyCaptureWindow(CWindowContentView* view)
{
    std::lock_guard<std::recursive_mutex> lock(gKeyCaptureMutex);
    if (view == gKeyCaptureView)
        return;
    // The old holder is released first, which resets the platform's capture; done after the new
    // capture, it would undo it.
    if (gKeyCaptureView != nullptr)
        releaseKeyCaptureWindow(gKeyCaptureView);
    gKeyCaptureView = view;
    // A view without a native handle is still recorded as the holder, but the platform has nothing
    // to capture for.
    if (view == nullptr || view->handle_ == kNoView)
        return;
    // A menu never takes the keyboard: the window it stands in takes the
    // keys and hands them on to the menu (handleKey).
    ViewHandle keyWindow = view->handle_;
    auto* renderer = dynamic_cast<CWindowRenderer*>(view->window_);
    if (renderer != nullptr && renderer->isMenuWindow())
        if (CWindowRenderer* top = renderer->getTopLevelWindow(); top != nullptr && top->getContentView() != kNoView)
            keyWindow = top->getContentView();
    CPlatformUI::instance().captureKeys(keyWindow);
}

void CWindowContentView::releaseKeyCaptureWindow(CWindowContentView* view)
{
    std::lock_guard<std::recursive_mutex> lock(gKeyCaptureMutex);
    // Only the present holder can release, so a late release from an earlier holder does not take
    // the keyboard from its successor.
    if (view == nullptr || view != gKeyCaptureView)
        return;
    gKeyCaptureView = nullptr;
    CPlatformUI::instance().captureKeys(kNoView);
}

CWindowContentView* CWindowContentView::getKeyCaptureWindow()
{
    std::lock_guard<std::recursive_mutex> lock(gKeyCaptureMutex);
    return gKeyCaptureView;
}

} // namespace zel
