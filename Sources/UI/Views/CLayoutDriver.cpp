/*
 * Settles a view tree's layout by working through the engine's three pending lists: structure,
 * area updates, then measuring. Each step takes its whole list from the engine and marks the areas
 * in it, so work queued meanwhile lands on a fresh engine list. Such new work is picked up by a
 * nested processLayoutLists call, whose depth is counted in the engine's state and limited. An
 * area update computes the frame and clip rectangles, cuts the clip by the ancestors, and reports
 * to the area's handler when something changed.
 */
#include "UI/Views/CLayoutDriver.h"

#include "Core/CLog.h"
#include "Graphics/RoundHalfAway.h"
#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewAreaUpdateHandler.h"

#include <cmath>

namespace zel {

namespace {

using Var = CViewArea::Var;
using PendingList = CLayoutEngine::PendingList;

// The mark an area carries while it waits in a list the driver has taken.
struct Mark {
    // The accessor pointers let takeAndMark and requeueRest serve all three kinds. The marks are
    // separate, so one area can wait in a taken list of each kind at once.
    PendingList kind;
    CAreaList* (CViewArea::*get)() const;
    void (CViewArea::*set)(CAreaList*);
};
const Mark kStructureMark = {PendingList::Structure, &CViewArea::getStructureMark, &CViewArea::setStructureMark};
const Mark kUpdateMark = {PendingList::AreaUpdate, &CViewArea::getUpdateMark, &CViewArea::setUpdateMark};
const Mark kMeasureMark = {PendingList::Measure, &CViewArea::getMeasureMark, &CViewArea::setMeasureMark};

bool hasAreas(const CAreaList* list)
{
    return list != nullptr && !list->isEmpty();
}

void removeFirst(CAreaList& list, CViewArea* area)
{
    const int32_t at = list.indexOf(area);
    if (at >= 0)
        list.removeAt(at);
}

// An area is in a list at most once; the driver looks for it from the end,
// where it works.
void removeFromEnd(CAreaList& list, CViewArea* area)
{
    for (int32_t i = list.count() - 1; i >= 0; --i)
        if (list[i] == area) {
            list.removeAt(i);
            return;
        }
}

void reverse(CAreaList& list)
{
    for (int32_t i = 0, j = list.count() - 1; i < j; ++i, --j) {
        CViewArea* a = list[i];
        list[i] = list[j];
        list[j] = a;
    }
}

// Takes the engine's list of a kind and marks its areas. An area still
// marked by a list an outer run took leaves that list: it is in one taken
// list at a time, so its destruction always finds it.
CAreaList* takeAndMark(CLayoutEngine& engine, const Mark& mark)
{
    // The engine must have a list of this kind; each caller tests that with hasAreas first.
    CAreaList* list = engine.takeList(mark.kind);
    for (CViewArea* area : *list) {
        if (CAreaList* outer = (area->*mark.get)())
            removeFirst(*outer, area);
        (area->*mark.set)(list);
    }
    return list;
}

// After an error: the areas not yet done go back on the engine's list, in
// their order.
void requeueRest(CLayoutEngine& engine, const Mark& mark, CAreaList* list)
{
    // Clearing each mark before the list is released keeps areas from pointing at a list that is
    // gone. The area that failed is already off the list, so it is not queued again.
    for (CViewArea* area : *list) {
        (area->*mark.set)(nullptr);
        engine.queue(mark.kind, area);
    }
    CLayoutEngine::releaseList(list);
}

bool sameRect(const CViewRect& a, const CViewRect& b)
{
    return !CLayoutEngine::isChange(a.x, b.x) && !CLayoutEngine::isChange(a.y, b.y) &&
        !CLayoutEngine::isChange(a.width, b.width) && !CLayoutEngine::isChange(a.height, b.height);
}

void grow(CViewRect& r, double left, double top, double right, double bottom)
{
    // A rectangle that counts as empty stays so: the spread must not bring an invisible area back.
    // Otherwise, a spread of 2 on each side turns (10, 10, 100, 20) into (8, 8, 104, 24).
    if (r.width < CViewRect::kEmptyBelow || r.height < CViewRect::kEmptyBelow)
        return;
    r.x -= left;
    r.y -= top;
    r.width += left + right;
    r.height += top + bottom;
}

} // namespace

// The area serves to reach the engine: the run covers whatever is queued there, not just this
// area.
CError* CLayoutDriver::updateLayoutNow(CViewArea* area)
{
    if (CError* error = processLayoutLists(area))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CLayoutDriver::processLayoutLists(CViewArea* start)
{
    CLayoutEngine::DriverState& state = start->getEngine()->driverState();
    // At the limit the run returns without an error and leaves the remaining work on the engine's
    // lists. The flag keeps the message to one per outermost run, as it is reset when the depth is
    // back at 0.
    if (state.depth >= kMaxNestedRuns) {
        if (!state.unsettledLogged)
            logMessage("Layout did not settle");
        state.unsettledLogged = true;
        return nullptr;
    }
    ++state.depth;
    CError* error = runLists(start);
    if (--state.depth == 0)
        state.unsettledLogged = false;
    return error;
}

// Structure comes first so that the rectangles are computed from finished child layouts; handlers
// then measure after the area updates.
CError* CLayoutDriver::runLists(CViewArea* start)
{
    if (CError* error = runStructure(start))
        return error;
    bool done = false;
    if (CError* error = runAreaUpdates(start, done))
        return error;
    if (done) // a nested run took over, the measure step with it
        return nullptr;
    return runMeasure(start);
}

CError* CLayoutDriver::runStructure(CViewArea* start)
{
    CLayoutEngine& engine = *start->getEngine();
    if (!hasAreas(engine.list(PendingList::Structure)))
        return nullptr;
    CAreaList* list = takeAndMark(engine, kStructureMark);
    while (!list->isEmpty()) {
        // Worked newest first, unlike the area updates. The area leaves the list and loses its
        // mark before it is laid out, so a mark never refers to an entry already taken.
        CViewArea* area = (*list)[list->count() - 1];
        list->removeAt(list->count() - 1);
        area->setStructureMark(nullptr);
        layoutArea(area);
    }
    CLayoutEngine::releaseList(list);
    return nullptr;
}

CError* CLayoutDriver::runAreaUpdates(CViewArea* start, bool& done)
{
    CLayoutEngine& engine = *start->getEngine();
    if (!hasAreas(engine.list(PendingList::AreaUpdate)))
        return nullptr;
    // First queued, first done: the list is turned round and worked from its
    // end, so that taking an area off moves nothing.
    CAreaList* list = takeAndMark(engine, kUpdateMark);
    // Areas queued as A, B, C become C, B, A, and A is taken from the end first. If A fails, the
    // remaining C, B is turned back to B, C before it is queued again.
    reverse(*list);
    while (!list->isEmpty()) {
        CViewArea* area = (*list)[list->count() - 1];
        // This can also take waiting ancestors off the same list, so the loop reads the count and
        // the last entry afresh each time.
        CError* error = updateArea(start, area);
        // updateArea takes the area off through its mark; make sure it is off
        // even when a nested run has taken the mark over.
        if (!list->isEmpty() && (*list)[list->count() - 1] == area)
            list->removeAt(list->count() - 1);
        if (error != nullptr) {
            reverse(*list);
            requeueRest(engine, kUpdateMark, list);
            return CError::add(error, ZEL_HERE);
        }
    }
    CError* error = nullptr;
    // Handlers may have queued further updates. The nested run starts again at the structure step
    // and includes measuring, so done tells runLists to skip its own measure step, even if the
    // nested run stopped at the depth limit.
    if (hasAreas(engine.list(PendingList::AreaUpdate))) {
        error = processLayoutLists(start);
        done = true;
    }
    CLayoutEngine::releaseList(list);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

CError* CLayoutDriver::runMeasure(CViewArea* start)
{
    CLayoutEngine& engine = *start->getEngine();
    if (!hasAreas(engine.list(PendingList::Measure)))
        return nullptr;
    CAreaList* list = takeAndMark(engine, kMeasureMark);
    while (!list->isEmpty()) {
        CViewArea* area = (*list)[list->count() - 1];
        list->removeAt(list->count() - 1);
        area->setMeasureMark(nullptr);
        CViewAreaUpdateHandler* handler = area->getHandler();
        if (CError* error = handler != nullptr ? handler->measureContent() : nullptr) {
            // No reversal is needed here: this list was never turned round, so what remains is
            // still in queue order.
            requeueRest(engine, kMeasureMark, list);
            return CError::add(error, ZEL_HERE);
        }
    }
    // Measuring can change sizes and queue new work, so all three steps run again. The recursion
    // ends when the lists are empty, since each step then returns at once, or at the depth limit.
    CError* error = processLayoutLists(start);
    CLayoutEngine::releaseList(list);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

// The order matters. Docked and inline children are laid out against the content box built with
// Included, overlays against the one built with Excluded, so the box is rebuilt between them and
// overlays come last. Placements are reset before any child is placed.
void CLayoutDriver::layoutArea(CViewArea* area)
{
    area->buildInlineRows();
    if (area->isCompactWidthAuto())
        area->buildCompactWidth();
    if (area->isCompactHeightAuto())
        area->buildCompactHeight();
    area->updateFlowChildCount();
    area->buildContentBox(CViewArea::InnerBorders::Included);
    area->resetChildPlacements();
    area->layoutDockedChildren();
    area->layoutInlineChildren();
    area->buildContentBox(CViewArea::InnerBorders::Excluded);
    area->layoutOverlayChildren();
}

// Frame: the area's rectangle, for a scrollable area the whole scrolled
// content; clip: the visible rectangle. Both grown by the spread in whole
// pixels.
void CLayoutDriver::computeRects(CViewArea* area, CViewRect& frame, CViewRect& clip)
{
    frame = {area->value(Var::x), area->value(Var::y), area->value(Var::width), area->value(Var::height)};
    clip = frame;
    if (area->isScrollable()) {
        const double visibleWidth = frame.width - area->value(Var::scrollerWidth);
        const double visibleHeight = frame.height - area->value(Var::scrollerHeight);
        // The ratio is the visible share of the content and must not be 0. With width 110, a
        // scroller of 10 and a ratio of 0.25, 100 is visible of 400; an offset of 0.5 then puts
        // the frame 200 to the left of the area.
        const double contentWidth = visibleWidth / area->value(Var::scrollRatioX);
        const double contentHeight = visibleHeight / area->value(Var::scrollRatioY);
        clip = {frame.x, frame.y, visibleWidth, visibleHeight};
        frame = {frame.x - area->value(Var::scrollOffsetX) * contentWidth,
                 frame.y - area->value(Var::scrollOffsetY) * contentHeight, contentWidth, contentHeight};
    }
    const double left = roundHalfAwayWide(area->getSpreadLeft());
    const double top = roundHalfAwayWide(area->getSpreadTop());
    const double right = roundHalfAwayWide(area->getSpreadRight());
    const double bottom = roundHalfAwayWide(area->getSpreadBottom());
    // The spread is added before updateArea cuts the clip by the ancestors, so the grown margin is
    // cut as well.
    grow(clip, left, top, right, bottom);
    grow(frame, left, top, right, bottom);
}

CError* CLayoutDriver::updateArea(CViewArea* start, CViewArea* area)
{
    (void)start; // the tree's scale and root are those of `area`
    // Taken off before any other work: a descendant updated from here finds no mark on this area
    // and does not update it a second time.
    if (CAreaList* mark = area->getUpdateMark()) {
        removeFromEnd(*mark, area);
        area->setUpdateMark(nullptr);
    }
    CViewAreaUpdateHandler* handler = area->getHandler();
    if (!area->getEffectiveVisibility()) {
        // The emptied frame makes the comparison below differ once the area is visible again with
        // a real size, so its handler hears of it.
        area->setFrameRect({});
        if (CError* error = handler != nullptr ? handler->handleViewAreaUpdate({}, {}) : nullptr)
            return CError::add(error, ZEL_HERE);
        return nullptr;
    }
    CViewRect frame, clip;
    // Walking up may update a waiting ancestor, whose handler can change this area's values. The
    // rectangles are then computed once more; the limit of two keeps this from going on forever.
    for (int32_t computation = 0; computation < 2; ++computation) {
        computeRects(area, frame, clip);
        bool updated = false;
        CError* error = nullptr;
        // -1 cuts by scrollable ancestors, -2 by the root's clip alone. Other values go to
        // clipToAncestors as the number of nearest ancestors to skip: 0 cuts by the parent and up,
        // 1 starts at the grandparent.
        const int32_t level = area->getUnclipLevel();
        if (level == -1) {
            error = clipToScrollAncestors(area, clip, updated);
        } else if (level == -2) {
            if (!clip.isEmpty())
                intersect(clip, area->getRoot()->getClipRect());
        } else {
            error = clipToAncestors(area, clip, level, updated);
        }
        if (error != nullptr)
            return CError::add(error, ZEL_HERE);
        if (!updated)
            break;
    }
    // Taken in a statement of its own, so that it happens even when a rectangle differs and the
    // comparison stops early.
    const bool contentChanged = area->takeCompactChange();
    if (sameRect(clip, area->getClipRect()) && sameRect(frame, area->getFrameRect()) && !area->isForceReport() &&
        !contentChanged)
        return nullptr;
    // Stored before the handler runs, so that code called from it sees the new rectangles, and a
    // report forced during the call is not wiped afterwards.
    area->setClipRect(clip);
    area->setFrameRect(frame);
    area->setForceReport(false);
    if (CError* error = handler != nullptr ? handler->handleViewAreaUpdate(frame, clip) : nullptr)
        return CError::add(error, ZEL_HERE);
    area->getEngine()->queueRepaint(area);
    return nullptr;
}

// Rectangles that merely touch count as disjoint: the result gets size 0 and keeps its old
// position. (0, 0, 100, 40) cut by (60, 10, 100, 100) gives (60, 10, 40, 30).
void CLayoutDriver::intersect(CViewRect& r, const CViewRect& q)
{
    const double nx = std::fmax(r.x, q.x);
    const double ny = std::fmax(r.y, q.y);
    const double nw = std::fmin(r.x + r.width, q.x + q.width) - nx;
    if (nw <= 0) {
        r.width = r.height = 0;
        return;
    }
    const double nh = std::fmin(r.y + r.height, q.y + q.height) - ny;
    if (nh <= 0) {
        r.width = r.height = 0;
        return;
    }
    r = {nx, ny, nw, nh};
}

// True ends the walk up: at a window overlay, which is cut by the root's clip alone, at an area
// without a parent, or on an error, which the caller returns. False lets the caller go on with
// parent.
bool CLayoutDriver::windowOverlayOrParent(CViewArea* area, CViewRect& r, CViewArea*& parent, bool& updated,
                                          CError*& error)
{
    if (area->getPlacement() == CViewArea::Placement::WindowOverlay) {
        if (!r.isEmpty())
            intersect(r, area->getRoot()->getClipRect());
        return true;
    }
    parent = area->getParent();
    if (parent == nullptr)
        return true;
    // The parent's rectangles are about to be used for cutting, so a waiting parent is updated
    // first. Its handler may move this area in the tree, hence the second getParent.
    if (parent->getUpdateMark() != nullptr) {
        if ((error = updateArea(area, parent)) != nullptr) {
            error = CError::add(error, ZEL_HERE);
            return true;
        }
        updated = true;
        parent = area->getParent();
    }
    return false;
}

// The parent's frame (without its inner-border band, except for overlays)
// and its clip cut the rectangle; a scroller child of a scrollable parent
// may also cover the parent's scroller strips.
void CLayoutDriver::cutByParent(const CViewArea* area, const CViewArea* parent, CViewRect& r)
{
    // computeRects leaves the scroller strips out of a scrollable area's clip. With a width of 110
    // and a strip of 10 the clip ends at 100, and a scroller at 100 to 110 would vanish unless the
    // strip is added back.
    CViewRect visible = parent->getClipRect();
    if (area->isScrollerChild() && parent->isScrollable()) {
        visible.width += parent->value(Var::scrollerWidth);
        visible.height += parent->value(Var::scrollerHeight);
        intersect(r, visible);
        return;
    }
    // For a scrollable parent this is the whole scrolled content, so the parent's clip has to cut
    // as well to leave the visible part.
    CViewRect content = parent->getFrameRect();
    if (area->getPlacement() != CViewArea::Placement::Overlay) {
        content.x += parent->value(Var::innerBorderLeft);
        content.y += parent->value(Var::innerBorderTop);
        content.width -= parent->value(Var::innerBorderLeft) + parent->value(Var::innerBorderRight);
        content.height -= parent->value(Var::innerBorderTop) + parent->value(Var::innerBorderBottom);
    }
    intersect(r, content);
    if (!r.isEmpty())
        intersect(r, visible);
}

CError* CLayoutDriver::clipToAncestors(CViewArea* area, CViewRect& r, int32_t depth, bool& updated)
{
    CViewArea* parent = nullptr;
    CError* error = nullptr;
    if (windowOverlayOrParent(area, r, parent, updated, error))
        return error;
    // A hidden parent ends the walk. It empties the rectangle when its level counts, but not while
    // levels are still being skipped.
    if (!parent->getEffectiveVisibility()) {
        if (depth <= 0)
            r = {};
        return nullptr;
    }
    if (depth <= 0 && !r.isEmpty())
        cutByParent(area, parent, r);
    // The walk goes on even when the rectangle is already empty, so that waiting ancestors further
    // up are still updated and noted in updated.
    if ((error = clipToAncestors(parent, r, depth - 1, updated)) != nullptr)
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CLayoutDriver::clipToScrollAncestors(CViewArea* area, CViewRect& r, bool& updated)
{
    CViewArea* parent = nullptr;
    CError* error = nullptr;
    if (windowOverlayOrParent(area, r, parent, updated, error))
        return error;
    // Unlike in clipToAncestors, a hidden parent stops the walk and leaves the rectangle as it is.
    if (!parent->getEffectiveVisibility())
        return nullptr;
    // Parents that do not scroll are passed over, so the area may reach beyond them but not beyond
    // the visible part of a scrolled view.
    if (parent->isScrollable() && !r.isEmpty())
        cutByParent(area, parent, r);
    if ((error = clipToScrollAncestors(parent, r, updated)) != nullptr)
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

} // namespace zel
