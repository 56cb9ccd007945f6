// CView: what a view does with the rectangles the layout reports.

#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"

#include <algorithm>

namespace zel {

namespace {

constexpr char kViewAreaUpdateEvent[] = "view-area-update";
constexpr char kUpdateScrollerEvent[] = "update-scroller";
// Above this share of the content in view, the scroller counts as not
// needed.
constexpr double kFullRatio = 0.99;

// One differing coordinate is enough. CLayoutEngine::isChange decides what counts as different,
// the same test the opacity code uses.
bool rectChanged(const CViewRect& before, const CViewRect& now)
{
    return CLayoutEngine::isChange(now.x, before.x) || CLayoutEngine::isChange(now.y, before.y) ||
           CLayoutEngine::isChange(now.width, before.width) || CLayoutEngine::isChange(now.height, before.height);
}

} // namespace

// Runs in a fixed order: debug log, slots, sector map, remembered rectangles, window bounds,
// event, and last the scroller for scrollable views. The first error ends the run, so the later
// steps are skipped.
CError* CView::handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip)
{
    if (CError* err = CViewAreaUpdateHandler::handleViewAreaUpdate(frame, clip))
        return CError::add(err, ZEL_HERE, getFullName());
    updateSlots(frame, clip);
    // The grid lists a view by its placed frame (what its cell lists are
    // rebuilt from), so the view moves there by its frame.
    if (CSectorMap* map = findSectorMap())
        map->moveView(this, sectorRect_, frame);
    // Kept even without a map, because the next moveView needs the rectangle the view is leaving.
    sectorRect_ = frame;

    // Must come before the two assignments below, which overwrite the rectangles it compares with.
    const bool changed = rectChanged(lastClipRect_, clip) || rectChanged(lastFrameRect_, frame);
    lastClipRect_ = clip;
    lastFrameRect_ = frame;
    if (CError* err = updateWindowBounds())
        return CError::add(err, ZEL_HERE, getFullName());
    if (changed && viewAreaUpdatesRequested_)
        if (CError* err = raiseEvent(CString(kViewAreaUpdateEvent)))
            return CError::add(err, ZEL_HERE, getFullName());
    // The scroller steps do not depend on `changed`, since the content may have changed size while
    // frame and clip stayed the same.
    if (!isScrollable())
        return nullptr;
    if (isAutoRatioX_)
        if (CError* err = updateAutoRatio(Axis::X, clip.width))
            return CError::add(err, ZEL_HERE, getFullName());
    if (isAutoRatioY_)
        if (CError* err = updateAutoRatio(Axis::Y, clip.height))
            return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = updateScroller())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Sets the visible share of the content and pulls the offset back into range. A clip of 200 over
// content of 800 gives a ratio of 0.25, so an offset of 0.9 is cut to 0.75.
CError* CView::updateAutoRatio(Axis axis, double clipLength)
{
    const bool x = axis == Axis::X;
    const CViewArea::Var compactVar = x ? CViewArea::Var::compactWidth : CViewArea::Var::compactHeight;
    const char* offsetAttr = x ? "offset-x" : "offset-y";
    const char* ratioAttr = x ? "ratio-x" : "ratio-y";
    CViewArea* area = getArea();
    const double content = area != nullptr ? area->value(compactVar) : 0.0;
    // Content below one unit, or no area at all, counts as fully visible; this also keeps the
    // division away from zero.
    const double ratio = content < 1.0 ? 1.0 : std::clamp(clipLength / content, 0.0, 1.0);
    const double offset = getAttrDouble(CString(offsetAttr));
    // A share of 0.995 becomes exactly 1, which leaves 0 as the largest offset.
    const double r = ratio > kFullRatio ? 1.0 : ratio;
    if (CError* err = setAttributeDouble(CString(ratioAttr), r))
        return err;
    if (offset > 1.0 - r)
        if (CError* err = setAttributeDouble(CString(offsetAttr), 1.0 - r))
            return err;
    return nullptr;
}

CError* CView::updateScroller()
{
    if (CError* err = raiseEvent(CString(kUpdateScrollerEvent)))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Takes effect with the next report whose rectangles changed; nothing is raised now for the
// current ones.
CError* CView::onRequestViewAreaUpdates()
{
    viewAreaUpdatesRequested_ = true;
    return nullptr;
}

} // namespace zel
