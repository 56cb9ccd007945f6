#include "UI/Windows/CMouseDispatch.h"

#include "UI/Text/CTextView.h"
#include "UI/Views/CHIDInfo.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

#include <cmath>

namespace zel {

namespace {

constexpr int32_t kNoButton = CWindowSharedData::kNoButton;
// How far (points) the presses of one double click may lie apart.
constexpr double kSameSpot = 4.0;

// A right press on a text view (or a view built on it) leaves the key focus
// where it is.
bool isTextView(const CView* view)
{
    return dynamic_cast<const CTextView*>(view) != nullptr;
}

// The view is `top` or lies below it.
bool isWithin(const CView* view, const CView* top)
{
    return view != nullptr && top != nullptr && (view == top || view->isBelow(top->getFullName()));
}

// Both views belong to the window named by their root views' "window".
bool inSameWindow(const CView* a, const CView* b)
{
    const CString window("window");
    return a->getRootView()->getAttrString(window) == b->getRootView()->getAttrString(window);
}

} // namespace

struct CMouseDispatch::CButtonScene {
    int32_t button = 0;
    bool press = false;
    // Under the pointer, click-through views passed over.
    CView* under = nullptr;
    CView* intercepting = nullptr;
    // The pressed view as the event found it.
    CView* pressed = nullptr;
    CView* popupOpener = nullptr;
    CView* popupRoot = nullptr;
    CView* target = nullptr;
};

CMouseDispatch::CMouseDispatch(CWindowRenderer& window, CWindowSharedData& shared)
    : window_(window), shared_(shared), hid_(shared.getHIDInfo())
{
}

// --- presses and releases

CError* CMouseDispatch::button(CAttrMap& args)
{
    hid_.readFromEvent(args, /*positionOnly=*/false);
    CButtonScene scene;
    scene.button = args.readInt("button");
    scene.press = args.readBool("is-button-down");
    // A blocked window takes no press; its modal window comes forward.
    if (scene.press && window_.isBlocked())
        shared_.bringModalWindowForward();
    // A Control-click stays a right click through its release.
    if (scene.press)
        shared_.setControlAtPress(args.readBool("is-right-click-simulated"));
    else if (scene.button == kButtonLeft && shared_.isControlAtPress())
        scene.button = kButtonRight;
    if (CError* err = window_.updateActualPos(/*fieldsOnly=*/true))
        return err;
    if (scene.press) {
        const bool meantForWhatWasThere = isSecondClickForWhatWasThere(args);
        shared_.notePress(&window_, hid_.pointerX, hid_.pointerY);
        if (meantForWhatWasThere)
            return nullptr; // its release finds no press and goes too
    }
    if (!takeButton(scene.button, scene.press))
        return nullptr;
    bool stop = false;
    if (CError* err = findButtonTarget(scene, args, stop))
        return err;
    if (stop)
        return nullptr;
    if (!scene.press) {
        if (CError* err = finishRelease(scene, stop))
            return err;
        if (stop)
            return nullptr;
    }
    if (scene.target == nullptr)
        return nullptr;
    // A release over a descendant of the pressed view is the pressed view's
    // (which has had its "mouse-cancel" by now).
    if (!scene.press && scene.popupRoot == nullptr && scene.pressed != nullptr && scene.target != scene.pressed &&
        scene.target->isBelow(scene.pressed->getFullName()) && inSameWindow(scene.target, scene.pressed))
        scene.target = scene.pressed;
    if (scene.press && scene.popupRoot != nullptr && !isWithin(scene.target, scene.popupRoot)) {
        if (CError* err = scene.popupRoot->runEvent(CString("close-window")))
            return err;
    }
    if (!isDelivered(scene))
        return nullptr;
    return deliverButton(scene, args);
}

bool CMouseDispatch::isSecondClickForWhatWasThere(CAttrMap& args) const
{
    // A double click does not span two windows: when its first click, at
    // this very spot, opened this window (or brought it) under the pointer,
    // the second was meant for the control that was there, not for the new
    // window's.
    if (!args.readBool("is-double-click"))
        return false;
    const CWindowSharedData::CPressSpot& first = shared_.getLatestPress();
    const CWindowRenderer* firstWindow = shared_.getLatestPressWindow();
    return firstWindow != nullptr && firstWindow != &window_ && std::abs(first.x - hid_.pointerX) <= kSameSpot &&
        std::abs(first.y - hid_.pointerY) <= kSameSpot;
}

bool CMouseDispatch::takeButton(int32_t button, bool press)
{
    const int32_t held = shared_.getPressedButton();
    if (press) {
        // The held button pressed again is a new press; another is ignored.
        if (held != kNoButton && held != button)
            return false;
        shared_.setPressedButton(button);
        return true;
    }
    if (held == button) {
        shared_.setPressedButton(kNoButton);
        return true;
    }
    if (held == kNoButton)
        shared_.setInterceptingView(CString());
    return false;
}

CError* CMouseDispatch::findButtonTarget(CButtonScene& scene, CAttrMap& args, bool& stop)
{
    scene.under = shared_.findViewAtPoint(&window_, /*hintMode=*/false, /*skipClickThrough=*/true);
    scene.intercepting = shared_.viewOrNull(shared_.getInterceptingView());
    scene.pressed = shared_.viewOrNull(shared_.getPressedView());
    scene.popupOpener = shared_.viewOrNull(shared_.getPopupOpener());
    scene.popupRoot = shared_.getPopupRootView();
    if (CView* intercepting = scene.intercepting) {
        if (!intercepting->isInterceptingAllowChilds())
            scene.target = intercepting;
        else if (scene.under != nullptr)
            scene.target = isWithin(scene.under, intercepting) ? scene.under : intercepting;
        if (!scene.press)
            shared_.setInterceptingView(CString());
        return nullptr;
    }
    if (scene.press && args.readBool("is-double-click")) {
        CView* top = shared_.findViewAtPoint(&window_, false, false);
        const CString& path = top != nullptr ? top->getAttrString(CString("is-screenshot-on-double-click"))
                                             : CString::empty();
        if (!path.isEmpty()) {
            CObject* camera = nullptr;
            if (CError* err = top->findObjectChecked(camera, path))
                return err;
            if (CError* err = camera->runEvent(CString("take-screenshot")))
                return err;
        }
    }
    scene.target = scene.under;
    while (scene.target != nullptr && scene.target->isClickThrough())
        scene.target = scene.target->getParentView();
    // A press on nothing only closes the open popup.
    if (scene.target == nullptr && scene.press && scene.popupRoot != nullptr) {
        stop = true;
        return scene.popupRoot->runEvent(CString("close-window"));
    }
    return nullptr;
}

CError* CMouseDispatch::finishRelease(CButtonScene& scene, bool& stop)
{
    CView* pressed = scene.pressed;
    if (pressed != nullptr && scene.target != pressed) {
        // Dragging from a drop-down's opener into its popup cancels nothing.
        const bool intoPopup = scene.popupRoot != nullptr && pressed == scene.popupOpener &&
            isWithin(scene.target, scene.popupRoot);
        if (!intoPopup && !pressed->isDisabledInTree()) {
            const char* cancel = scene.button == kButtonLeft ? "mouse-cancel" : "mouse-cancel-r";
            if (CError* err = pressed->runEvent(CString(cancel)))
                return err;
        }
    }
    shared_.setPressedView(CString());
    // The release over the opener of an open drop-down is swallowed.
    if (scene.popupRoot != nullptr && scene.target != nullptr && scene.target == scene.popupOpener &&
        !scene.target->getAttrBool(CString("is-drop-down-behavior-disabled")))
        stop = true;
    return nullptr;
}

bool CMouseDispatch::isDelivered(const CButtonScene& scene) const
{
    if (scene.press || scene.target == scene.pressed)
        return true;
    return scene.popupRoot != nullptr && isWithin(scene.target, scene.popupRoot) &&
        isWithin(scene.pressed, scene.popupOpener);
}

CError* CMouseDispatch::deliverButton(CButtonScene& scene, CAttrMap& args)
{
    CView* target = scene.target;
    CWindowRenderer* targetWindow = windowOf(target);
    if (targetWindow == nullptr || targetWindow->isBlocked())
        return nullptr;
    if (targetWindow != &window_)
        CError::logAndRelease(targetWindow->updateActualPos(true));
    CAttrMap out;
    addViewPosition(out, *targetWindow, target);
    out.get("is-alt").setInt(hid_.isAlt ? 1 : 0);
    out.get("is-ctrl").setInt(hid_.isCtrl ? 1 : 0);
    out.get("is-shift").setInt(hid_.isShift ? 1 : 0);
    const bool left = scene.button == kButtonLeft;
    const char* event = nullptr;
    if (scene.press) {
        shared_.setPressedView(target->getFullName());
        if (left || (scene.button == kButtonRight && !isTextView(target))) {
            if (!window_.isHelperWindow()) {
                if (CError* err = shared_.setKeyFocus(target, /*isTab=*/false))
                    return err;
            }
            shared_.setLastPressedWindow(&window_);
        }
        if (target->isIntercepting())
            shared_.setInterceptingView(target->getFullName());
        out.get("is-double-click").setInt(args.readBool("is-double-click") ? 1 : 0);
        event = left ? "mouse-press" : "mouse-press-r";
    } else {
        event = left ? "mouse-release" : "mouse-release-r";
    }
    const int32_t xbutton = args.readInt("xbutton");
    if (xbutton > 0) {
        out.get("xbutton").setInt(xbutton);
        for (const char* name : {"is-xbutton1", "is-xbutton2"}) {
            CAttrValue* given = args.findValue(name);
            if (given != nullptr)
                out.get(name) = *given;
            else
                out.get(name).setText(CString());
        }
        event = scene.press ? "mouse-xbutton-press" : "mouse-xbutton-release";
    }
    if (target->isDisabledInTree())
        return nullptr;
    const CLiveToken::Ref alive = target->liveRef();
    if (CError* err = target->runEvent(CString(event), out))
        return err;
    if (!alive.isAlive())
        return nullptr;
    if (CError* err = target->updateLayout())
        return err;
    return refreshAfterButton(target);
}

CError* CMouseDispatch::refreshAfterButton(CView* target)
{
    CView* top = nullptr;
    CView* hint = nullptr;
    shared_.findViewsAtPoint(&window_, /*skipClickThrough=*/false, top, hint);
    if (top != target) {
        // The hint view is found again: the hover events may change the views.
        if (CError* err = shared_.updateTopHover(top))
            return err;
        hint = shared_.findViewAtPoint(&window_, /*hintMode=*/true, false);
    }
    if (hint == target)
        return nullptr;
    // The pointer stays in the window (its pointer-inside flag set), so
    // that leaving it ends the hover and the hint.
    return shared_.setHintSource(hint, nullptr);
}

// --- moves and the wheel

CError* CMouseDispatch::move(CAttrMap& args)
{
    window_.setPointerSeen(true);
    hid_.readFromEvent(args, /*positionOnly=*/false);
    if (CError* err = window_.updateActualPos(/*fieldsOnly=*/true))
        return err;
    CView* under = nullptr;
    CView* hint = nullptr;
    shared_.findViewsAtPoint(&window_, /*skipClickThrough=*/false, under, hint);
    CView* intercepting = shared_.viewOrNull(shared_.getInterceptingView());
    CView* target = under;
    CView* hoverOther = nullptr;
    if (intercepting != nullptr) {
        if (intercepting->isInterceptingHoverOther()) {
            hoverOther = under;
            while (hoverOther != nullptr && hoverOther->isDecorative())
                hoverOther = hoverOther->getParentView();
        }
        if (!intercepting->isInterceptingAllowChilds() || (under != nullptr && !isWithin(under, intercepting))) {
            target = intercepting;
            if (hid_.isCursorHidden)
                hint = intercepting;
        }
    }
    if (target == nullptr)
        return window_.onMouseExit();
    while (target != nullptr && target->isDecorative())
        target = target->getParentView();
    if (target == nullptr)
        return nullptr;
    CWindowRenderer* targetWindow = windowOf(target);
    if (targetWindow != nullptr && targetWindow->isBlocked())
        return nullptr;
    // Outside the open popup's window only the popup's opener is followed.
    CWindowRenderer* popup = shared_.getPopupWindow();
    if (popup != nullptr && popup != targetWindow &&
        !isWithin(target, shared_.viewOrNull(shared_.getPopupOpener()))) {
        if (CError* err = shared_.updateTopHover(hoverOther != nullptr ? hoverOther : target))
            return err;
        if (CError* err = shared_.setHintSource(hint, nullptr))
            return err;
    }
    if (targetWindow == nullptr)
        return nullptr;
    targetWindow->setPointerInside(true);
    if (!target->isDisabledInTree()) {
        const CLiveToken::Ref alive = target->liveRef();
        if (CError* err = sendMove(args, target, hoverOther, *targetWindow))
            return err;
        // A handler that destroyed the view leaves the hover to the next move.
        if (!alive.isAlive())
            return nullptr;
    }
    if (intercepting == nullptr) {
        if (CError* err = shared_.updateTopHover(target))
            return err;
    }
    return shared_.setHintSource(hint, nullptr);
}

CError* CMouseDispatch::sendMove(CAttrMap& args, CView* target, CView* hoverOther, CWindowRenderer& targetWindow)
{
    // Moves come often: the names are made once.
    static const CString kButton("button"), kButtonL("is-button-l"), kButtonR("is-button-r"), kAlt("is-alt"),
        kCtrl("is-ctrl"), kShift("is-shift"), kDelta("delta"), kMove("mouse-move"), kWheel("mouse-wheel");
    if (&targetWindow != &window_)
        CError::logAndRelease(targetWindow.updateActualPos(true));
    CAttrMap out;
    addViewPosition(out, targetWindow, target);
    out.get(kButton).setInt(shared_.getPressedButton());
    out.get(kButtonL).setInt(hid_.isButtonL ? 1 : 0);
    out.get(kButtonR).setInt(hid_.isButtonR ? 1 : 0);
    out.get(kAlt).setInt(hid_.isAlt ? 1 : 0);
    out.get(kCtrl).setInt(hid_.isCtrl ? 1 : 0);
    out.get(kShift).setInt(hid_.isShift ? 1 : 0);
    CAttrValue* given = args.findValue(kDelta);
    const double delta = given != nullptr ? given->getDouble(0.0) : 0.0;
    if (delta > 0.0 || delta < 0.0) {
        out.get(kDelta).setInt(delta > 0.0 ? 1 : -1);
        return target->runEvent(kWheel, out);
    }
    if (CError* err = target->runEvent(kMove, out))
        return err;
    if (hoverOther != nullptr && hoverOther != target)
        return hoverOther->runEvent(kMove, out);
    return nullptr;
}

CError* CMouseDispatch::exit()
{
    if (!window_.isPointerInside() || window_.isBlocked() || !shared_.getInterceptingView().isEmpty())
        return nullptr;
    window_.setPointerInside(false);
    if (CError* err = shared_.updateTopHover(nullptr))
        return err;
    return shared_.setHintSource(nullptr, &window_);
}

CWindowRenderer* CMouseDispatch::windowOf(const CView* view) const
{
    // Mostly the view is in this window: no lookup by name.
    return view->getRootView() == window_.getRootView() ? &window_ : view->getWindow();
}

void CMouseDispatch::addViewPosition(CAttrMap& out, CWindowRenderer& window, const CView* view) const
{
    static const CString kX("x"), kY("y");
    const double ratio = window.getPixelRatio();
    const CViewRect& frame = view->getPlacedRect();
    out.get(kX).setDouble((hid_.pointerX - window.getActualPosX()) * ratio - frame.x);
    out.get(kY).setDouble((hid_.pointerY - window.getActualPosY()) * ratio - frame.y);
}

} // namespace zel
