// The scroller bar's timed scrolling and snapshots.

#include "Core/CLoadTime.h"
#include "UI/CUpdateTimer.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Params/CUIParam.h"

namespace zel {

CError* CScrollerBar::initChilds()
{
    if (CError* err = CView::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    timer_.set(this, CString(), CString(), nullptr, CString("scroll-timer"));
    timer_.required = true;
    timer_.listen(CString(CUpdateTimer::kTickEvent), CString("scroll-timer"));
    return nullptr;
}

// The start of a timed scroll and its later ticks both read this clock, which keeps the times they
// compare on one scale.
double CScrollerBar::getScrollClock() const
{
    return secondsSinceLoad();
}

// Makes the first jump at once and leaves the repetitions to onScrollTimer. Without a timer
// nothing happens, not even the first jump.
CError* CScrollerBar::startTimedScroll(bool paging, double direction, double target)
{
    CUpdateTimer* timer = timer_.resolve();
    if (timer == nullptr)
        return nullptr;
    const CScrollerTimedScroll::CSettings settings{stepSize_, timing_.frameSize, timing_.screensPerSecond,
                                                   timing_.holdTime, timing_.fastFps};
    const auto kind = paging ? CScrollerTimedScroll::Kind::Paging : CScrollerTimedScroll::Kind::Stepping;
    // The interval is in milliseconds and the timing works in seconds: 20 becomes 0.02.
    const double tickSeconds = timer->getInterval() * 0.001;
    double firstJump = 0.0;
    if (!timed_.start(settings, kind, direction, target, thumb_.getRatio(), tickSeconds, getScrollClock(),
                      firstJump))
        return nullptr;
    if (CError* err = setOffset(true, true, thumb_.getOffset() + firstJump)) {
        // start has already made the scroll active, so it is stopped here; otherwise the ticks
        // would go on after a first jump that failed.
        timed_.stop();
        return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

CError* CScrollerBar::onScrollStart(CAttrMap& args)
{
    const double direction = args.readFinite("delta") > 0.0 ? 1.0 : -1.0;
    // kNoTarget is -1, which lies before every valid offset, so the check in due that ends paging
    // cannot end the stepping.
    if (CError* err = startTimedScroll(false, direction, CScrollerTimedScroll::kNoTarget))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CScrollerBar::onScrollStop()
{
    stopTimedScroll();
    return nullptr;
}

CError* CScrollerBar::onScrollTimer()
{
    const double now = getScrollClock();
    double step = 0.0;
    if (!timed_.due(now, thumb_.getOffset(), thumb_.getRatio(), step))
        return nullptr;
    // commit comes only after the offset was set. If setting it fails, the repetition stays due
    // and the next tick tries it again.
    if (CError* err = setOffset(true, true, thumb_.getOffset() + step))
        return CError::add(err, ZEL_HERE, getFullName());
    timed_.commit(now);
    return nullptr;
}

CError* CScrollerBar::onSwitchSnapshot()
{
    if (CError* err = switchSnapshot())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// Stores the view's present offset and ratio in the current slot, flips the index between 0 and 1,
// and applies the other slot. From slot 0, the present values go to slot 0 and those of slot 1 are
// shown.
CError* CScrollerBar::switchSnapshot()
{
    CView* scrolled = scrolledView_.resolve();
    if (!isSnapshotsEnabled_ || scrolled == nullptr)
        return nullptr;
    CSnapshot& stored = snapshots_[size_t(currentSnapshot_)];
    readScrollValues(scrolled, isVertical_, stored.offset, stored.ratio);
    currentSnapshot_ = 1 - currentSnapshot_;
    const CSnapshot shown = snapshots_[size_t(currentSnapshot_)];
    // Both attributes are set before updateScroller, so it does not run with the new offset and
    // the old ratio.
    if (CError* err = scrolled->setAttributeDouble(CString(offsetAttr()), shown.offset))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = scrolled->setAttributeDouble(CString(ratioAttr()), shown.ratio))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = scrolled->updateScroller())
        return CError::add(err, ZEL_HERE, getFullName());
    writeParam(offsetParamId_, shown.offset);
    writeParam(ratioParamId_, shown.ratio);
    // The thumb may now lie elsewhere under the pointer, so the hovered part is dropped until the
    // next move finds it.
    hoveredPart_ = kNoPart;
    invalidate();
    return nullptr;
}

} // namespace zel
