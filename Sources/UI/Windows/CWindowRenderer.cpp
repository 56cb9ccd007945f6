/*
 * Brings a window object up under its root view, takes it down again, and ties event names to
 * their handlers. init finds the root view, registers with the shared data and copies attributes
 * into fields; initChilds and postInit rely on those fields, so init has to come first. initChilds
 * looks up the timers by name, and postInit makes a main window known to the shared data.
 * detachFromParent undoes the registration and closes the native window before the base class
 * detaches the object. Between these, the getters work out the window's place, pixel ratio and
 * blocked state from the root view.
 */
#include "UI/Windows/CWindowRenderer.h"

#include "Core/CLoadTime.h"
#include "Core/CLog.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CPlatformUI.h"
#include "UI/CIntervalTimer.h"
#include "UI/CUpdateTimer.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CCellTakeover.h"
#include "UI/Windows/CWindowContentView.h"
#include "UI/Windows/CWindowSharedData.h"

#include <cmath>
#include <cstdio>
#include <pthread.h>

namespace zel {

namespace {

constexpr char kInterfaceClientPath[] = "ui.interface-client";

} // namespace

CWindowRenderer::CWindowRenderer() = default;

CWindowRenderer::~CWindowRenderer()
{
    // A worker still drawing reads this window's cells and views.
    cellTakeover_.reset();
    // A native view still open would report to a freed content view.
    if (contentView_ != kNoView && contentViewEvents_ != nullptr) {
        // Has to precede close(): the content view would otherwise answer the destruction of the
        // native view by closing this window, which is already being destroyed.
        contentViewEvents_->setDontNeedDestroyZelWindow();
        CPlatformUI::instance().close(contentView_);
    }
}

// The links to the global settings and the shared data are set up before initWindow, and the
// interface client is polled only after it, when the window is registered and has its event
// bridge. Windows other than the main one return before that poll.
CError* CWindowRenderer::init()
{
    if (CError* err = CObject::init())
        return CError::add(err, ZEL_HERE, getFullName());
    char line[96];
    std::snprintf(line, sizeof line, "Open window on: %.4f s", secondsSinceLoad());
    logWithName(line);
    globalSettings_.set(this, CString(kGlobalSettingsPath), CString(), nullptr, CString());
    globalSettings_.required = true;
    sharedData_.set(this, CString(CWindowSharedData::kPath), CString(), nullptr, CString());
    sharedData_.required = true;
    // This flag and the next are attributes of the window object itself; the popup, helper and
    // position flags in initWindow come from the root view.
    isPluginVst_ = getAttrBool(CString("is-plugin-vst")) ? 1 : 0;
    isMainWindow_ = getAttrBool(CString("is-main-window")) ? 1 : 0;
    if (CError* err = initWindow())
        return CError::add(err, ZEL_HERE, getFullName());
    if (!isMainWindow_)
        return nullptr;
    if (CError* err = pollInterfaceClient())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::initWindow()
{
    // The root view has to be the direct parent; no view further up is tried.
    rootView_ = dynamic_cast<CView*>(getParent());
    if (rootView_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CWindow_init_NoRootView Unable to find root view.");
    // This is the way back from a view to its window: findWindowOf reads the name here and looks
    // the object up, so it finds nothing before this line has run.
    if (CError* err = rootView_->setAttribute(CString("window"), getFullName()))
        return CError::add(err, ZEL_HERE);
    if (CError* err = updateScale(true))
        return CError::add(err, ZEL_HERE);
    sectorMap_ = rootView_->findSectorMap();
    if (sectorMap_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CWindow_init_NoSectorMap Unable to find sector map.");
    uniqueName_ = rootView_->getAttrString(CString("unique-name"));

    CWindowSharedData* shared = nullptr;
    if (CError* err = findObjectChecked(shared, CString(CWindowSharedData::kPath)))
        return CError::add(err, ZEL_HERE);
    // Paired with unregisterWindow in detachFromParent.
    if (CError* err = shared->registerWindow(this))
        return CError::add(err, ZEL_HERE);

    // Everything of a window runs on its context's thread.
    CEventContext context;
    // A missing context and one that belongs to another thread are refused alike, with the same
    // message.
    if (!getEventContext(context) || !pthread_equal(context.thread, pthread_self()))
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CWindow_init_NoEventBridge Unable to locate a suitable event bridge.");
    eventBridge_ = context.bridge;

    // Whole numbers, halves away from zero.
    windowX_ = std::round(rootView_->getAttrDouble(CString("window-x")));
    // For example 12.5 becomes 13 and -12.5 becomes -13.
    windowY_ = std::round(rootView_->getAttrDouble(CString("window-y")));
    // The handler runs with the other deferred ones in postInit.
    if (CError* err = setAttributeDouble(CString("x"), windowX_, false))
        return CError::add(err, ZEL_HERE);
    if (CError* err = setAttributeDouble(CString("y"), windowY_, false))
        return CError::add(err, ZEL_HERE);

    isHelperWindow_ = rootView_->getAttrBool(CString("is-helper-window")) ? 1 : 0;
    // Has to be known before initChilds, which looks for the deactivate timer only when this is
    // set.
    isPopupWindow_ = rootView_->getAttrBool(CString("is-popup-window")) ? 1 : 0;
    isLocalPopup_ = rootView_->getAttrBool(CString("is-local-popup")) ? 1 : 0;
    if (isPopupWindow_) {
        const CString& openerName = rootView_->getAttrString(CString("opener"));
        // An opener that is unnamed or cannot be found is passed on as null; the popup is recorded
        // with the shared data all the same.
        CObject* opener = openerName.isEmpty() ? nullptr : findObject(openerName);
        shared->setPopupWindow(opener, this);
    }
    isWindowPositionStored_ = rootView_->getAttrBool(CString("is-window-position-stored")) ? 1 : 0;
    isWindowPositionStoredGlobally_ = rootView_->getAttrBool(CString("is-window-position-stored-globally")) ? 1 : 0;
    return nullptr;
}

// Having no client, or a client without a connector yet, counts as success, so the main window
// opens without one. Only an error of the poll itself makes init fail.
CError* CWindowRenderer::pollInterfaceClient()
{
    auto* client = dynamic_cast<CParamInterfaceClient*>(findObject(CString(kInterfaceClientPath)));
    if (client == nullptr || client->getClientConnector() == nullptr)
        return nullptr;
    if (CError* err = client->getClientConnector()->pollBaseData())
        return CError::add(err, ZEL_HERE);
    return nullptr;
}

CError* CWindowRenderer::postInit()
{
    if (CError* err = CObject::postInit())
        return CError::add(err, ZEL_HERE, getFullName());
    // Done after the base class's postInit, so the shared data does not get a main window whose
    // deferred attribute handlers have yet to run.
    if (isMainWindow_) {
        if (CWindowSharedData* shared = sharedData_.get())
            shared->setMainWindow(this);
    }
    return nullptr;
}

// The base class goes first, as the timers looked up here are children of this window. The fields
// only point at them and do not own them, which is why detachFromParent sets them back to null.
CError* CWindowRenderer::initChilds()
{
    if (CError* err = CObject::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    // The product sets "auto-click-timeout" -1: no auto-click timer needed.
    if (rootView_ != nullptr && rootView_->getAttrDouble(CString("auto-click-timeout")) > 0.0) {
        // Only a timeout above 0 leads here; with 0 or less autoClickTimer_ stays null, so code
        // using it has to allow for that.
        if (CError* err = findObjectChecked(autoClickTimer_, CString(".auto-click-timer")))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (isPopupWindow_) {
        // In a window that is no popup deactivateTimer_ stays null.
        if (CError* err = findObjectChecked(deactivateTimer_, CString(".deactivate-timer")))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    // Unlike the two above, this timer and the next are looked up for every window, and an error
    // from either lookup ends the set-up.
    if (CError* err = findObjectChecked(renderTimer_, CString(".render-timer")))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = findObjectChecked(actualPosTimer_, CString(".update-actual-pos-timer")))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// The order matters: storing the position, forgetting the popup and unregistering come while the
// window is still attached to its root view, and the base class's detach comes last.
void CWindowRenderer::detachFromParent()
{
    storeWindowPosition();
    forgetOpenPopup();
    if (CWindowSharedData* shared = sharedData_.resolve())
        CError::logAndRelease(shared->unregisterWindow(this));
    closeNativeWindow(false);
    // The timers went with the children.
    autoClickTimer_ = nullptr;
    deactivateTimer_ = nullptr;
    renderTimer_ = nullptr;
    actualPosTimer_ = nullptr;
    CObject::detachFromParent();
}

// Removes this window's entry from the open popups kept by the view that findChainTop gives for
// the root view. Entries are keyed by the root view's "window-tag"; a window without that tag has
// none to remove.
void CWindowRenderer::forgetOpenPopup()
{
    if (rootView_ == nullptr)
        return;
    const CString& tag = rootView_->getAttrString(CString("window-tag"));
    if (tag.isEmpty())
        return;
    CView::findChainTop(rootView_)->getPopupWindows().remove(tag);
}

// Goes from the view to its root view, then through the root's "window" attribute to the object of
// that name. The result is null for a null view, a view without a root, an empty name, or a name
// that no longer leads to a window, so callers have to test it. Going by name means no pointer to
// a closed window is kept.
CWindowRenderer* CWindowRenderer::findWindowOf(const CView* view)
{
    const CView* root = view != nullptr ? view->getRootView() : nullptr;
    if (root == nullptr)
        return nullptr;
    auto* rootObject = const_cast<CView*>(root);
    const CString& name = rootObject->getAttrString(CString("window"));
    if (name.isEmpty())
        return nullptr;
    return dynamic_cast<CWindowRenderer*>(root->findObject(name));
}

// May be null, as CWindowKeyboard::moveFocus allows for.
CWindowSharedData* CWindowRenderer::getSharedData()
{
    return sharedData_.resolve();
}

// The result is above zero in every case, with 1.0 standing in for a missing area, missing scales
// or a factor of 0 or less, so getScreenRect can divide by it.
double CWindowRenderer::getPixelRatio() const
{
    const CViewArea* area = rootView_ != nullptr ? rootView_->getArea() : nullptr;
    const CLayoutScales* scales = area != nullptr ? area->getScales() : nullptr;
    return scales != nullptr && scales->backingFactor > 0.0 ? scales->backingFactor : 1.0;
}

CUIRect CWindowRenderer::getScreenRect() const
{
    // A window inside the host's view is where the host put it, not where
    // its placement centred it.
    CUIRect rect;
    rect.x = embedded_ ? actualPosX_ : positionX_;
    rect.y = embedded_ ? actualPosY_ : positionY_;
    const CViewArea* area = rootView_ != nullptr ? rootView_->getArea() : nullptr;
    if (area != nullptr) {
        const double ratio = getPixelRatio();
        // The area is measured in pixels and the rectangle in points: a width of 1600 at a ratio
        // of 2.0 gives 800. The position above is taken as it is, without dividing.
        rect.width = area->value(CViewArea::Var::width) / ratio;
        rect.height = area->value(CViewArea::Var::height) / ratio;
    }
    return rect;
}

// Any value but 0 blocks. It is read afresh at each call, so a change of the attribute counts at
// once; a window without a root view is not blocked.
bool CWindowRenderer::isBlocked() const
{
    return rootView_ != nullptr && rootView_->getAttrInt(CString("is-blocked")) != 0;
}

// The names are what other classes run and listen to, so renaming one here cuts off its callers
// without a compile error. The ARGS form is for handlers that take the event's argument set.
void CWindowRenderer::bindClass(CClassInfo& info)
{
    CObject::bindClass(info);
    ZEL_BIND_ATTR(info, CWindowRenderer, "is-retina-mode", attrIsRetinaMode);
    // Both coordinates share one handler, so the two values set in initWindow end up in the same
    // place.
    ZEL_BIND_ATTR(info, CWindowRenderer, "x", attrPos);
    ZEL_BIND_ATTR(info, CWindowRenderer, "y", attrPos);
    ZEL_BIND_EVENT(info, CWindowRenderer, "activate-window", onActivateWindow);
    // Bound in every window, including those for which initChilds looked up no such timer.
    ZEL_BIND_EVENT(info, CWindowRenderer, "auto-click-timer", onAutoClickTimer);
    ZEL_BIND_EVENT_ARGS(info, CWindowRenderer, "change-key-focus", onChangeKeyFocus);
    ZEL_BIND_EVENT(info, CWindowRenderer, "close-app", onCloseApp);
    // Escape in CWindowKeyboard::press runs this event, so keyboard and close button take the same
    // path.
    ZEL_BIND_EVENT(info, CWindowRenderer, "close-window", onCloseWindow);
    ZEL_BIND_EVENT(info, CWindowRenderer, "constrain-window", onConstrainWindow);
    ZEL_BIND_EVENT(info, CWindowRenderer, "content-ready", onContentReady);
    ZEL_BIND_EVENT(info, CWindowRenderer, "deactivate-timer", onDeactivateTimer);
    ZEL_BIND_EVENT(info, CWindowRenderer, "deactivate-window", onDeactivateWindow);
    ZEL_BIND_EVENT_ARGS(info, CWindowRenderer, "drop-files", onDropFiles);
    ZEL_BIND_EVENT(info, CWindowRenderer, "focus-lost", onFocusLost);
    ZEL_BIND_EVENT_ARGS(info, CWindowRenderer, "key-press", onKeyPress);
    ZEL_BIND_EVENT_ARGS(info, CWindowRenderer, "key-release", onKeyRelease);
    ZEL_BIND_EVENT(info, CWindowRenderer, "minimize-window", onMinimizeWindow);
    ZEL_BIND_EVENT_ARGS(info, CWindowRenderer, "mouse-button", onMouseButton);
    ZEL_BIND_EVENT(info, CWindowRenderer, "mouse-exit", onMouseExit);
    ZEL_BIND_EVENT_ARGS(info, CWindowRenderer, "mouse-move", onMouseMove);
    ZEL_BIND_EVENT_ARGS(info, CWindowRenderer, "mouse-wheel", onMouseWheel);
    ZEL_BIND_EVENT_ARGS(info, CWindowRenderer, "mouse-xbutton", onMouseXButton);
    ZEL_BIND_EVENT_ARGS(info, CWindowRenderer, "move-mouse-cursor", onMoveMouseCursor);
    ZEL_BIND_EVENT_ARGS(info, CWindowRenderer, "paint", onPaint);
    ZEL_BIND_EVENT(info, CWindowRenderer, "perform-close-window", onPerformCloseWindow);
    // CWindowOpener::performOpen runs this on the window of the parent view, with the full names
    // of the parent as "opener" and of the new root object as "popup".
    ZEL_BIND_EVENT_ARGS(info, CWindowRenderer, "popup-changed", onPopupChanged);
    ZEL_BIND_EVENT(info, CWindowRenderer, "popup-close", onPopupClose);
    ZEL_BIND_EVENT(info, CWindowRenderer, "popup-position-timer", onPopupPositionTimer);
    ZEL_BIND_EVENT(info, CWindowRenderer, "render-timer", onRenderTimer);
    ZEL_BIND_EVENT(info, CWindowRenderer, "reset-auto-click", onResetAutoClick);
    ZEL_BIND_EVENT(info, CWindowRenderer, "update-actual-pos-timer", onUpdateActualPosTimer);
    ZEL_BIND_EVENT(info, CWindowRenderer, "update-pixel-size", onUpdatePixelSize);
    ZEL_BIND_EVENT_ARGS(info, CWindowRenderer, "update-window-bounds", onUpdateWindowBounds);
    ZEL_BIND_EVENT(info, CWindowRenderer, "update-window-origin", onUpdateWindowOrigin);
    ZEL_BIND_EVENT_ARGS(info, CWindowRenderer, "update-window-scale", onUpdateWindowScale);
    ZEL_BIND_EVENT(info, CWindowRenderer, "window-moved", onWindowMoved);
    ZEL_BIND_EVENT(info, CWindowRenderer, "window-held", onWindowHeld);
    ZEL_BIND_EVENT(info, CWindowRenderer, "wrap-around-mouse-cursor", onWrapAroundMouseCursor);
}

} // namespace zel
