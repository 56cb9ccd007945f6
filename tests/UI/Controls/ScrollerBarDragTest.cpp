// Scroller bars in a window: dragging the thumb and handles through the
// window's input handling (raw pointer events on the headless desktop, in
// global points; a bar pixel is half a point), the holder's "shown" state
// and repaints.

#include "UI/Controls/ScrollerInputFixture.h"

#include <vector>

namespace zel::test {
namespace {

// The fixed vertical bar is 180 px long: ratio 0.5 draws a 90-px thumb. The
// thumb follows the pointer (wherever it is: the bar intercepts) and stops
// at the ends of the track.
TEST_F(ScrollerInputTest, ThumbDragMovesTheOffsetAndStopsAtTheEndsOfTheTrack)
{
    CScrollerBar* b = vbar();
    struct Step {
        double points; // from the press
        double offset;
    };
    const std::vector<std::vector<Step>> drags = {
        {{9.0, 0.3}, {-9.0, 0.1}, {-45.0, 0.0}, {-60.0, 0.0}},
        {{27.0, 0.5}, {45.0, 0.5}, {80.0, 0.5}},
    };
    for (const std::vector<Step>& drag : drags) {
        showRange(0.2, 0.5);
        const CUIPoint start = zoneCentre(b, CScrollerLayout::kBodyZone);
        press(start);
        EXPECT_EQ(b->getActivePart(), CScrollerLayout::kBodyZone);
        for (const Step s : drag) {
            move(along(b, start, s.points));
            EXPECT_NEAR(offset(true), s.offset, 1e-9) << s.points;
        }
        // Only the vertical axis moved.
        EXPECT_DOUBLE_EQ(offset(false), 0.2);
        release(along(b, start, drag.back().points));
        EXPECT_EQ(b->getActivePart(), CScrollerBar::kNoPart);
    }
}

// The resizeable horizontal bar is 200 px long: ratio 0.5 from 0.25 is the
// thumb 50 .. 150. The start handle keeps the end, the end handle the start.
TEST_F(ScrollerInputTest, HandleDragsResizeTheThumbKeepingTheOtherEnd)
{
    CScrollerBar* b = hbar();
    struct Case {
        int32_t zone;
        double points;
        double offset, ratio;
    };
    for (const Case c :
         {Case{CScrollerLayout::kStartZone, -10.0, 0.15, 0.6}, Case{CScrollerLayout::kStartZone, 20.0, 0.45, 0.3},
          Case{CScrollerLayout::kEndZone, 10.0, 0.25, 0.6}, Case{CScrollerLayout::kEndZone, -20.0, 0.25, 0.3},
          // Never past the end of the content.
          Case{CScrollerLayout::kEndZone, 60.0, 0.25, 0.75}, Case{CScrollerLayout::kStartZone, -60.0, 0.0, 0.75}}) {
        showRange(0.25, 0.5);
        const CUIPoint start = zoneCentre(b, c.zone);
        press(start);
        EXPECT_EQ(b->getActivePart(), c.zone);
        move(along(b, start, c.points));
        EXPECT_NEAR(offset(false), c.offset, 1e-9) << c.zone << " " << c.points;
        EXPECT_NEAR(ratio(false), c.ratio, 1e-9) << c.zone << " " << c.points;
        release(along(b, start, c.points));
    }
}

// A handle drag hides the pointer; on release it comes back at the centre
// of the handle's zone where the handle now is, and no hide is left over.
TEST_F(ScrollerInputTest, ReleaseAfterAHandleDragShowsThePointerAtTheHandle)
{
    CScrollerBar* b = hbar();
    showRange(0.25, 0.5);
    const CUIPoint start = zoneCentre(b, CScrollerLayout::kEndZone);
    press(start);
    move(along(b, start, 10.0));
    EXPECT_GT(desktop.ui.cursorHideCalls(), 0);
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 1);
    const CUIPoint handle = zoneCentre(b, CScrollerLayout::kEndZone);
    release(along(b, start, 10.0));
    ASSERT_FALSE(desktop.ui.warps().empty());
    EXPECT_EQ(desktop.ui.warps().back(), handle);
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 0);
    ASSERT_NE(b->getHIDInfo(), nullptr);
    EXPECT_EQ(b->getHIDInfo()->cursorHideCount, 0);
}

// A right-button drag on a resizeable bar zooms around the thumb's centre;
// the release puts the pointer back on the middle of the thumb.
TEST_F(ScrollerInputTest, RightButtonDragZoomsAroundTheCentre)
{
    CScrollerBar* b = hbar();
    showRange(0.25, 0.5);
    const CUIPoint start = zoneCentre(b, CScrollerLayout::kBodyZone);
    press(start, kButtonR);
    EXPECT_EQ(b->getActivePart(), CScrollerLayout::kBodyZone);
    move(along(b, start, 10.0));
    EXPECT_NEAR(ratio(false), 0.6, 1e-9);
    EXPECT_NEAR(offset(false), 0.2, 1e-9);
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 1);
    const CUIPoint body = zoneCentre(b, CScrollerLayout::kBodyZone);
    release(along(b, start, 10.0), kButtonR);
    EXPECT_EQ(b->getActivePart(), CScrollerBar::kNoPart);
    ASSERT_FALSE(desktop.ui.warps().empty());
    EXPECT_EQ(desktop.ui.warps().back(), body);
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 0);
}

