// The scroller bar's pointer input.

#include "UI/Controls/CScrollerBar.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CHIDInfo.h"
#include "UI/Views/CViewArea.h"

#include <algorithm>

namespace zel {

namespace {

// The two values that the "button" argument of a pointer move is compared with: the left one can
// start a pass-over drag, the right one turns a body drag on a resizeable bar into a zoom.
constexpr int32_t kLeftButton = 76;
constexpr int32_t kRightButton = 82;
// A pan drag puts the pointer back at its start every this many moves.
constexpr uint32_t kPanRecentreMoves = 10;
// The wheel resizes a resizeable bar's ratio by this per unit of delta.
constexpr double kWheelZoom = 0.1;

} // namespace

// Splits the point into a position along the bar and one across it, and needs both in range. Both
// tests leave out the far edge, so a point on the border of two adjoining zones hits just one of
// them, and a zone of length 0 is never hit.
bool CScrollerBar::isInZone(int32_t zone, double x, double y) const
{
    const CScrollerLayout::CSpan& span = layout_.zones[size_t(zone)];
    const double along = isVertical_ ? y : x;
    const double across = isVertical_ ? x : y;
    return span.contains(along) && across >= 0.0 && across < getThickness();
}

// The zone's span along the axis, widened to the full thickness of the bar. The number indexes
// layout_.zones unchecked, so the release handlers rule out kNoPart before they call this.
CViewRect CScrollerBar::zoneRect(int32_t zone) const
{
    const CScrollerLayout::CSpan& span = layout_.zones[size_t(zone)];
    if (isVertical_)
        return CViewRect{0.0, span.start, getThickness(), span.length};
    return CViewRect{span.start, 0.0, span.length, getThickness()};
}

// The offset change for one unit of wheel delta. The wheel distance is taken as a share of the
// shown page, capped at one page, and multiplied by the ratio: 50 points at pixel scale 2 over a
// page of 400 give 0.25 of a page, and with ratio 0.2 a step of 0.05. The result is 0 without an
// area or with a page under kMinLength, and onMouseWheel then leaves the offset alone.
double CScrollerBar::wheelStep(CView* scrolled)
{
    // A scrollable view's placed rectangle is its whole scrolled content;
    // the clip rectangle is what it shows.
    const CViewArea* area = scrolled->getArea();
    if (area == nullptr)
        return 0.0;
    const CViewRect& shown = area->getClipRect();
    const double page = isVertical_ ? shown.height : shown.width;
    if (page < CScrollerLayout::kMinLength)
        return 0.0;
    const CGlobalSettings* settings = globalSettings_.resolve();
    const double points = settings != nullptr ? settings->wheelScrollPoints() : CGlobalSettings::kWheelScrollPoints;
    // The offset counts in content lengths, of which the page is the ratio.
    return std::min(points * scrolled->getPixelScale() / page, 1.0) * thumb_.getRatio();
}

void CScrollerBar::setHoveredPart(int32_t part)
{
    if (hoveredPart_ == part)
        return;
    hoveredPart_ = part;
    invalidate();
}

// Clearing activePart_ lets the next beginPartDrag take the same zone again; it would otherwise
// skip that zone as already active.
void CScrollerBar::endPassOverDrag()
{
    drag_.endDrag();
    activePart_ = kNoPart;
    if (CView* scrolled = scrolledView_.resolve())
        scrolled->invalidate();
    passOverDrag_ = false;
}

// Starts a drag of the zone under the point, or paging when no part is active and mayPage allows
// it. A pan takes the body wherever the pointer is. A zone that is already active is skipped, so
// the repeated calls from onMouseMove during a pass-over drag do not restart it.
CError* CScrollerBar::beginPartDrag(bool right, bool pan, bool mayPage, double x, double y)
{
    const double length = getLength();
    for (int32_t zone : {CScrollerLayout::kBodyZone, CScrollerLayout::kEndZone, CScrollerLayout::kStartZone}) {
        const bool hit = pan ? zone == CScrollerLayout::kBodyZone : isInZone(zone, x, y);
        if (!hit || zone == activePart_)
            continue;
        activePart_ = zone;
        // The pointer is hidden and kept on the bar while a handle is
        // dragged, while zooming or panning, and while a thumb drawn longer
        // than its range is dragged (the pointer would drift off it).
        const bool handled = zone != CScrollerLayout::kBodyZone || right || pan || thumb_.isThumbAtMinimum();
        pointerHandling_ = handled && !passOverDrag_;
        const auto axis = isVertical_ ? CDragInfo::Axis::Vertical : CDragInfo::Axis::Horizontal;
        if (CError* err = drag_.beginDrag(this, nullptr, axis, pointerHandling_, /*isRestoreCursor=*/false))
            return CError::add(err, ZEL_HERE, getFullName());
        // The limits are pixel distances from the start of the drag at which the range meets
        // either end of the track. With length 200, offset 0.25 and ratio 0.5 they are -50 and 50.
        if (!isResizeable_) {
            const double offset = thumb_.getOffset();
            drag_.setLimits(-offset * length, (1.0 - thumb_.getRatio() - offset) * length);
        }
    }
    // Only a left press that hit no zone pages: backwards when it lies before the body zone,
    // forwards otherwise. The length check also guards the division that turns the position into
    // the track fraction where paging stops.
    if (mayPage && !right && activePart_ == kNoPart && length >= CScrollerLayout::kMinLength) {
        const double at = isVertical_ ? y : x;
        const double direction = at < layout_.zones[CScrollerLayout::kBodyZone].start ? -1.0 : 1.0;
        if (CError* err = startTimedScroll(true, direction, at / length))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CScrollerBar::onMousePress(CAttrMap& args)
{
    if (CError* err = runCommand(CString("mouse-press"), &args))
        return CError::add(err, ZEL_HERE, getFullName());
    // This has to come before beginPartDrag. A pass-over drag still in force would keep its zone
    // active, so the press would skip that zone, and pointer handling would stay off.
    if (passOverDrag_)
        endPassOverDrag();
    // Set even when no view is scrolled: onMouseMove reads it to tell a press on this bar from a
    // button that was already down when the pointer arrived.
    pressed_ = true;
    if (scrolledView_.resolve() == nullptr)
        return nullptr;
    const bool pan = args.readBool("is-pan");
    // A double click swaps the snapshots and returns before a drag or paging can begin.
    if (args.readBool("is-double-click") && !pan && isSnapshotsEnabled_) {
        if (CError* err = switchSnapshot())
            return CError::add(err, ZEL_HERE, getFullName());
        return nullptr;
    }
    if (CError* err = beginPartDrag(false, pan, true, args.readFinite("x"), args.readFinite("y")))
        return CError::add(err, ZEL_HERE, getFullName());
    // onMouseMove marks no zone as hovered during a pan, so the body is marked here and the
    // release clears it again.
    if (pan) {
        hoveredPart_ = CScrollerLayout::kBodyZone;
        invalidate();
    }
    return nullptr;
}

CError* CScrollerBar::onMousePressR(CAttrMap& args)
{
    if (CError* err = runCommand(CString("mouse-press-r"), &args))
        return CError::add(err, ZEL_HERE, getFullName());
    const bool pan = args.readBool("is-pan");
    if (CError* err = beginPartDrag(true, pan, true, args.readFinite("x"), args.readFinite("y")))
        return CError::add(err, ZEL_HERE, getFullName());
    if (pan) {
        hoveredPart_ = CScrollerLayout::kBodyZone;
        invalidate();
    }
    return nullptr;
}

// Turns the drag's current step into t, a fraction of the bar's length, and applies it to the
// active part. The division needs a length above 0, which onMouseMove has checked against
// kMinLength before calling.
CError* CScrollerBar::dragActivePart(CAttrMap& args, double at)
{
    drag_.update(args.readBool("is-shift"), /*isUseWindowFactor=*/false);
    const double length = getLength();
    if (pointerHandling_) {
        if (args.readBool("is-pan")) {
            if (++panCounter_ % kPanRecentreMoves == 0)
                drag_.hideMouseCursor();
        } else if (at < 0.0 || at > length) {
            drag_.hideMouseCursor();
        }
    }
    const CDragInfo::CStep& step = drag_.getStep();
    const double t = drag_.scale * (isVertical_ ? step.dy : step.dx) / length;
    const double ratio = thumb_.getRatio();
    CError* err = nullptr;
    // A handle changes the ratio while the opposite edge stays: with ratio 0.5 and t 0.1 the start
    // handle asks for 0.4 and the end handle for 0.6. A right drag on the body zooms around the
    // centre instead; on a vertical bar the sign is turned, so moving towards the start of the bar
    // enlarges the range.
    if (activePart_ == CScrollerLayout::kStartZone)
        err = setRatio(ResizeMode::KeepEnd, true, ratio - t);
    else if (activePart_ == CScrollerLayout::kEndZone)
        err = setRatio(ResizeMode::KeepStart, true, ratio + t);
    else if (isResizeable_ && args.readInt("button") == kRightButton)
        err = setRatio(ResizeMode::KeepCentre, true, isVertical_ ? ratio - t : ratio + t);
    else
        err = setOffset(true, true, thumb_.getOffset() + t);
    if (err != nullptr)
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CScrollerBar::onMouseMove(CAttrMap& args)
{
    if (CError* err = runCommand(CString("mouse-move"), &args))
        return CError::add(err, ZEL_HERE, getFullName());
    const double length = getLength();
    if (length < CScrollerLayout::kMinLength)
        return nullptr;
    const double x = args.readFinite("x");
    const double y = args.readFinite("y");
    const bool pan = args.readBool("is-pan");
    CView* root = getRootView();
    // In a popup window a drag can begin with the left button already held and no press on this
    // bar. passOverDrag_ is set before beginPartDrag, which reads it to leave the pointer alone,
    // and paging is ruled out by the third argument.
    if (args.readInt("button") == kLeftButton && root != nullptr && root->getAttrBool(CString("is-popup-window")) &&
        !pressed_) {
        passOverDrag_ = true;
        if (CError* err = beginPartDrag(false, pan, false, x, y))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    const double at = isVertical_ ? y : x;
    if (activePart_ != kNoPart) {
        if (CError* err = dragActivePart(args, at))
            return CError::add(err, ZEL_HERE, getFullName());
    } else {
        int32_t hovered = kNoPart;
        for (int32_t zone : {CScrollerLayout::kBodyZone, CScrollerLayout::kEndZone, CScrollerLayout::kStartZone}) {
            if (!pan && isInZone(zone, x, y)) {
                hovered = zone;
                break;
            }
        }
        setHoveredPart(hovered);
    }
    // A running timed scroll follows the pointer: a position before the body zone turns the step
    // backwards, any other turns it forwards.
    if (timed_.isActive())
        timed_.aimAt(at < layout_.zones[CScrollerLayout::kBodyZone].start, at / length);
    return nullptr;
}

CError* CScrollerBar::onMouseRelease(CAttrMap& args)
{
    if (CError* err = runCommand(CString("mouse-release"), &args))
        return CError::add(err, ZEL_HERE, getFullName());
    pressed_ = false;
    CHIDInfo* hid = getHIDInfo();
    // A hidden pointer is put back on the part that was dragged. This must happen before
    // activePart_ is cleared, because the rectangle is looked up from it.
    if (hid != nullptr && hid->isCursorHidden && activePart_ != kNoPart)
        drag_.centerMouseCursor(zoneRect(activePart_));
    activePart_ = kNoPart;
    if (args.readBool("is-pan"))
        setHoveredPart(kNoPart);
    drag_.endDrag();
    stopTimedScroll();
    return nullptr;
}

CError* CScrollerBar::onMouseReleaseR(CAttrMap& args)
{
    if (CError* err = runCommand(CString("mouse-release-r"), &args))
        return CError::add(err, ZEL_HERE, getFullName());
    if (activePart_ != kNoPart) {
        if (args.readBool("is-pan"))
            setHoveredPart(kNoPart);
        else
            drag_.centerMouseCursor(zoneRect(activePart_));
        activePart_ = kNoPart;
    }
    drag_.endDrag();
    return nullptr;
}

CError* CScrollerBar::onMouseExit()
{
    setHoveredPart(kNoPart);
    if (passOverDrag_)
        endPassOverDrag();
    return nullptr;
}

CError* CScrollerBar::onMouseWheel(CAttrMap& args)
{
    // The wheel does nothing while a part is being dragged, so it cannot change the offset or
    // ratio under the drag.
    if (activePart_ != kNoPart)
        return nullptr;
    setHoveredPart(kNoPart);
    const double delta = args.readFinite("delta");
    CError* err = nullptr;
    if (isResizeable_) {
        err = setRatio(ResizeMode::KeepCentre, true, thumb_.getRatio() + kWheelZoom * delta);
    } else if (CView* scrolled = scrolledView_.resolve()) {
        // Every list scrolls the same distance a notch, however long it is.
        const double step = wheelStep(scrolled);
        if (step > 0.0)
            err = setOffset(true, true, thumb_.getOffset() - delta * step);
    }
    if (err != nullptr)
        return CError::add(err, ZEL_HERE, getFullName());
    // The thumb may have moved under a pointer that stood still, so the move handler runs with the
    // same arguments to find the hovered part again. This also runs the mouse-move command.
    if (CError* moveErr = onMouseMove(args))
        return CError::add(moveErr, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
