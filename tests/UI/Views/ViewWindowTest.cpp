// The window services of a view against the recording window: pointer
// position, cursor moves, window commands, the window closer's answer, the
// area update, hover refreshing, wheel forwarding and the debug dump.

#include "UI/Views/CSectorMap.h"
#include "ViewWindowFixture.h"
#include "support/EventRecorder.h"

#include <cmath>

namespace zel::test {
namespace {

// Runs each window service on a child of "ui.loose", the root view without a usable window, and
// expects neutral answers and no errors. The recorder belongs to the other root, "ui.main", so an
// empty call list also shows that nothing strays to a window of another tree.
TEST_F(ViewWindowTest, WithoutWindowEveryServiceDoesNothing)
{
    CView* child = view("ui.loose.child");
    ASSERT_NE(child, nullptr);
    // No "window" on the root view, then one naming no window renderer.
    for (const char* window : {"", "ui.palette"}) {
        SCOPED_TRACE(window);
        view("ui.loose")->setAttribute(CString("window"), CString(window), false);
        EXPECT_EQ(child->getWindow(), nullptr);
        // Starts away from the expected value, so the check below proves that a failed query
        // writes (-1, -1) and does not leave the caller's point untouched.
        CViewPoint p{5, 5};
        EXPECT_FALSE(child->getMousePos(p, false, false));
        EXPECT_EQ(p, (CViewPoint{-1, -1}));
        EXPECT_EQ(child->getWindowOrigin(), (CViewPoint{0, 0}));
        EXPECT_EQ(child->getPointerMotionFactor(), 1.0);
        child->moveMouseCursorAbs(CViewPoint{1, 2});
        EXPECT_OK(child->runEvent(CString("close-window")));
        EXPECT_OK(child->runEvent(CString("minimize-window")));
        EXPECT_OK(view("ui.loose")->handleViewAreaUpdate(CViewRect{0, 0, 80, 40}, CViewRect{0, 0, 80, 40}));
    }
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_TRUE(log.texts.empty());
}

// Here the view does have a window object, but setNativeOpen(true) is never called. That case must
// give the same answers as having no window at all.
TEST_F(ViewWindowTest, MousePositionNeedsAnOpenNativeWindow)
{
    CView* panel = view("ui.main.panel");
    CViewPoint p;
    EXPECT_FALSE(panel->getMousePos(p, false, false));
    EXPECT_EQ(p, (CViewPoint{-1, -1}));
    EXPECT_EQ(panel->getWindowOrigin(), (CViewPoint{0, 0}));
    // Zero reads means the query gives up before it asks the window for its actual position.
    EXPECT_EQ(recorder->actualPosReads, 0);
}

// The result is (pointer - origin) * scale: x = (110.5 - 100) * 2 = 21 and y = (60 - 50) * 2 = 20.
// The scales are set on the root view's area and apply to the panel below it.
TEST_F(ViewWindowTest, MousePositionIsThePointerFromTheOriginInWindowPixels)
{
    recorder->setNativeOpen(true);
    recorder->setOrigin(100, 50);
    main->getArea()->setScales(2.0, 2.0);
    hid().pointerX = 110.5;
    hid().pointerY = 60;
    CView* panel = view("ui.main.panel");
    CViewPoint p;
    // The point is filled in although the call returns false. Without the relative option the
    // return value follows the window's pointer-inside flag, so callers must not read false as "no
    // position".
    EXPECT_FALSE(panel->getMousePos(p, false, false)) << "the pointer-inside flag";
    EXPECT_EQ(p, (CViewPoint{21, 20}));
    EXPECT_EQ(recorder->actualPosReads, 1);
    EXPECT_TRUE(recorder->lastReadFieldsOnly);
    recorder->setPointerInside(true);
    EXPECT_TRUE(panel->getMousePos(p, false, false));
    // The origin stays in screen points; the scale of 2 is not applied to it.
    EXPECT_EQ(panel->getWindowOrigin(), (CViewPoint{100, 50}));
}

// With the relative option the rectangle decides the return value: the pointer-inside flag is
// never set here, yet rows inside the frame or clip give true. The point is measured from the
// panel's left edge at 10.
TEST_F(ViewWindowTest, RelativeMousePositionCountsAHundredthOfAPixelAsInside)
{
    recorder->setNativeOpen(true);
    CView* panel = view("ui.main.panel");
    // The clip is narrower than the frame (right edge at 35, not 50), so the rows can tell which
    // of the two rectangles was tested.
    place(panel, CViewRect{10, 20, 40, 30}, CViewRect{10, 20, 25, 30});
    struct Row {
        double x, y;
        bool useClip;
        bool inside;
        double relX;
    };
    // The tolerance applies at both ends. For the frame, x = 50.005 is 0.005 past the right edge
    // and still inside, while 50.02 is outside. For the clip the same holds at 35.005 and 35.02,
    // and vertically at 19.995 and 50.02.
    const Row rows[] = {
        {10 - 0.005, 25, false, true, -0.005}, {10 - 0.02, 25, false, false, -0.02}, {50.005, 25, false, true, 40.005},
        {50.02, 25, false, false, 40.02},      {35.005, 25, true, true, 25.005},     {35.02, 25, true, false, 25.02},
        {20, 20 - 0.005, true, true, 10},      {20, 50.02, true, false, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << "," << row.y << (row.useClip ? " clip" : " frame"));
        hid().pointerX = row.x;
        hid().pointerY = row.y;
        CViewPoint p;
        EXPECT_EQ(panel->getMousePos(p, row.useClip, true), row.inside);
        // The relative position is filled in for outside rows too. The comparison needs a margin
        // because values such as 0.005 have no exact binary form.
        EXPECT_NEAR(p.x, row.relX, 1e-9);
    }
}

// The inverse of reading the pointer: window pixels are divided by the scale and added to the
// window's actual position. So x = 300 + 20 / 2 = 310 and y = 200 + 10 / 2 = 205. The origin must
// be refreshed first, or the move would start from an outdated position.
TEST_F(ViewWindowTest, MoveMouseCursorUpdatesTheOriginThenMovesInScreenPoints)
{
    recorder->setActual(300, 200);
    main->getArea()->setScales(2.0, 2.0);
    main->moveMouseCursorAbs(CViewPoint{20, 10});
    EXPECT_EQ(recorder->events(), (std::vector<std::string>{"update-window-origin", "move-mouse-cursor"}));
    EXPECT_DOUBLE_EQ(recorder->lastNumber("move-mouse-cursor", "x"), 310);
    EXPECT_DOUBLE_EQ(recorder->lastNumber("move-mouse-cursor", "y"), 205);

    // Relative to the view's frame.
    CView* panel = view("ui.main.panel");
    place(panel, CViewRect{10, 20, 40, 30}, CViewRect{10, 20, 40, 30});
    // The frame's corner is added before scaling: x = 300 + (10 + 4) / 2 = 307 and y = 200 + (20 +
    // 6) / 2 = 213.
    panel->moveMouseCursor(CViewPoint{4, 6});
    EXPECT_DOUBLE_EQ(recorder->lastNumber("move-mouse-cursor", "x"), 307);
    EXPECT_DOUBLE_EQ(recorder->lastNumber("move-mouse-cursor", "y"), 213);

    // The window's errors go to the log.
    recorder->failWith["update-window-origin"] = "Origin unknown.";
    recorder->failWith["move-mouse-cursor"] = "Cursor stuck.";
    log.clear();
    panel->moveMouseCursor(CViewPoint{0, 0});
    // Three moves with two events each. The last pair is complete, so a failed origin update does
    // not stop the cursor move that follows it.
    EXPECT_EQ(recorder->events().size(), 6u);
    std::string all;
    for (const std::string& line : log.texts)
        all += line + "\n";
    EXPECT_NE(all.find("Origin unknown."), std::string::npos) << all;
    EXPECT_NE(all.find("Cursor stuck."), std::string::npos) << all;
}

TEST_F(ViewWindowTest, WindowCommandsRunOnTheWindow)
{
    CView* panel = view("ui.main.panel");
    EXPECT_OK(panel->runEvent(CString("close-window")));
    EXPECT_OK(panel->runEvent(CString("minimize-window")));
    EXPECT_EQ(recorder->events(), (std::vector<std::string>{"close-window", "minimize-window"}));
    recorder->failWith["close-window"] = "Refused.";
    // Unlike the cursor moves, which log the window's errors, a window command hands the error
    // back to the caller of runEvent.
    EXPECT_ERROR(panel->runEvent(CString("close-window")), "Refused.");
}

// The arguments carry the path of the object to answer and the queue number of the request. The
// answer goes to that object with the number passed back and the answering view's full name; the
// boolean picks confirm or deny.
TEST_F(ViewWindowTest, PreCloseWindowAnswersTheCloser)
{
    CView* panel = view("ui.main.panel");
    CAttrMap args;
    args.get("queue-id").setInt(7);
    args.get("window-closer").setText(CString("ui.main.window-renderer"));
    // The view's own handling of the event, with nothing else involved, amounts to a confirmation.
    EXPECT_OK(panel->runEvent(CString("pre-close-window"), args));
    EXPECT_OK(panel->answerWindowCloser(args, false));
    args.get("queue-id").setText(CString("seven"));
    EXPECT_OK(panel->answerWindowCloser(args, true));
    ASSERT_EQ(recorder->calls.size(), 3u);
    const std::map<std::string, std::string> answer{{"queue-id", "7"}, {"window", "ui.main.panel"}};
    EXPECT_EQ(recorder->calls[0].event, "confirm-close-window");
    EXPECT_EQ(recorder->calls[0].args, answer);
    EXPECT_EQ(recorder->calls[1].event, "deny-close-window");
    EXPECT_EQ(recorder->calls[1].args, answer);
    // Text that does not parse as a number still produces an answer, with queue number 0 and no
    // error.
    EXPECT_EQ(recorder->calls[2].args.at("queue-id"), "0") << "not a number";

    args.get("window-closer").setText(CString("ui.nowhere"));
    CError* err = panel->answerWindowCloser(args, true);
    ASSERT_NE(err, nullptr);
    EXPECT_NE(errorLines(err).front().find("ui.nowhere"), std::string::npos);
    // The error belongs to the caller, and errorLines only reads it, so it is released after the
    // last use.
    CError::release(err);
}

// Only the root's update reaches the window: two views are placed, but one event is recorded.
TEST_F(ViewWindowTest, AreaUpdateOfTheRootTellsTheWindowItsBounds)
{
    place(main, CViewRect{0, 0, 200, 100}, CViewRect{0, 0, 200, 100});
    place(view("ui.main.panel"), CViewRect{0, 0, 50, 100}, CViewRect{0, 0, 50, 100});
    EXPECT_EQ(recorder->events(), std::vector<std::string>{"update-window-bounds"});
    recorder->failWith["update-window-bounds"] = "Too big.";
    main->getArea()->setFrameRect(CViewRect{0, 0, 200, 100});
    // Called directly because place expects success. The rectangles equal the previous ones, so
    // the error also shows that the window is told again even when nothing changed.
    EXPECT_ERROR(main->handleViewAreaUpdate(CViewRect{0, 0, 200, 100}, CViewRect{0, 0, 200, 100}), "Too big.");
}

// The event needs both an earlier request and a real change of frame or clip. Each step places the
// panel and then takes the recorded events, so the order of the steps matters: every rectangle is
// compared with the one before it.
TEST_F(ViewWindowTest, ViewAreaUpdateOnlyWhenRequestedAndChanged)
{
    CEventRecorder* events = addEventRecorder(root->findObject(CString("ui")));
    CView* panel = view("ui.main.panel");
    events->watch(panel, "view-area-update");
    place(panel, CViewRect{1, 2, 3, 4}, CViewRect{1, 2, 3, 4});
    EXPECT_TRUE(events->take().empty()) << "not requested";

    EXPECT_OK(panel->runEvent(CString("request-view-area-updates")));
    // These rectangles were stored before the request was made, and they still count as the
    // previous ones, so making the request does not itself cause an event.
    place(panel, CViewRect{1, 2, 3, 4}, CViewRect{1, 2, 3, 4});
    EXPECT_TRUE(events->take().empty()) << "unchanged";
    // In double precision 4 + 1e-15 rounds to the next value above 4, about 8.9e-16 higher. The
    // heights therefore really differ, and an exact comparison would raise the event.
    place(panel, CViewRect{1, 2, 3, 4 + 1e-15}, CViewRect{1, 2, 3, 4});
    EXPECT_TRUE(events->take().empty()) << "rounding noise";
    place(panel, CViewRect{1, 2, 3, 5}, CViewRect{1, 2, 3, 4});
    EXPECT_EQ(events->take(), Lines{"panel/view-area-update"});
    place(panel, CViewRect{1, 2, 3, 5}, CViewRect{1, 2, 2, 4});
    EXPECT_EQ(events->take(), Lines{"panel/view-area-update"}) << "the clip alone";
}

TEST_F(ViewWindowTest, AutomaticRatiosFollowTheContentAndPullTheOffsetBack)
{
    CView* scroll = view("ui.main.scroll");
    ASSERT_TRUE(scroll->isScrollable());
    CEventRecorder* events = addEventRecorder(root->findObject(CString("ui")));
    events->watch(scroll, "update-scroller");
    struct Row {
        const char* label;
        double content, clip, offset;
        double ratio, offsetAfter;
    };
    const Row rows[] = {
        {"content 400 in 100", 400, 100, 0.9, 0.25, 0.75},
        {"content 400 in 100, offset inside", 400, 100, 0.5, 0.25, 0.5},
        {"clip 99.5 over 100", 100, 99.5, 0.3, 1.0, 0.0},
        {"content 0.5", 0.5, 100, 0.0, 1.0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        CViewArea* area = scroll->getArea();
        // The content size is written straight into the layout engine, so the rows need no real
        // content. The assertion below confirms that the area reads the value back.
        area->getEngine()->setValue(area->variableIndex(CViewArea::Var::compactWidth), row.content);
        area->getEngine()->setValue(area->variableIndex(CViewArea::Var::compactHeight), row.content);
        ASSERT_DOUBLE_EQ(scroll->getArea()->value(CViewArea::Var::compactWidth), row.content);
        // Offsets are set before the placement, since it is the area update that has to pull them
        // back.
        EXPECT_EQ(set(scroll, "offset-x", row.offset), "");
        EXPECT_EQ(set(scroll, "offset-y", row.offset), "");
        place(scroll, CViewRect{0, 0, row.clip, row.clip}, CViewRect{0, 0, row.clip, row.clip});
        EXPECT_DOUBLE_EQ(scroll->getAttrDouble(CString("ratio-x")), row.ratio);
        EXPECT_DOUBLE_EQ(scroll->getAttrDouble(CString("ratio-y")), row.ratio);
        EXPECT_NEAR(scroll->getAttrDouble(CString("offset-x")), row.offsetAfter, 1e-12);
        EXPECT_NEAR(scroll->getAttrDouble(CString("offset-y")), row.offsetAfter, 1e-12);
        // One event per row covers both axes, and setting the offsets adds none. The second row
        // gets its event although its frame and ratio equal those of the first.
        EXPECT_EQ(events->take(), Lines{"scroll/update-scroller"});
    }
}

TEST_F(ViewWindowTest, RefreshHoverOnlyForTheViewUnderThePointer)
{
    ASSERT_OK(main->updateLayout());
    hid().pointerX = 10;
    hid().pointerY = 50;
    // What the window does when it opens: a grid for its size.
    main->getSectorMap()->build(main, 200, 100, 1.0);
    // Makes sure the grid finds the panel at (10, 50); otherwise the empty result for the other
    // view would prove nothing.
    ASSERT_EQ(sharedData->findViewAtPoint(recorder, false, false), view("ui.main.panel"));
    EXPECT_OK(view("ui.main.other")->refreshHover());
    EXPECT_TRUE(sharedData->hovered.empty());
    EXPECT_OK(view("ui.main.panel")->refreshHover());
    EXPECT_EQ(sharedData->hovered, std::vector<std::string>{"ui.main.panel"});
}

// The list's wheel event ends up in the bar's onMouseWheel with its delta intact. The single
// recorded 3.0 also shows that the panel's call did not reach this bar.
TEST_F(ViewWindowTest, WheelGoesToTheVerticalScrollerBar)
{
    CAttrMap args;
    args.get("delta-y").setDouble(3.0);
    EXPECT_OK(view("ui.main.other.list")->forwardMouseWheel(args));
    EXPECT_OK(view("ui.main.panel")->forwardMouseWheel(args)) << "no bar: nothing";
    auto* bar = dynamic_cast<CWheelProbe*>(view("ui.main.other.list.scroller-v.bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->wheels, std::vector<double>{3.0});
}

// The window's render event is the animation's tick, and the time comes from the shared data, so
// raising the event by hand makes the phase predictable.
TEST_F(ViewWindowTest, GradientAnimationReachesEveryDescendantAndStopsAtTheNextTick)
{
    sharedData->setCurrentTime(10.0);
    EXPECT_EQ(set(main, "is-gradient-animated", "true"), "");
    CView* bar = view("ui.main.other.list.scroller-v.bar");
    for (CView* v : {main, view("ui.main.other"), bar})
        EXPECT_TRUE(v->isGradientAnimated()) << v->getFullName().toStdString();
    const CString render(CWindowRenderer::kRenderEvent);
    ASSERT_OK(recorder->raiseEvent(render));
    // At elapsed time 0 the sine is taken at -pi/2, so the wave starts at its lowest value, 0.
    EXPECT_EQ(bar->getColors()->getGradientPhase(), 0.0);
    sharedData->setCurrentTime(10.25);
    ASSERT_OK(recorder->raiseEvent(render));
    // After 0.25 the angle is about 1.592 - 1.571 = 0.021, which gives a phase of about 0.51.
    EXPECT_NEAR(bar->getColors()->getGradientPhase(), 0.5 * std::sin(0.25 * 6.366197723675814 - M_PI / 2) + 0.5, 1e-15);
    sharedData->setCurrentTime(10.4935);
    ASSERT_OK(recorder->raiseEvent(render));
    // 0.4935 * 6.3662 is about 3.1417, so the angle is almost exactly pi/2 and the phase is at its
    // peak.
    EXPECT_NEAR(bar->getColors()->getGradientPhase(), 1.0, 1e-6);
    EXPECT_TRUE(bar->getColors()->isDirty());

    EXPECT_EQ(set(main, "is-gradient-animated", "false"), "");
    EXPECT_FALSE(bar->isGradientAnimated());
    // Switching off clears the flag on descendants at once, but the phase is reset by the next
    // render event, so the last colours stay until then.
    EXPECT_NEAR(bar->getColors()->getGradientPhase(), 1.0, 1e-6) << "until the next tick";
    ASSERT_OK(recorder->raiseEvent(render));
    EXPECT_EQ(bar->getColors()->getGradientPhase(), 0.0);
    // No longer listening: a later tick reaches no view.
    bar->clearDirty();
    bar->getColors()->resolve();
    ASSERT_OK(recorder->raiseEvent(render));
    // The bar's dirty state was cleared just before, so a mark found here could only come from
    // that last tick.
    EXPECT_FALSE(bar->isWholeViewDirty());
}

// Hides and shows must be paired: the count goes 2, 1, 0, and the cursor reappears only at 0.
TEST_F(ViewWindowTest, CursorHidingIsCounted)
{
    CView* panel = view("ui.main.panel");
    panel->setMouseCursorHidden(true);
    panel->setMouseCursorHidden(true);
    EXPECT_TRUE(hid().isCursorHidden);
    EXPECT_EQ(hid().cursorHideCount, 2);
    panel->setMouseCursorHidden(false);
    EXPECT_TRUE(hid().isCursorHidden) << "one hide still outstanding";
    panel->setMouseCursorHidden(false);
    EXPECT_FALSE(hid().isCursorHidden);
    EXPECT_TRUE(log.texts.empty());
    // A show without a hide is logged and counted.
    panel->setMouseCursorHidden(false);
    // The count is not held at 0, so an unmatched show stays visible in it.
    EXPECT_EQ(hid().cursorHideCount, -1);
    EXPECT_EQ(log.texts,
              std::vector<std::string>{"ERROR: Number of cursor hide/show calls mismatch // ui.window-shared-data"});
}

// Compares the whole text, so order, indentation and the trailing spaces after child tags all
// count. The extra lines appear under the dumped view alone, and the plain object has attributes
// but no area lines.
TEST_F(ViewWindowTest, DumpTreeWritesTheWholeTree)
{
    CView* dump = view("ui.main.dump");
    // The layout has to run first, because the clip areas in the dump (20 by 10 and 4 by 2) come
    // from it. The log is cleared afterwards so that it holds the dump alone.
    ASSERT_OK(main->updateLayout());
    log.clear();
    CStringArray extra;
    extra.add(CString("first extra line"));
    ASSERT_OK(dump->dumpTree(nullptr, 0, &extra));
    std::string all;
    for (const std::string& line : log.texts)
        all += line + "\n";
    EXPECT_EQ(all,
              "<ui:view> // ui.main.dump\n"
              "    first extra line\n"
              "    * COMPACT-SIZE: 0.0 0.0 (AUTO 1 1)\n"
              "    * CLIP-AREA: 0.0 0.0 20.0 10.0\n"
              "    * INNER-BORDER: 0.0 0.0 0.0 0.0\n"
              "    * OUTER-BORDER: 0.0 0.0 0.0 0.0\n"
              "    * PLACEMENT: 0.0 0.0 0.0 0.0 | 0.0 0.0\n"
              "    full-name=\"ui.main.dump\"\n"
              "    height=\"10\"\n"
              "    is-hidden=\"true\"\n"
              "    placement=\"overlay\"\n"
              "    width=\"20\"\n"
              "    <ui:view>    \n"
              "        * COMPACT-SIZE: 0.0 0.0 (AUTO 1 1)\n"
              "        * CLIP-AREA: 0.0 0.0 4.0 2.0\n"
              "        * INNER-BORDER: 0.0 0.0 0.0 0.0\n"
              "        * OUTER-BORDER: 0.0 0.0 0.0 0.0\n"
              "        * PLACEMENT: 0.0 0.0 0.0 0.0 | 0.0 0.0\n"
              "        full-name=\"ui.main.dump.leaf\"\n"
              "        height=\"2\"\n"
              "        placement=\"overlay\"\n"
              "        width=\"4\"\n"
              "    </ui:view>    \n"
              "    <core:object>    \n"
              "        full-name=\"ui.main.dump.data\"\n"
              "        mood=\"calm\"\n"
              "    </core:object>    \n"
              "</ui:view>\n");
}

} // namespace
} // namespace zel::test
