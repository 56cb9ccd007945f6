// The mouse-related events other objects raise on a window: cursor moves
// and the wrap-around at the screen's edges during drags, auto-clicks on
// text views while the pointer rests, dropped files, and the wheel the host
// reports instead of the view; and the window queries of views and popups.

#include "Core/CLog.h"
#include "Platform/CPlatformUI.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

namespace zel {

namespace {

// Points from a screen edge at which the pointer wraps to the other side.
constexpr double kWrapMargin = 70.0;
constexpr int32_t kMaxOpenerDepth = 64;

// One axis of the wrap-around: past the far margin back by a screen less
// two margins, then past the near margin forward by as much.
double wrapAxis(double p, double origin, double size)
{
    const double first = p > origin + size - kWrapMargin ? p + 2.0 * kWrapMargin - size : p;
    return first < origin + kWrapMargin ? first + size - 2.0 * kWrapMargin : first;
}

// The view's "auto-click" target class: views whose class handles it (the
// text view and the views built on it).
bool takesAutoClick(const CView* view)
{
    const CEventTable* events = view->getClassEventTable();
    return events != nullptr && events->contains(CString("auto-click"));
}

} // namespace

bool CWindowRenderer::canWarpPointer()
{
    if (CPlatformUI::instance().canWarpPointer())
        return true;
    if (!warpSkipLogged_) {
        warpSkipLogged_ = 1;
        logWithName("The pointer cannot be moved on this display: cursor moves are skipped");
    }
    return false;
}

CError* CWindowRenderer::onMoveMouseCursor(CAttrMap& args)
{
    // A position stored but never reached would look like motion to the drag
    // trackers.
    if (!canWarpPointer())
        return nullptr;
    const double x = args.readDouble("x");
    const double y = args.readDouble("y");
    if (CWindowSharedData* shared = sharedData_.resolve()) {
        CHIDInfo& hid = shared->getHIDInfo();
        hid.pointerX = x;
        hid.pointerY = y;
        hid.eventX = x;
        hid.eventY = y;
        // The drag trackers take the jump as their new reference, so that it
        // does not count as drag motion.
        const CArray<CHIDInfoUpdateHandler*, 8> handlers = hid.updateHandlers;
        for (CHIDInfoUpdateHandler* handler : handlers)
            handler->onHIDInfoUpdate();
    }
    CPlatformUI::instance().warpPointer(CUIPoint{x, y});
    return nullptr;
}

CError* CWindowRenderer::onWrapAroundMouseCursor()
{
    CWindowSharedData* shared = sharedData_.resolve();
    if (shared == nullptr)
        return nullptr;
    const CHIDInfo& hid = shared->getHIDInfo();
    const CUIPoint pointer{hid.pointerX, hid.pointerY};
    CUIRect vis;
    if (!getMonitorRect(pointer, vis))
        return nullptr;
    const double x = wrapAxis(pointer.x, vis.x, vis.width);
    const double y = wrapAxis(pointer.y, vis.y, vis.height);
    if (x == pointer.x && y == pointer.y)
        return nullptr;
    if (!canWarpPointer())
        return nullptr;
    CAttrMap args;
    args.get("x").setDouble(x);
    args.get("y").setDouble(y);
    args.get("is-skip-update").setInt(1);
    args.get("is-wrap-around").setInt(1);
    if (CError* err = runEvent(CString("move-mouse-cursor"), args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onAutoClickTimer()
{
    CWindowSharedData* shared = sharedData_.resolve();
    if (shared == nullptr || rootView_ == nullptr)
        return nullptr;
    const double now = shared->getCurrentTime();
    const double period = rootView_->getAttrDouble(CString("auto-click-timeout"));
    if (autoClickTime_ < 1.0) {
        autoClickTime_ = now + period;
        return nullptr;
    }
    if (now < autoClickTime_)
        return nullptr;
    autoClickTime_ = now + period;

    CView* view = shared->findViewAtPoint(this, false, false);
    while (view != nullptr && view->isClickThrough())
        view = view->getParentView();
    if (view == nullptr || !takesAutoClick(view) || view->isDisabledInTree() || view->getWindow() != this ||
        isBlocked())
        return nullptr;
    const CUIPoint at = toViewPixels(view, CUIPoint{shared->getHIDInfo().pointerX, shared->getHIDInfo().pointerY});
    CAttrMap args;
    args.get("x").setDouble(at.x);
    args.get("y").setDouble(at.y);
    if (CError* err = view->runEvent(CString("auto-click"), args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::onResetAutoClick()
{
    CWindowSharedData* shared = sharedData_.resolve();
    if (shared == nullptr || rootView_ == nullptr)
        return nullptr;
    autoClickTime_ = shared->getCurrentTime() + rootView_->getAttrDouble(CString("auto-click-timeout"));
    return nullptr;
}

CError* CWindowRenderer::onDropFiles(CAttrMap& args)
{
    CWindowSharedData* shared = sharedData_.resolve();
    if (shared == nullptr)
        return nullptr;
    shared->getHIDInfo().readFromEvent(args, true);
    if (CError* err = updateActualPos(true))
        return CError::add(err, ZEL_HERE, getFullName());
    CView* view = shared->findViewAtPoint(this, false, false);
    while (view != nullptr && !view->getAttrBool(CString("is-drop-files-enabled")))
        view = view->getParentView();
    if (view == nullptr)
        return nullptr;
    if (CError* err = view->runEvent(CString("drop-files"), args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

bool CWindowRenderer::onHostMouseWheel(bool wheelDown)
{
    CWindowSharedData* shared = sharedData_.resolve();
    if (shared == nullptr)
        return true;
    CHIDInfo& hid = shared->getHIDInfo();
    hid.readFromSystem(false, false);
    CAttrMap args;
    args.get("delta").setInt(wheelDown ? -1 : 1);
    args.get("x").setDouble(hid.pointerX);
    args.get("y").setDouble(hid.pointerY);
    args.get("is-button-l").setInt(hid.isButtonL ? 1 : 0);
    args.get("is-button-r").setInt(hid.isButtonR ? 1 : 0);
    args.get("is-alt").setInt(hid.isAlt ? 1 : 0);
    args.get("is-ctrl").setInt(hid.isCtrl ? 1 : 0);
    args.get("is-shift").setInt(hid.isShift ? 1 : 0);
    CError::logAndRelease(runEvent(CString("mouse-wheel"), args));
    return true;
}

// --- queries

CUIPoint CWindowRenderer::getWindowPosition()
{
    CError::logAndRelease(updateActualPos(true));
    return CUIPoint{actualPosX_, actualPosY_};
}

CUIRect CWindowRenderer::getWindowRect()
{
    const CUIPoint at = getWindowPosition();
    const CUISize size = getPointSize();
    return CUIRect{at.x, at.y, size.width, size.height};
}

CObject* CWindowRenderer::findOriginalOpenerView(CObject* object)
{
    CObject* reached = object;
    for (int32_t depth = 0; reached != nullptr && depth < kMaxOpenerDepth; ++depth) {
        auto* view = dynamic_cast<CView*>(reached->getParent());
        CView* root = view != nullptr ? view->getRootView() : nullptr;
        auto* opener = root != nullptr ? dynamic_cast<CView*>(root->getParent()) : nullptr;
        CWindowRenderer* window = opener != nullptr ? opener->getWindow() : nullptr;
        if (window == nullptr)
            break;
        reached = window;
    }
    return reached;
}

CUIPoint CWindowRenderer::toViewPixels(const CView* view, const CUIPoint& screen) const
{
    const double ratio = getPixelRatio();
    const CViewRect& placed = view->getPlacedRect();
    return CUIPoint{(screen.x - actualPosX_) * ratio - placed.x, (screen.y - actualPosY_) * ratio - placed.y};
}

} // namespace zel
