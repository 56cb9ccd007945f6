// The window shared data's modal loop and modal window, the forwarding of
// open and close requests, and the hit test of the pointer.

#include "Platform/CMainLoop.h"
#include "Platform/CPlatformUI.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

#include <chrono>
#include <thread>

namespace zel {

namespace {

// Runs one main-loop dispatch with the modal-dispatch flag set.
void dispatchOnce(CMainLoop& loop, uint8_t& flag)
{
    // The flag stays set for the whole dispatch, so a handler that calls runModalLoop again gets
    // its answer at once instead of starting a second dispatch inside the first.
    flag = 1;
    loop.dispatch();
    flag = 0;
}

// A due time equal to the present moment counts as work.
bool hasWorkNow(const CMainLoop& loop)
{
    return loop.nextDueNs() <= loop.nowNs();
}

} // namespace

// Hands over up to `count` dispatches, then tells whether a window is still open. A `count` of 0
// or less only asks the question. With `wait` and a count of 3, one dispatch follows the sleep and
// up to two more follow while work is due.
bool CWindowSharedData::runModalLoop(bool wait, int32_t count)
{
    if (modalDispatch_)
        return true; // entered from a dispatch it handed over
    if (count > 0) {
        CMainLoop& loop = CMainLoop::instance();
        int32_t handed = 0;
        if (wait) {
            // Tested before the sleep, as a wait for kNever would have no event to end it.
            const uint64_t due = loop.nextDueNs();
            if (due == CMainLoop::kNever)
                return false; // nothing will ever come
            // The times are unsigned, so the difference is taken only when `due` lies ahead;
            // otherwise it would wrap to a huge sleep.
            const uint64_t now = loop.nowNs();
            if (due > now)
                std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
            dispatchOnce(loop, modalDispatch_);
            handed = 1;
        }
        // The due time is read afresh before each dispatch, so work that a handler makes due is
        // still taken in this call, within `count`.
        for (; handed < count && hasWorkNow(loop); ++handed)
            dispatchOnce(loop, modalDispatch_);
    }
    // Looked at after the dispatches, so a window their handlers closed no longer counts. Names
    // that give no window are passed over.
    for (const CString& name : windowList_) {
        CWindowRenderer* window = windowOrNull(name);
        if (window != nullptr && !window->isClosing())
            return true;
    }
    return false;
}

// Walks from the end of the list, so the modal window registered last wins. A closing window is
// returned too; callers that mind must test for it, as bringModalWindowForward does.
CWindowRenderer* CWindowSharedData::getModalWindow() const
{
    for (int32_t i = windowList_.count() - 1; i >= 0; --i) {
        CWindowRenderer* window = windowOrNull(windowList_[i]);
        if (window != nullptr && window->isModalWindow())
            return window;
    }
    return nullptr;
}

void CWindowSharedData::bringModalWindowForward() const
{
    const CWindowRenderer* modal = getModalWindow();
    if (modal != nullptr && !modal->isClosing() && modal->getNativeWindow() != kNoView)
        CPlatformUI::instance().activate(modal->getNativeWindow());
}

// Null means either that the opener reported no error or that there is no opener; the caller
// cannot tell the two apart from the result.
CError* CWindowSharedData::openWindow(const CString& parent, const CString& tag, const CString& name, CAttrMap& args,
                                      const CString& waitFor, bool showError)
{
    CWindowOpener* opener = opener_.get();
    if (opener == nullptr)
        return nullptr; // logged by the target
    if (CError* err = opener->openWindow(parent, tag, name, args, waitFor, showError))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Closes the window together with the listed windows whose root views lie below its own, all in
// one request.
CError* CWindowSharedData::closeWindow(CWindowRenderer* window)
{
    CView* root = window->getRootView();
    CWindowCloser* closer = closer_.get();
    if (closer == nullptr || root == nullptr)
        return nullptr; // logged by the target
    // Resolve everything before a request is opened.
    const int32_t count = windowList_.count();
    // The two arrays run in parallel: modal[i] belongs to closing[i], so both are added to in the
    // same step.
    CArray<CView*, 8> closing; // root views, latest registered first
    CArray<uint8_t, 8> modal;
    for (int32_t i = count - 1; i >= 0; --i) {
        CWindowRenderer* entry = nullptr;
        // A window that fails to resolve ends the call while no request exists yet, so none is
        // left half filled.
        if (CError* err = resolveWindow(i, entry))
            return CError::add(err, ZEL_HERE, getFullName());
        CView* entryRoot = entry->getRootView();
        if (entryRoot == nullptr || (entryRoot != root && !entryRoot->isBelow(root->getFullName())))
            continue;
        closing.add(entryRoot);
        modal.add(entryRoot->getAttrBool(CString("is-modal-window")) ? 1 : 0);
    }
    const int32_t id = closer->newRequest(window->getFullName());
    // Modal windows go in first, each group keeping latest-first order. If A, B, C, D are
    // registered in that order and B and D are modal, the request gets D, B, C, A.
    for (uint8_t pass : {uint8_t(1), uint8_t(0)}) {
        for (int32_t i = 0; i < closing.count(); ++i) {
            if (modal[i] == pass)
                closer->addWindow(id, closing[i]->getFullName());
        }
    }
    // Started only once the request holds its full set of windows.
    if (CError* err = closer->startClose(id))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Gives the sector map under the pointer and the pointer's place in it. The popup goes first when
// the pointer is inside its rectangle; otherwise `window` is used unless it is null or blocked.
// `x` and `y` are written only when a map is returned.
const CSectorMap* CWindowSharedData::locatePointer(CWindowRenderer* window, double& x, double& y) const
{
    const double px = hidInfo_.pointerX;
    const double py = hidInfo_.pointerY;
    CWindowRenderer* target = getPopupWindow();
    CUIRect rect;
    if (target != nullptr) {
        rect = target->getScreenRect();
        if (!rect.contains(CUIPoint{px, py}))
            target = nullptr;
    }
    if (target == nullptr) {
        if (window == nullptr || window->isBlocked())
            return nullptr;
        target = window;
        rect = target->getScreenRect();
    }
    CView* root = target->getRootView();
    const CSectorMap* map = target->getSectorMap();
    if (root == nullptr || map == nullptr || root->getArea() == nullptr)
        return nullptr;
    // Border values are divided by the ratio to match the screen rectangle, and the result is
    // multiplied back. With a ratio of 2, a rectangle at x 100 and a left border of 4, the pointer
    // must be beyond 102; at 130 it gives x = 60.
    const double f = target->getPixelRatio();
    const CViewArea* area = root->getArea();
    const double left = area->value(CViewArea::Var::innerBorderLeft) / f;
    const double top = area->value(CViewArea::Var::innerBorderTop) / f;
    const double right = area->value(CViewArea::Var::innerBorderRight) / f;
    const double bottom = area->value(CViewArea::Var::innerBorderBottom) / f;
    // Strict on all four sides: the border lines themselves hit nothing.
    if (!(rect.x + left < px && px < rect.x + rect.width - right && rect.y + top < py &&
          py < rect.y + rect.height - bottom))
        return nullptr;
    x = (px - rect.x) * f;
    y = (py - rect.y) * f;
    return map;
}

CView* CWindowSharedData::findViewAtPoint(CWindowRenderer* window, bool hintMode, bool skipClickThrough)
{
    double x = 0.0, y = 0.0;
    const CSectorMap* map = locatePointer(window, x, y);
    return map != nullptr ? map->findViewAt(hintMode, skipClickThrough, x, y) : nullptr;
}

void CWindowSharedData::findViewsAtPoint(CWindowRenderer* window, bool skipClickThrough, CView*& view,
                                         CView*& hintView)
{
    double x = 0.0, y = 0.0;
    // Cleared first, so a pointer that hits no map leaves both null.
    view = nullptr;
    hintView = nullptr;
    if (const CSectorMap* map = locatePointer(window, x, y))
        map->findViewAndHintAt(skipClickThrough, x, y, view, hintView);
}

} // namespace zel
