// The scroller bar's pointer input, through the events the window's input
// handling delivers: paging, hover, pan and the wheel.

#include "UI/Controls/ScrollerBarFixture.h"

namespace zel::test {
namespace {

// Frame size 1, step 0.1, hold 0.3 s, 10 pages a second; ratio 0.2 from 0,
// a press at 0.9 of the track.
TEST_F(ScrollerBarTest, PressBesideTheThumbPagesTowardsThePoint)
{
    ClockedScrollerBar* b = timedBar({{"scroll-step-size", "0.1"}, {"scroll-frame-size", "1"},
                                      {"scroll-hold-time", "0.3"}, {"scroll-fast-fps", "10"}});
    ASSERT_NE(b, nullptr);
    showRange(0.0, 0.2);
    CAttrMap press = pointer(180.0, 5.0);
    ASSERT_OK(b->runEvent(CString("mouse-press"), press));
    EXPECT_EQ(b->getActivePart(), CScrollerBar::kNoPart);
    EXPECT_NEAR(viewValue(Var::scrollOffsetX), 0.2, 1e-12);
    struct Step {
        double now, offset;
    };
    // Nothing until the hold has passed, then a page at most every 0.1 s,
    // until the thumb covers the pressed point.
    for (const Step& s : {Step{0.3, 0.2}, Step{0.325, 0.4}, Step{0.4, 0.4}, Step{0.43, 0.6}, Step{0.5, 0.6},
                          Step{0.55, 0.8}, Step{0.7, 0.8}, Step{2.0, 0.8}}) {
        tick(b, s.now);
        EXPECT_NEAR(viewValue(Var::scrollOffsetX), s.offset, 1e-12) << s.now;
    }
    // Moving before the thumb turns paging back.
    CAttrMap move = pointer(20.0, 5.0);
    ASSERT_OK(b->runEvent(CString("mouse-move"), move));
    tick(b, 2.2);
    EXPECT_NEAR(viewValue(Var::scrollOffsetX), 0.6, 1e-12);
    CAttrMap release = pointer(20.0, 5.0);
    ASSERT_OK(b->runEvent(CString("mouse-release"), release));
    tick(b, 3.0);
    EXPECT_NEAR(viewValue(Var::scrollOffsetX), 0.6, 1e-12);
}

TEST_F(ScrollerBarTest, HoverFollowsThePointerOverTheParts)
{
    // Thumb 50 .. 150 with handle zones of 6 pixels at each end.
    CScrollerBar* b = bar("bar", {{"is-resizeable", "true"}});
    ASSERT_NE(b, nullptr);
    showRange(0.25, 0.5);
    struct Case {
        double x;
        int32_t part;
    };
    for (const Case c : {Case{100.0, CScrollerLayout::kBodyZone}, Case{52.0, CScrollerLayout::kStartZone},
                         Case{147.0, CScrollerLayout::kEndZone}, Case{20.0, CScrollerBar::kNoPart},
                         Case{100.0, CScrollerLayout::kBodyZone}}) {
        CAttrMap move = pointer(c.x, 5.0);
        ASSERT_OK(b->runEvent(CString("mouse-move"), move));
        EXPECT_EQ(b->getHoveredPart(), c.part) << c.x;
    }
    ASSERT_OK(b->runEvent(CString("mouse-exit")));
    EXPECT_EQ(b->getHoveredPart(), CScrollerBar::kNoPart);
}

TEST_F(ScrollerBarTest, PanPressGrabsTheBodyAnywhereAndBlocksWheelAndResync)
{
    CScrollerBar* b = bar("bar", {{"is-resizeable", "true"}});
    ASSERT_NE(b, nullptr);
    showRange(0.25, 0.5);
    CAttrMap press = pointer(10.0, 5.0, {"is-pan"});
    ASSERT_OK(b->runEvent(CString("mouse-press"), press));
    EXPECT_EQ(b->getActivePart(), CScrollerLayout::kBodyZone);
    EXPECT_EQ(b->getHoveredPart(), CScrollerLayout::kBodyZone);

    CAttrMap wheel = pointer(10.0, 5.0);
    wheel.get("delta").setDouble(1.0);
    ASSERT_OK(b->runEvent(CString("mouse-wheel"), wheel));
    EXPECT_DOUBLE_EQ(viewValue(Var::scrollRatioX), 0.5);
    // The view changes behind the dragged bar: it keeps its thumb.
    ASSERT_OK(list->setAttributeDouble(CString("offset-x"), 0.0));
    ASSERT_OK(list->updateScroller());
    EXPECT_DOUBLE_EQ(b->getThumb().getOffset(), 0.25);

    CAttrMap release = pointer(10.0, 5.0, {"is-pan"});
    ASSERT_OK(b->runEvent(CString("mouse-release"), release));
    EXPECT_EQ(b->getActivePart(), CScrollerBar::kNoPart);
    EXPECT_EQ(b->getHoveredPart(), CScrollerBar::kNoPart);
}

TEST_F(ScrollerBarTest, WheelZoomsAResizeableBarAroundTheCentre)
{
    CScrollerBar* b = bar("bar", {{"is-resizeable", "true"}});
    ASSERT_NE(b, nullptr);
    showRange(0.25, 0.5);
    CAttrMap wheel = pointer(100.0, 5.0);
    wheel.get("delta").setDouble(-1.0);
    ASSERT_OK(b->runEvent(CString("mouse-wheel"), wheel));
    EXPECT_NEAR(viewValue(Var::scrollRatioX), 0.4, 1e-12);
    EXPECT_NEAR(viewValue(Var::scrollOffsetX), 0.3, 1e-12);
    // The hover follows the pointer after the wheel.
    EXPECT_EQ(b->getHoveredPart(), CScrollerLayout::kBodyZone);
}

// The wheel on a fixed bar moves the view the same distance a notch
// whatever its length (the settings' scroll in points, the default's
// without them: 100 points here, at pixel scale 1), against the wheel's
// direction, never more than the page it shows, and stops at the ends.
TEST_F(ScrollerBarTest, WheelOnAFixedBarStepsAFixedDistanceOfAtMostAPage)
{
    CScrollerBar* b = bar("bar", {});
    ASSERT_NE(b, nullptr);
    struct Case {
        double shown, start, delta, offset;
    };
    // The view shows half its content: a notch is 100 / shown of a page.
    for (const Case c : {Case{400.0, 0.25, -1.0, 0.375}, Case{400.0, 0.25, 1.0, 0.125}, Case{200.0, 0.0, -1.0, 0.25},
                         Case{800.0, 0.0, -1.0, 0.0625}, Case{50.0, 0.0, -1.0, 0.5}, Case{400.0, 0.45, -1.0, 0.5},
                         Case{400.0, 0.1, 1.0, 0.0}}) {
        SCOPED_TRACE(testing::Message() << "showing " << c.shown << " from " << c.start << ", delta " << c.delta);
        placeView(list, CViewRect{0, 0, c.shown, 10});
        showRange(c.start, 0.5);
        CAttrMap wheel = pointer(100.0, 5.0);
        wheel.get("delta").setDouble(c.delta);
        ASSERT_OK(b->runEvent(CString("mouse-wheel"), wheel));
        EXPECT_DOUBLE_EQ(viewValue(Var::scrollOffsetX), c.offset);
        EXPECT_DOUBLE_EQ(b->getThumb().getOffset(), c.offset);
    }
}

} // namespace
} // namespace zel::test
