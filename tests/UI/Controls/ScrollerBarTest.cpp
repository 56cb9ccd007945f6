// The scroller bar on a scrolled view: reading the view, writing its offset
// and ratio, the parent's "shown" state, timed scrolling and snapshots.

#include "UI/Controls/ScrollerBarFixture.h"

namespace zel::test {
namespace {

TEST_F(ScrollerBarTest, FollowsTheScrolledViewAndWritesItBack)
{
    CScrollerBar* b = bar("bar", {});
    ASSERT_NE(b, nullptr);
    showRange(0.5, 0.25);
    EXPECT_DOUBLE_EQ(b->getThumb().getOffset(), 0.5);
    EXPECT_DOUBLE_EQ(b->getThumb().getRatio(), 0.25);

    ASSERT_OK(b->setOffset(true, true, 0.9));
    EXPECT_DOUBLE_EQ(viewValue(Var::scrollOffsetX), 0.75);
    ASSERT_OK(b->setOffset(true, true, -0.3));
    EXPECT_DOUBLE_EQ(viewValue(Var::scrollOffsetX), 0.0);

    // The same offset again writes nothing: a value put into the view behind
    // the bar's back stays.
    ASSERT_OK(list->setAttributeDouble(CString("offset-x"), 0.1));
    ASSERT_OK(b->setOffset(true, true, 0.0));
    EXPECT_DOUBLE_EQ(viewValue(Var::scrollOffsetX), 0.1);

    ASSERT_OK(b->setRatio(CScrollerBar::ResizeMode::KeepCentre, true, 0.5));
    EXPECT_DOUBLE_EQ(viewValue(Var::scrollRatioX), 0.5);
}

TEST_F(ScrollerBarTest, RatioIsKeptAboveTheViewsMinimum)
{
    ASSERT_OK(list->setAttributeDouble(CString("min-ratio-x"), 0.05));
    CScrollerBar* b = bar("bar", {});
    ASSERT_NE(b, nullptr);
    showRange(0.0, 0.5);
    ASSERT_OK(b->setRatio(CScrollerBar::ResizeMode::KeepCentre, true, 0.01));
    EXPECT_DOUBLE_EQ(b->getThumb().getRatio(), 0.05);
    ASSERT_OK(b->setRatio(CScrollerBar::ResizeMode::KeepCentre, true, 1.5));
    EXPECT_DOUBLE_EQ(b->getThumb().getRatio(), 1.0);
}

TEST_F(ScrollerBarTest, FixedBarShowsItsParentOnlyWhilePartOfTheContentIsVisible)
{
    CScrollerBar* b = bar("bar", {});
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(shown());
    showRange(0.0, 0.5);
    EXPECT_TRUE(shown());
    showRange(0.0, 1.0);
    EXPECT_FALSE(shown());
}

TEST_F(ScrollerBarTest, ResizeableBarShowsItsParentFromInit)
{
    CScrollerBar* b = bar("bar", {{"is-resizeable", "true"}});
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(shown());
    showRange(0.0, 1.0);
    EXPECT_TRUE(shown());
}

// Content 100 times the visible size on a 200-pixel bar at scale 1: the
// thumb is drawn 40 pixels long and ends at 0.8 of the track when the
// offset is at its maximum; the real-range strip marks the exact range.
TEST_F(ScrollerBarTest, ShortRangeIsDrawnAtTheMinimumThumb)
{
    CScrollerBar* b = bar("bar", {{"is-show-real-range", "true"}});
    ASSERT_NE(b, nullptr);
    showRange(0.0, 0.01);
    EXPECT_DOUBLE_EQ(b->getThumb().getDisplayedLength(), 0.2);
    const CScrollerLayout& layout = b->getLayout();
    EXPECT_DOUBLE_EQ(layout.slots[CScrollerLayout::kStartCap].start, 0.0);
    EXPECT_DOUBLE_EQ(layout.slots[CScrollerLayout::kEndCap].start, 34.0);
    EXPECT_DOUBLE_EQ(layout.zones[CScrollerLayout::kBodyZone].length, 40.0);

    ASSERT_OK(b->setOffset(true, true, 0.99));
    EXPECT_NEAR(b->getThumb().getDisplayedOffset(), 0.8, 1e-12);
    EXPECT_NEAR(layout.slots[CScrollerLayout::kStartCap].start, 160.0, 1e-9);
    EXPECT_NEAR(layout.realRange.start, 198.0, 1e-9);
    EXPECT_NEAR(layout.realRange.length, 2.0, 1e-9);
}

TEST_F(ScrollerBarTest, UnchangedViewRaisesNoRepaint)
{
    CScrollerBar* b = bar("bar", {});
    ASSERT_NE(b, nullptr);
    showRange(0.25, 0.5);
    const CScrollerThumb before = b->getThumb();
    ASSERT_OK(list->updateScroller());
    EXPECT_EQ(b->getThumb().getOffset(), before.getOffset());
    EXPECT_EQ(b->getThumb().getDisplayedOffset(), before.getDisplayedOffset());
}

TEST_F(ScrollerBarTest, ChangeRatioByZoomsOnlyAResizeableBar)
{
    CScrollerBar* fixed = bar("fixed", {});
    CScrollerBar* zoom = bar("zoom", {{"is-resizeable", "true"}});
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(zoom, nullptr);
    showRange(0.25, 0.5);
    CAttrMap args;
    args.get("delta").setDouble(-0.25);
    ASSERT_OK(fixed->runEvent(CString("change-ratio-by"), args));
    EXPECT_DOUBLE_EQ(viewValue(Var::scrollRatioX), 0.5);
    ASSERT_OK(zoom->runEvent(CString("change-ratio-by"), args));
    EXPECT_DOUBLE_EQ(viewValue(Var::scrollRatioX), 0.25);
    EXPECT_DOUBLE_EQ(viewValue(Var::scrollOffsetX), 0.375);
}

// "scroll-start" on a 25 ms timer, 2 screens a second, step 0.05: 0.05 x
// ratio at once, then on every tick after the hold, until "scroll-stop".
TEST_F(ScrollerBarTest, ScrollStartStepsOnTheTimersTicksUntilStopped)
{
    ClockedScrollerBar* b = timedBar({{"scroll-step-size", "0.05"}, {"scroll-screens-per-second", "2"},
                                      {"scroll-hold-time", "0.3"}});
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(timer->getInterval(), 25);
    showRange(0.0, 0.2);
    CAttrMap args;
    args.get("delta").setDouble(1.0);
    ASSERT_OK(b->runEvent(CString("scroll-start"), args));
    EXPECT_NEAR(viewValue(Var::scrollOffsetX), 0.01, 1e-12);
    tick(b, 0.2);
    EXPECT_NEAR(viewValue(Var::scrollOffsetX), 0.01, 1e-12);
    for (int k = 1; k <= 4; ++k)
        tick(b, 0.3 + 0.025 * k);
    EXPECT_NEAR(viewValue(Var::scrollOffsetX), 0.05, 1e-12);
    ASSERT_OK(b->runEvent(CString("scroll-stop")));
    tick(b, 1.0);
    EXPECT_NEAR(viewValue(Var::scrollOffsetX), 0.05, 1e-12);

    // Backwards for a delta that is not positive.
    CAttrMap back;
    ASSERT_OK(b->runEvent(CString("scroll-start"), back));
    EXPECT_NEAR(viewValue(Var::scrollOffsetX), 0.04, 1e-12);
}

TEST_F(ScrollerBarTest, WithoutAStepSizeScrollStartDoesNothing)
{
    ClockedScrollerBar* b = timedBar({{"scroll-screens-per-second", "2"}});
    ASSERT_NE(b, nullptr);
    showRange(0.3, 0.2);
    CAttrMap args;
    args.get("delta").setDouble(1.0);
    ASSERT_OK(b->runEvent(CString("scroll-start"), args));
    tick(b, 5.0);
    EXPECT_DOUBLE_EQ(viewValue(Var::scrollOffsetX), 0.3);
    EXPECT_FALSE(b->getTimedScroll().isActive());
}

// With the view at (0.3, 0.2) a switch shows the whole content, and a
// second one returns; every bar of the view follows.
TEST_F(ScrollerBarTest, SnapshotsSwitchBetweenTheWholeContentAndTheStoredRange)
{
    CScrollerBar* b = bar("bar", {{"is-snapshots-enabled", "true"}});
    CScrollerBar* other = bar("other", {});
    ASSERT_NE(b, nullptr);
    showRange(0.3, 0.2);
    ASSERT_OK(b->runEvent(CString("switch-snapshot")));
    EXPECT_DOUBLE_EQ(viewValue(Var::scrollOffsetX), 0.0);
    EXPECT_DOUBLE_EQ(viewValue(Var::scrollRatioX), 1.0);
    EXPECT_DOUBLE_EQ(other->getThumb().getRatio(), 1.0);
    ASSERT_OK(b->runEvent(CString("switch-snapshot")));
    EXPECT_DOUBLE_EQ(viewValue(Var::scrollOffsetX), 0.3);
    EXPECT_DOUBLE_EQ(viewValue(Var::scrollRatioX), 0.2);
    EXPECT_DOUBLE_EQ(other->getThumb().getOffset(), 0.3);

    // Not enabled: nothing.
    ASSERT_OK(other->runEvent(CString("switch-snapshot")));
    EXPECT_DOUBLE_EQ(viewValue(Var::scrollOffsetX), 0.3);
}

} // namespace
} // namespace zel::test