// A fixed bar shows its holder while part of the view is hidden: at once in
// the first second after its init, with the state's fade after that. A
// resizeable bar's holder is shown from the start, whatever the ratio.
TEST_F(ScrollerInputTest, TheShownStateFollowsAFixedBarsRatioAndFadesInAfterTheFirstSecond)
{
    const CString shownState(CScrollerBar::kShownState);
    CView* fixed = v("holder-v");
    CView* resizeable = v("holder-h");
    EXPECT_FALSE(fixed->isStateSet(shownState));
    EXPECT_TRUE(resizeable->isStateSet(shownState));

    const double init = shared->getCurrentTime();
    shared->setCurrentTime(init + 0.5);
    showRange(0.0, 0.5);
    EXPECT_TRUE(fixed->isStateSet(shownState));
    EXPECT_DOUBLE_EQ(fixed->getOwnOpacity(), 1.0);

    shared->setCurrentTime(init + 1.5);
    showRange(0.0, 1.0);
    EXPECT_FALSE(fixed->isStateSet(shownState));
    EXPECT_TRUE(resizeable->isStateSet(shownState));
    EXPECT_DOUBLE_EQ(fixed->getOwnOpacity(), 0.5);
    showRange(0.0, 0.5);
    EXPECT_TRUE(fixed->isStateSet(shownState));
    EXPECT_DOUBLE_EQ(fixed->getOwnOpacity(), 0.5) << "fading in";
}

// With the left button held since a press in the main window, a move over a
// bar in a popup grabs the part under the pointer and drags it; leaving the
// popup ends the drag.
TEST_F(ScrollerInputTest, ALeftButtonMoveOverABarInAPopupDragsItUntilThePointerLeaves)
{
    press(at(v("opener")));
    CWindowRenderer* popup = openWindow(rootOfMain(), "test:scroll-popup", "scroll-popup",
                                        {{"opener", "ui.main.opener"}, {"window-x", "400"}, {"window-y", "300"}});
    ASSERT_NE(popup, nullptr);
    ASSERT_OK(popup->runEvent(CString("update-pixel-size")));
    auto* b = dynamic_cast<CScrollerBar*>(v("scroll-popup.holder.bar"));
    CView* popupList = v("scroll-popup.list");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(popupList, nullptr);
    ASSERT_OK(b->setAttribute(CString("image-set"), CString("shared::is.scroller")));
    ASSERT_OK(popupList->setAttributeDouble(CString("ratio-y"), 0.5));
    ASSERT_OK(popupList->setAttributeDouble(CString("offset-y"), 0.25));
    ASSERT_OK(popupList->updateScroller());

    const CUIPoint start = zoneCentre(b, CScrollerLayout::kBodyZone);
    EXPECT_OK(moveTo(start, popup));
    EXPECT_EQ(b->getActivePart(), CScrollerLayout::kBodyZone);
    EXPECT_OK(moveTo(along(b, start, 10.0), popup));
    EXPECT_NEAR(popupList->getArea()->value(Var::scrollOffsetY), 0.35, 1e-9);
    exitWindow(popup);
    EXPECT_EQ(b->getActivePart(), CScrollerBar::kNoPart);
    EXPECT_NEAR(popupList->getArea()->value(Var::scrollOffsetY), 0.35, 1e-9);
}

// An "update-scroller" that brings the values the bar already shows marks
// nothing for repainting, neither the bar nor the scrolled view.
TEST_F(ScrollerInputTest, AnUnchangedRangeRepaintsNothing)
{
    showRange(0.2, 0.5);
    for (CView* view : {static_cast<CView*>(hbar()), static_cast<CView*>(vbar()), list}) {
        view->clearDirty();
        view->setLayersStamp(1);
    }
    showRange(0.2, 0.5);
    for (CView* view : {static_cast<CView*>(hbar()), static_cast<CView*>(vbar()), list}) {
        EXPECT_EQ(view->getLayersStamp(), 1) << view->getFullName().toStdString();
        EXPECT_FALSE(view->isWholeViewDirty()) << view->getFullName().toStdString();
    }
    // A change does repaint.
    showRange(0.3, 0.5);
    EXPECT_EQ(vbar()->getLayersStamp(), 0);
}

// A double click on a bar with snapshots, through the window: the first
// shows the whole content on the bar's axis, the second brings back the
// range it replaced; the other axis stays.
TEST_F(ScrollerInputTest, ADoubleClickSwitchesToTheWholeContentAndBack)
{
    CScrollerBar* b = hbar();
    showRange(0.3, 0.2);
    const CUIPoint p = zoneCentre(b, CScrollerLayout::kBodyZone);
    struct Step {
        double offset, ratio;
    };
    for (const Step s : {Step{0.0, 1.0}, Step{0.3, 0.2}}) {
        move(p);
        press(p);
        release(p);
        press(p, kButtonL, /*doubleClick=*/true);
        release(p);
        EXPECT_NEAR(offset(false), s.offset, 1e-9);
        EXPECT_NEAR(ratio(false), s.ratio, 1e-9);
        EXPECT_NEAR(b->getThumb().getOffset(), s.offset, 1e-9);
        EXPECT_DOUBLE_EQ(offset(true), 0.3);
        EXPECT_DOUBLE_EQ(ratio(true), 0.2);
    }
}

// The wheel on the fixed bar of a view laid out with no height leaves the
// offset as it was (a step over the laid-out height would be no number).
TEST_F(ScrollerInputTest, TheWheelOnTheBarOfAViewWithoutHeightLeavesTheOffset)
{
    showRange(0.2, 0.5);
    ASSERT_OK(list->setAttributeDouble(CString("height"), 0.0));
    ASSERT_OK(rootOfMain()->updateLayout());
    ASSERT_LT(list->getPlacedRect().height, 0.1);
    ASSERT_OK(list->updateScroller());
    const double before = offset(true);
    wheel(zoneCentre(vbar(), CScrollerLayout::kBodyZone), -1);
    EXPECT_EQ(offset(true), before);
    EXPECT_EQ(vbar()->getThumb().getOffset(), before);
}

} // namespace
} // namespace zel::test
