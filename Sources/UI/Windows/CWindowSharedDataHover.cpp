// CWindowSharedData: the hover chain and the counted cursor hiding.

#include "Core/CLog.h"
#include "Platform/CPlatformUI.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowSharedData.h"

namespace zel {

namespace {

using CViewList = CArray<CView*, 16>;

// Runs the event on each view in order; the first error ends the run.
CError* runOnEach(const CViewList& views, const char* event)
{
    const CString name(event);
    for (CView* view : views)
        if (CError* err = view->runEvent(name))
            return err;
    return nullptr;
}

} // namespace

CError* CWindowSharedData::updateTopHover(CView* view)
{
    // Called from a handler of the running update: it runs afterwards.
    if (hoverUpdateRunning_) {
        hoverUpdateRequested_ = 1;
        pendingHoverView_ = view != nullptr ? view->getFullName() : CString();
        return nullptr;
    }
    if (view == nullptr && hoverChain_.isEmpty())
        return nullptr;
    if (view != nullptr && !hoverChain_.isEmpty() && viewOrNull(hoverChain_[0]) == view)
        return nullptr;
    CView* oldTop = hoverChain_.isEmpty() ? nullptr : viewOrNull(hoverChain_[0]);
    // The new chain; what stays in the old one afterwards has been left.
    CStringArray chain;
    CViewList entered;
    for (CView* v = view; v != nullptr; v = v->getParentView()) {
        chain.add(v->getFullName());
        if (hoverChain_.remove(v->getFullName()))
            continue; // still hovered
        if (!v->isDisabledInTree())
            entered.add(v);
    }
    CViewList exited;
    for (const CString& name : hoverChain_) {
        CView* v = viewOrNull(name);
        if (v == nullptr)
            continue;
        const int32_t again = entered.indexOf(v);
        if (again >= 0)
            entered.removeAt(again);
        else
            exited.add(v);
    }
    hoverChain_ = std::move(chain);
    // The flag is cleared on every way out: an update stopped by an error
    // must not leave every later one merely recorded as pending.
    hoverUpdateRunning_ = 1;
    CError* err = sendHoverEvents(view, oldTop, exited, entered);
    hoverUpdateRunning_ = 0;
    if (err != nullptr)
        return CError::add(err, ZEL_HERE, getFullName());
    if (!hoverUpdateRequested_)
        return nullptr;
    hoverUpdateRequested_ = 0;
    if (CError* pending = updateTopHover(viewOrNull(pendingHoverView_)))
        return CError::add(pending, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowSharedData::sendHoverEvents(CView* top, CView* oldTop, const CArray<CView*, 16>& exited,
                                           const CArray<CView*, 16>& entered)
{
    if (CError* err = runOnEach(exited, "mouse-exit"))
        return err;
    if (CError* err = runOnEach(entered, "mouse-enter"))
        return err;
    // Every ancestor of the new top, at every change of the top.
    const CString topExit("mouse-top-exit");
    for (const CString& name : hoverChain_) {
        CObject* v = findObject(name);
        if (v != nullptr && v != top)
            if (CError* err = v->runEvent(topExit))
                return err;
    }
    if (oldTop == top)
        return nullptr;
    if (oldTop != nullptr)
        if (CError* err = oldTop->runEvent(CString("mouse-exit-top")))
            return err;
    if (top != nullptr)
        if (CError* err = top->runEvent(CString("mouse-enter-top")))
            return err;
    return nullptr;
}

void CWindowSharedData::logCursorFault(const char* text) const
{
    const CString& name = getFullName();
    if (name.isEmpty())
        logMessage(text);
    else
        logFormat("%s // %s", text, name.narrowCopy().c_str());
}

void CWindowSharedData::showCursor(bool show)
{
    CHIDInfo& hid = hidInfo_;
    if (!show) {
        ++hid.cursorHideCount;
    } else {
        if (hid.cursorHideCount <= 0)
            logCursorFault("ERROR: Number of cursor hide/show calls mismatch");
        --hid.cursorHideCount;
    }
    if (hid.cursorHideCount > 0 && !hid.isCursorHidden) {
        hid.isCursorHidden = true;
        CPlatformUI::instance().hideCursor();
    } else if (hid.cursorHideCount == 0 && hid.isCursorHidden) {
        hid.isCursorHidden = false;
        CPlatformUI::instance().showCursor();
    }
}

void CWindowSharedData::showCursorForced()
{
    CHIDInfo& hid = hidInfo_;
    if (hid.cursorHideCount <= 0)
        return;
    logCursorFault("Cursor is hidden in showCursorForced()");
    CPlatformUI::instance().showCursor();
    hid.cursorHideCount = 0;
    hid.isCursorHidden = false;
}

} // namespace zel
