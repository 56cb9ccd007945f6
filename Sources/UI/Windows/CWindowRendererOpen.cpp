// Opening the native side of a window when its root view is first laid out
// ("content-ready"): placing it, restoring its stored position, building the
// tile grid, creating the native view, subscribing to the timers and showing
// it. The native side is one of three shapes: the main window's content
// view attached inside the host's parent handle ("ParentWindow"), a view
// made beforehand and handed in by the UI root ("ContentView", the test
// harness's), or a window of its own of the backend's kind for it (popup
// and helper windows are of the popup kind, which never takes the
// keyboard).

#include "Core/CApplication.h"
#include "Core/CLog.h"
#include "Platform/CPlatformUI.h"
#include "UI/CIntervalTimer.h"
#include "UI/CUpdateTimer.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowContentView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

#include <cstdint>

namespace zel {

namespace {

constexpr char kPopupPositionTimer[] = "popup-position-timer";
// Parent windows followed at most (a chain longer than this is a loop).
constexpr int32_t kMaxWindowDepth = 64;

ViewHandle handleOf(void* opaque)
{
    return ViewHandle(uint64_t(reinterpret_cast<uintptr_t>(opaque)));
}

} // namespace

CWindowRenderer* CWindowRenderer::getTopLevelWindow()
{
    CWindowRenderer* window = this;
    for (int32_t depth = 0; window != nullptr && depth < kMaxWindowDepth; ++depth) {
        if (window->isMainWindow() || window->isModalWindow() || !(window->isMenuWindow() || window->isHelperWindow()))
            return window;
        window = window->getParentWindow();
    }
    return nullptr;
}

bool CWindowRenderer::isModalWindow() const
{
    return rootView_ != nullptr && rootView_->getAttrBool(CString("is-modal-window"));
}

bool CWindowRenderer::isMenuWindow() const
{
    return isPopupWindow_ != 0 || (rootView_ != nullptr && rootView_->getAttrBool(CString("is-popup-list")));
}

CError* CWindowRenderer::onContentReady()
{
    if (CError* err = openNativeWindow())
        return CError::add(err, ZEL_HERE, getFullName());
    if (!embedded_ && nativeWindow_ != kNoView) {
        // Not while the host's window that holds the editor is hidden.
        CWindowSharedData* shared = sharedData_.resolve();
        if (shared == nullptr || shared->getHostFollow().mayShow(*this))
            CPlatformUI::instance().show(nativeWindow_);
    }
    if (CError* err = fitToScreen())
        return CError::add(err, ZEL_HERE, getFullName());
    // A drag of the window starts from where it is.
    if (!embedded_) {
        if (CError* err = updateActualPos(true))
            return CError::add(err, ZEL_HERE, getFullName());
        if (CError* err = setActualPosition(actualPosX_, actualPosY_))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (CError* err = focusInitialView())
        return CError::add(err, ZEL_HERE, getFullName());
    // Hover states follow the pointer at once. This move is no pointer over
    // the window: a window the user never pointed at stores no position.
    CAttrMap args;
    CWindowSharedData* shared = sharedData_.resolve();
    args.get("x").setDouble(shared != nullptr ? shared->getHIDInfo().pointerX : 0.0);
    args.get("y").setDouble(shared != nullptr ? shared->getHIDInfo().pointerY : 0.0);
    const uint8_t seen = pointerSeen_;
    CError* err = onMouseMove(args);
    pointerSeen_ = seen;
    if (err != nullptr)
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::focusInitialView()
{
    // A popup list takes the keys as it opens ("key-focus-path", relative
    // to the root view); a window opened quietly at the first press in it.
    if (!open_ || rootView_ == nullptr || quietUntilPress_)
        return nullptr;
    const CString& path = rootView_->getAttrString(CString("key-focus-path"));
    auto* view = path.isEmpty() ? nullptr : dynamic_cast<CView*>(rootView_->findObject(path));
    CWindowSharedData* shared = sharedData_.resolve();
    if (view == nullptr || shared == nullptr)
        return nullptr;
    if (CError* err = shared->setKeyFocus(view))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::openNativeWindow()
{
    const CUISize pixels = getPixelSize();
    if (getStage() < kStageChildrenInitialised || pixels.width < 1.0 || pixels.height < 1.0)
        return nullptr;
    if (open_) {
        if (CError* err = updatePlacement())
            return CError::add(err, ZEL_HERE, getFullName());
        return nullptr;
    }
    if (isPopupWindow_)
        if (CWindowSharedData* shared = sharedData_.resolve())
            if (CError* err = shared->setKeyFocus(nullptr))
                return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = createWindow())
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = restoreWindowPosition())
        return CError::add(err, ZEL_HERE, getFullName());
    if (sectorMap_ != nullptr)
        sectorMap_->build(rootView_, pixels.width, pixels.height, getPixelRatio());
    const CPixelRect frame = computeNativeFrame();
    appliedFrameX_ = frame.x;
    appliedFrameY_ = frame.y;
    appliedFrameWidth_ = frame.width;
    appliedFrameHeight_ = frame.height;
    if (CError* err = createNativeWindow())
        return CError::add(err, ZEL_HERE, getFullName());
    const std::pair<CObject*, const char*> timers[] = {
        {autoClickTimer_, "auto-click-timer"},
        {deactivateTimer_, "deactivate-timer"},
        {renderTimer_, "render-timer"},
        {actualPosTimer_, "update-actual-pos-timer"},
    };
    for (const auto& [timer, handler] : timers)
        if (timer != nullptr)
            listenObject(timer->getFullName(), CString(CUpdateTimer::kTickEvent), CString(handler));
    open_ = 1;
    return nullptr;
}

CPlatformViewClient* CWindowRenderer::getViewClient()
{
    return contentViewEvents_.get();
}

CError* CWindowRenderer::createNativeWindow()
{
    CPlatformUI& ui = CPlatformUI::instance();
    contentViewEvents_ = std::make_unique<CWindowContentView>(this);
    CObject* uiRoot = getRoot() != nullptr ? getRoot() : this;
    void* hostParent = isMainWindow_ ? uiRoot->getAttrPtr(CString("ParentWindow")) : nullptr;
    if (hostParent != nullptr) {
        hostParentView_ = uint64_t(handleOf(hostParent));
        embedded_ = 1;
        contentView_ = ui.attachView(hostParentView_, CUISize{double(appliedFrameWidth_), double(appliedFrameHeight_)},
                                     getViewClient());
    } else {
        hostParentView_ = 0;
        createOwnWindow();
    }
    if (contentViewEvents_ != nullptr)
        contentViewEvents_->setHandle(contentView_);
    if (!isPopupWindow_ && !isHelperWindow_)
        return nullptr;

    // Popups and helpers follow their opener at the window's frame rate.
    CAttrMap pending;
    pending.get("fps").setText("{*/^ fps}");
    CObject* timer = nullptr;
    if (CError* err = createChild(&timer, getAttrString(CString("timer-tag")), CString(kPopupPositionTimer), true,
                                  &pending, nullptr))
        return CError::add(err, ZEL_HERE, getFullName());
    listenObject(timer->getFullName(), CString(CUpdateTimer::kTickEvent), CString(kPopupPositionTimer));
    if (CError* err = onPopupPositionTimer())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CWindowRenderer::createOwnWindow()
{
    CPlatformUI& ui = CPlatformUI::instance();
    const CUISize size{double(appliedFrameWidth_), double(appliedFrameHeight_)};
    CObject* uiRoot = getRoot() != nullptr ? getRoot() : this;
    void* ready = isMainWindow_ ? uiRoot->getAttrPtr(CString("ContentView")) : nullptr;
    if (ready != nullptr) {
        contentView_ = handleOf(ready);
        embedded_ = 1;
        if (!ui.adoptView(contentView_, size, getViewClient()))
            logWithName("NSView create error");
        return;
    }
    contentView_ = kNoView;
    embedded_ = 0;
    CWindowOptions options;
    if (isMainWindow_)
        options.kind = WindowKind::Main;
    else if (isModalWindow())
        options.kind = WindowKind::Modal;
    else if (isMenuWindow() || isHelperWindow_)
        options.kind = WindowKind::Popup;
    else
        options.kind = WindowKind::Floating;
    options.menu = isMenuWindow();
    options.frame = CUIRect{double(appliedFrameX_), double(appliedFrameY_), size.width, size.height};
    options.acceptsFileDrops = getAttrBool(CString("is-drop-files-enabled"));
    quietUntilPress_ = rootView_ != nullptr && rootView_->getAttrBool(CString(kOpensQuietly)) ? 1 : 0;
    options.activates = quietUntilPress_ == 0;
    CWindowRenderer* parent = isMainWindow_ ? nullptr : getParentWindow();
    CWindowRenderer* top = parent;
    for (int32_t depth = 0; top != nullptr && depth < kMaxWindowDepth; ++depth) {
        CWindowRenderer* up = top->getParentWindow();
        if (up == nullptr)
            break;
        top = up;
    }
    // The windows of an editor in a host's view take that view's scale.
    if (top != nullptr && top->embedded_)
        options.owner = top->contentView_;
    nativeWindow_ = ui.createWindow(options, getViewClient());
    contentView_ = nativeWindow_;
    noteNativeFrame();
    if (nativeWindow_ != kNoView)
        ui.setWindowNames(nativeWindow_, CWindowNames{rootView_->getAttrString(CString("title")).toStdString(),
                                                      CApplication::productName().toStdString()});
    if (isMainWindow_)
        return;
    // A window opened from another (modal or not) is transient for that
    // window's top-level, so that a window manager keeps it above its
    // opener (a modal one above the window it blocks); one opened in the
    // embedded main window stays transient for the host's window.
    if (options.kind == WindowKind::Modal || options.kind == WindowKind::Floating) {
        CWindowRenderer* opener = parent != nullptr ? parent->getTopLevelWindow() : nullptr;
        if (opener != nullptr && !opener->embedded_ && opener->nativeWindow_ != kNoView)
            ui.attachChildWindow(nativeWindow_, opener->nativeWindow_);
        return;
    }
    // A menu or helper of a standalone editor rides on its parent window;
    // nothing rides on a main window embedded in a host's view.
    if (top == nullptr || top->embedded_)
        return;
    if (parent->nativeWindow_ != kNoView)
        ui.attachChildWindow(nativeWindow_, parent->nativeWindow_);
}

void CWindowRenderer::closeNativeWindow(bool unlisten)
{
    if (!open_)
        return;
    if (CWindowSharedData* shared = sharedData_.resolve())
        shared->showCursorForced();
    if (unlisten) {
        // The actual-position timer stays: it serves the stored position.
        CUpdateTimer** timers[] = {&autoClickTimer_, &deactivateTimer_, &renderTimer_};
        for (CUpdateTimer** timer : timers) {
            if (*timer != nullptr)
                unlistenObject((*timer)->getFullName(), CString(CUpdateTimer::kTickEvent));
            *timer = nullptr;
        }
    }
    // The window closes its view itself: the view's end must not close the
    // window again.
    if (contentViewEvents_ != nullptr)
        contentViewEvents_->setDontNeedDestroyZelWindow();
    // A helper window (a virtual keyboard) types into the window that holds
    // the keyboard: it never took it.
    if (!isHelperWindow_ && contentViewEvents_ != nullptr)
        CWindowContentView::releaseKeyCaptureWindow(contentViewEvents_.get());
    if (contentView_ != kNoView)
        CPlatformUI::instance().close(contentView_);
    if (contentViewEvents_ != nullptr)
        contentViewEvents_->setHandle(kNoView);
    nativeWindow_ = kNoView;
    contentView_ = kNoView;
    hostParentView_ = 0;
    open_ = 0;
    framePending_ = 0;
    paintCount_ = 0;
}

} // namespace zel
