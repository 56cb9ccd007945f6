// CView: the window services of a view (pointer, cursor, window commands,
// the window closer's answer) and the hover refresh.

#include "Core/CAttrValue.h"
#include "UI/Views/CHIDInfo.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

namespace zel {

namespace {

// A point this close outside a rectangle still counts as inside.
constexpr double kInsideSlack = 0.01;
constexpr char kScrollerBarPath[] = ".scroller-v.bar";

// The result is always above zero, as a missing area, missing scales or a factor that is not
// positive gives 1.0. moveMouseCursorAbs relies on this when it divides by it.
double backingFactorOf(const CView* view)
{
    const CViewArea* area = view->getArea();
    const CLayoutScales* scales = area != nullptr ? area->getScales() : nullptr;
    return scales != nullptr && scales->backingFactor > 0.0 ? scales->backingFactor : 1.0;
}

// The window when its native window is open.
CWindowRenderer* openWindowOf(const CView* view)
{
    CWindowRenderer* window = view->getWindow();
    return window != nullptr && window->isOpen() ? window : nullptr;
}

// Errors of the cursor-moving window events go to the log.
void logAndDrop(CError* err)
{
    if (err != nullptr)
        CError::logAndRelease(err);
}

} // namespace

CWindowRenderer* CView::getWindow() const
{
    return CWindowRenderer::findWindowOf(this);
}

CHIDInfo* CView::getHIDInfo() const
{
    return windowSharedData_ != nullptr ? &windowSharedData_->getHIDInfo() : nullptr;
}

void CView::setMouseCursorHidden(bool hidden)
{
    if (windowSharedData_ != nullptr)
        windowSharedData_->showCursor(!hidden);
}

double CView::getPointerMotionFactor() const
{
    CWindowRenderer* window = openWindowOf(this);
    return window != nullptr ? window->getPointerMotionFactor() : 1.0;
}

CViewPoint CView::getWindowOrigin() const
{
    CWindowRenderer* window = openWindowOf(this);
    if (window == nullptr)
        return CViewPoint{};
    // Refreshes the stored position before it is read. A failure is logged and the position the
    // window holds is returned all the same.
    logAndDrop(window->updateActualPos(true));
    return CViewPoint{window->getActualPosX(), window->getActualPosY()};
}

// The result has two meanings: without `relative` it is the window's own answer on whether the
// pointer is inside, with it a test against this view's clip or frame rectangle. `point` is
// written in either case, as (-1, -1) when there is no open window or no pointer data.
bool CView::getMousePos(CViewPoint& point, bool useClipRect, bool relative) const
{
    CWindowRenderer* window = openWindowOf(this);
    const CHIDInfo* hid = getHIDInfo();
    if (window == nullptr || hid == nullptr) {
        point = CViewPoint{-1.0, -1.0};
        return false;
    }
    const CViewPoint origin = getWindowOrigin();
    const double factor = backingFactorOf(this);
    // Pointer and origin share one unit, and the factor scales their difference to the view's
    // pixels: pointer 150, origin 100 and factor 2 give 100. With a rectangle at x = 40 the
    // relative value is then 60.
    point = CViewPoint{(hid->pointerX - origin.x) * factor, (hid->pointerY - origin.y) * factor};
    if (!relative)
        return window->isPointerInside();
    static const CViewRect kNone;
    const CViewRect& r = getArea() == nullptr ? kNone
        : useClipRect                         ? getArea()->getClipRect()
                                              : getArea()->getFrameRect();
    point.x -= r.x;
    point.y -= r.y;
    // The slack applies on both sides: for a width of 60, an x of 60 is still inside and 60.01 is
    // not.
    return -kInsideSlack < point.x && -kInsideSlack < point.y && point.x < r.width + kInsideSlack &&
        point.y < r.height + kInsideSlack;
}

// Takes a point relative to the view's placed rectangle and shifts it to window pixels for
// moveMouseCursorAbs.
void CView::moveMouseCursor(const CViewPoint& point)
{
    const CViewRect& frame = getPlacedRect();
    moveMouseCursorAbs(CViewPoint{point.x + frame.x, point.y + frame.y});
}

void CView::moveMouseCursorAbs(const CViewPoint& point)
{
    CWindowRenderer* window = getWindow();
    if (window == nullptr)
        return;
    // Has to run before "actual-x" and "actual-y" are read below. An error here does not stop the
    // move, which then uses the attributes as they stand.
    logAndDrop(window->runEvent(CString("update-window-origin")));
    const double inverse = 1.0 / backingFactorOf(this);
    CAttrMap args;
    // Reverses the scaling of getMousePos: with factor 2 and "actual-x" 100, a point at 100 gives
    // 150.
    args.get("x").setDouble(window->getAttrDouble(CString("actual-x")) + point.x * inverse);
    args.get("y").setDouble(window->getAttrDouble(CString("actual-y")) + point.y * inverse);
    logAndDrop(window->runEvent(CString("move-mouse-cursor"), args));
}

CError* CView::forwardMouseWheel(CAttrMap& args)
{
    auto* bar = dynamic_cast<CView*>(findObject(CString(kScrollerBarPath)));
    // Also taken when the object found is not a view; the wheel event then ends without an error.
    if (bar == nullptr)
        return nullptr;
    if (CError* err = bar->runEvent(CString("mouse-wheel"), args))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Searches from this view upwards and stops at the first scrollable one. That view ends the search
// even if it has no scroller bar, so an outer scrollable view does not get the event instead.
CError* CView::onMouseWheel(CAttrMap& args)
{
    for (CView* view = this; view != nullptr; view = view->getParentView()) {
        if (!view->isScrollable())
            continue;
        if (CError* err = view->forwardMouseWheel(args))
            return CError::add(err, ZEL_HERE, getFullName());
        return nullptr;
    }
    return nullptr;
}

CError* CView::answerWindowCloser(CAttrMap& args, bool confirm)
{
    CAttrValue* idValue = args.findValue("queue-id");
    const int32_t id = idValue != nullptr ? idValue->getInt(0) : 0;
    CAttrValue* closerValue = args.findValue("window-closer");
    const CString closerPath = closerValue != nullptr ? closerValue->getString() : CString::empty();
    CObject* closer = nullptr;
    if (CError* err = findObjectChecked(closer, closerPath))
        return CError::add(err, ZEL_HERE, getFullName());
    // The answer repeats the request's "queue-id" (0 when it had none) and names this view by its
    // full name, so the closer receives both with the event.
    CAttrMap answer;
    answer.get("queue-id").setInt(id);
    answer.get("window").setText(getFullName());
    if (CError* err = closer->runEvent(CString(confirm ? "confirm-close-window" : "deny-close-window"), answer))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CView::updateWindowBounds()
{
    // Views other than the root do nothing and report success.
    return isRootView() ? runOnWindow("update-window-bounds") : nullptr;
}

// A view without a window reports success, so the window commands built on this can be run at any
// time; errors of the event itself are passed on.
CError* CView::runOnWindow(const char* event)
{
    CWindowRenderer* window = getWindow();
    if (window == nullptr)
        return nullptr;
    if (CError* err = window->runEvent(CString(event)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CView::attrHint(CAttrValue& value)
{
    hint_ = value.getString();
    return nullptr;
}

CError* CView::refreshHover()
{
    // The layout comes first because the search for the view under the pointer depends on
    // up-to-date positions.
    if (CError* err = updateLayout())
        return CError::add(err, ZEL_HERE, getFullName());
    // Goes on only if this view is the one found at the pointer; another view's hover is left
    // alone.
    if (windowSharedData_ == nullptr || windowSharedData_->findViewAtPoint(getWindow(), false, false) != this)
        return nullptr;
    if (CError* err = windowSharedData_->updateTopHover(this))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// --- window command events

CError* CView::onCloseWindow()
{
    return runOnWindow("close-window");
}

CError* CView::onMinimizeWindow()
{
    return runOnWindow("minimize-window");
}

CError* CView::onPreCloseWindow(CAttrMap& args)
{
    if (CError* err = answerWindowCloser(args, true))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
