// Activation and the popup handlers: the editor's current popup (opener
// and window, kept by the window shared data), its closing when it is
// deactivated, when its opener's window moves or on request, and the window
// command "minimize-window" ("constrain-window", the end of a drag, is with
// the moves). Missing objects make a handler do nothing.

#include "Platform/CPlatformUI.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

namespace zel {

namespace {

// Set to 1 on the current popup when it loses activation and back to 0 when it, or a window inside
// it, is activated; the deactivate timer reads it.
constexpr char kPopupDeactivated[] = "popup-deactivated";

} // namespace

// Runs on whichever window was activated, which need not be the popup. Position in the object tree
// decides: a root view at or below the popup's root cancels the pending close, and any other
// window leaves the mark as it is.
CError* CWindowRenderer::onActivateWindow()
{
    CWindowSharedData* shared = sharedData_.resolve();
    if (shared == nullptr)
        return nullptr;
    CWindowRenderer* popup = shared->getPopupWindow();
    CView* popupRoot = shared->getPopupRootView();
    if (popup == nullptr || popupRoot == nullptr || rootView_ == nullptr)
        return nullptr;
    // The popup itself, or a window opened inside it.
    if (!rootView_->isAtOrBelow(popupRoot->getFullName()))
        return nullptr;
    if (CError* err = popup->setAttributeInt(CString(kPopupDeactivated), 0))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Only marks the popup and closes nothing yet, because the activation that follows may go to a
// window opened inside it.
CError* CWindowRenderer::onDeactivateWindow()
{
    CWindowSharedData* shared = sharedData_.resolve();
    if (shared == nullptr || shared->getPopupWindow() != this)
        return nullptr;
    if (CError* err = setAttributeInt(CString(kPopupDeactivated), 1))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Carries out the close that deactivation left pending. If the popup loses activation to its own
// menu, the mark goes to 1, the menu's activation puts it back to 0, and this tick then keeps the
// popup open.
CError* CWindowRenderer::onDeactivateTimer()
{
    if (!getAttrBool(CString(kPopupDeactivated)))
        return nullptr;
    if (CError* err = runEvent(CString("close-window")))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Both arguments are object names; a missing or empty one counts as no object.
CError* CWindowRenderer::onPopupChanged(CAttrMap& args)
{
    CWindowSharedData* shared = sharedData_.resolve();
    if (shared == nullptr)
        return nullptr;
    CAttrValue* openerArg = args.findValue("opener");
    CAttrValue* popupArg = args.findValue("popup");
    const CString openerName = openerArg != nullptr ? openerArg->getString() : CString();
    const CString popupName = popupArg != nullptr ? popupArg->getString() : CString();
    CObject* opener = openerName.isEmpty() ? nullptr : findObject(openerName);
    CWindowRenderer* popup = nullptr;
    if (CObject* popupObject = popupName.isEmpty() ? nullptr : findObject(popupName)) {
        // "popup" names an object that is not itself the window: its "window" attribute holds the
        // window's name, so two lookups are needed.
        const CString& windowName = popupObject->getAttrString(CString("window"));
        if (!windowName.isEmpty())
            popup = dynamic_cast<CWindowRenderer*>(findObject(windowName));
    }
    // Also called with nulls, which empties the stored names and so forgets the previous popup.
    shared->setPopupWindow(opener, popup);
    return nullptr;
}

CError* CWindowRenderer::onPopupClose()
{
    CWindowSharedData* shared = sharedData_.resolve();
    CWindowRenderer* popup = shared != nullptr ? shared->getPopupWindow() : nullptr;
    if (popup == nullptr)
        return nullptr;
    if (CError* err = popup->runEvent(CString("close-window")))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onPopupPositionTimer()
{
    CObject* anchor = nullptr;
    // A popup follows the opener recorded in the shared data, a helper the parent of its root
    // view. For other windows the anchor stays null and the tick ends below.
    if (isPopupWindow_) {
        CWindowSharedData* shared = sharedData_.resolve();
        const CString openerName = shared != nullptr ? shared->getPopupOpener() : CString();
        anchor = openerName.isEmpty() ? nullptr : findObject(openerName);
    } else if (isHelperWindow_ && rootView_ != nullptr) {
        anchor = rootView_->getParent();
    }
    auto* anchorView = dynamic_cast<CView*>(anchor);
    CWindowRenderer* openerWindow = anchorView != nullptr ? anchorView->getWindow() : nullptr;
    if (openerWindow == nullptr || !openerWindow->open_ || openerWindow->contentView_ == kNoView)
        return nullptr;
    // Global points with y downward: the frame's origin is its top-left
    // corner.
    const CUIRect frame = CPlatformUI::instance().frame(openerWindow->contentView_);
    // Zero in both fields means no place is noted yet. The first tick notes the opener's origin
    // and so finds no move; from (200, 100), a later origin of (200, 130) closes this window. A
    // resize that keeps the origin does not.
    if (popupFollowX_ == 0.0 && popupFollowY_ == 0.0) {
        popupFollowX_ = frame.x;
        popupFollowY_ = frame.y;
    }
    if (frame.x == popupFollowX_ && frame.y == popupFollowY_)
        return nullptr;
    // The opener's window handles "focus-lost" before the helper closes; if that fails, the helper
    // is not closed on this tick.
    if (isHelperWindow_)
        if (CError* err = openerWindow->runEvent(CString("focus-lost")))
            return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = runEvent(CString("close-window")))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onMinimizeWindow()
{
    if (nativeWindow_ != kNoView)
        CPlatformUI::instance().minimise(nativeWindow_);
    return nullptr;
}

} // namespace zel
