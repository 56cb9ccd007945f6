// The window drag and the mouse-move notifier under the real pointer
// dispatch: raw "mouse-button" and "mouse-move" events at global points run
// on a draggable window of the input tests' desktop ("test:drag-window" in
// InputDispatch.xml), the window read back from its native frame.

#include "UI/Controls/CMouseMoveNotifier.h"
#include "UI/Controls/CWinDrag.h"
#include "UI/Windows/InputFixture.h"

namespace zel::test {
namespace {

inline const CCreatorRecord kDragInputClasses[] = {
    {CWinDrag::kTag, &CWinDrag::create, &CWinDrag::bindClass},
    {CMouseMoveNotifier::kTag, &CMouseMoveNotifier::create, &CMouseMoveNotifier::bindClass},
};

class WinDragInputTest : public InputTest {
protected:
    void SetUp() override
    {
        registerMissingClasses(kDragInputClasses);
        InputTest::SetUp();
        window = openWindow(ui(), "test:drag-window", "dragged", {{"window-x", "600"}, {"window-y", "400"}});
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->isOpen());
        ASSERT_OK(window->runEvent(CString("update-pixel-size")));
        // What the window's position timer does: "actual-x" and "actual-y".
        ASSERT_OK(window->runEvent(CString("update-window-origin")));
        events.take();
    }
    CUIRect nativeFrame() const { return desktop.ui.frame(window->getContentView()); }
    // The lines of `all` that start with `prefix`.
    static Lines linesOf(const Lines& all, const std::string& prefix)
    {
        Lines kept;
        for (const std::string& line : all)
            if (line.rfind(prefix, 0) == 0)
                kept.push_back(line);
        return kept;
    }
    static CUIPoint shifted(const CUIPoint& p, double dx, double dy) { return CUIPoint{p.x + dx, p.y + dy}; }

    CWindowRenderer* window = nullptr;
};

TEST_F(WinDragInputTest, PressMoveAndReleaseOnTheFrameMoveTheWindowByThePointersTravel)
{
    CView* drag = v("ui.dragged.drag");
    ASSERT_NE(drag, nullptr);
    const CUIPoint start = at(drag, 10, 10);
    const CUIRect frame0 = nativeFrame();

    ASSERT_OK(button(start, kButtonL, true, false, 0, window));
    ASSERT_TRUE(dynamic_cast<CWinDrag*>(drag)->isDragging());
    // In small steps, as a pointer goes: the window follows, so the pointer
    // stays over the frame (a jump past the window's edge would hit nothing).
    for (int32_t step = 1; step <= 6; ++step) {
        const double dx = 20.0 * step, dy = -5.0 * step;
        ASSERT_OK(moveTo(shifted(start, dx, dy), window));
        EXPECT_EQ(nativeFrame().x, frame0.x + dx) << step;
        EXPECT_EQ(nativeFrame().y, frame0.y + dy) << step;
    }
    ASSERT_OK(button(shifted(start, 120, -30), kButtonL, false, false, 0, window));
    EXPECT_FALSE(dynamic_cast<CWinDrag*>(drag)->isDragging());
    EXPECT_EQ(nativeFrame().x, frame0.x + 120) << "on screen: the release leaves it";
    EXPECT_EQ(nativeFrame().y, frame0.y - 30);

    // Without the button the pointer moves over the frame and nothing follows.
    ASSERT_OK(moveTo(shifted(start, 130, -30), window));
    EXPECT_EQ(nativeFrame().x, frame0.x + 120);
    EXPECT_EQ(nativeFrame().y, frame0.y - 30);
}

TEST_F(WinDragInputTest, APressOutsideTheFrameDragsNothing)
{
    const CUIPoint start = at(v("ui.dragged.under"), 5, 5);
    const CUIRect frame0 = nativeFrame();
    ASSERT_OK(button(start, kButtonL, true, false, 0, window));
    ASSERT_OK(moveTo(shifted(start, 40, 40), window));
    ASSERT_OK(button(shifted(start, 40, 40), kButtonL, false, false, 0, window));
    EXPECT_EQ(nativeFrame().x, frame0.x);
    EXPECT_EQ(nativeFrame().y, frame0.y);
}

TEST_F(WinDragInputTest, TheNotifierRunsOnlyEnterAndExitOnItsTargetUnderTheDispatch)
{
    CView* under = v("ui.dragged.under");
    ASSERT_OK(moveTo(at(under, 5, 5), window));
    ASSERT_OK(moveTo(at(under, 8, 6), window));
    ASSERT_OK(moveTo(at(v("ui.dragged.drag"), 5, 5), window));
    const Lines all = events.take();
    EXPECT_EQ(linesOf(all, "target/"), (Lines{"target/mouse-enter", "target/mouse-exit"}));
    EXPECT_EQ(linesOf(all, "under/mouse-move"), Lines{}) << "not sent to the parent";
}

TEST_F(WinDragInputTest, ANotifierSendingToItsParentPassesOnWhatTheDispatchGaveIt)
{
    CView* over = v("ui.dragged.over");
    EXPECT_OK(moveTo(at(over, 5, 5), window));
    EXPECT_OK(button(at(over, 5, 5), kButtonL, true, false, 0, window));
    EXPECT_OK(moveTo(at(over, 8, 6), window));
    EXPECT_OK(button(at(over, 8, 6), kButtonL, false, false, 0, window));
    // The relay covers the parent from its corner, so the parent sees the
    // relay's coordinates (device pixels at the backing factor 2). Hover
    // comes twice: the parent's own as the relay's ancestor, then the
    // relay's passed on.
    const std::string keys = "is-alt=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-shift=0";
    EXPECT_EQ(linesOf(events.take(), "over/mouse-"),
              (Lines{"over/mouse-move button=63 " + keys + " x=10.0000 y=10.0000", "over/mouse-enter",
                     "over/mouse-enter", "over/mouse-top-exit", "over/mouse-enter-top",
                     "over/mouse-press is-alt=0 is-ctrl=0 is-double-click=0 is-shift=0 x=10.0000 y=10.0000",
                     "over/mouse-move button=76 is-alt=0 is-button-l=1 is-button-r=0 is-ctrl=0 is-shift=0 "
                     "x=16.0000 y=12.0000",
                     "over/mouse-release is-alt=0 is-ctrl=0 is-shift=0 x=16.0000 y=12.0000"}));
}

TEST_F(WinDragInputTest, WhenTheParentFailsThePressStopsThereAndTheErrorReachesTheDispatcher)
{
    CView* over = v("ui.dragged.over");
    EXPECT_OK(moveTo(at(over, 5, 5), window));
    EXPECT_OK(button(at(over, 5, 5), kButtonL, true, false, 0, window));
    EXPECT_OK(button(at(over, 5, 5), kButtonL, false, false, 0, window));
    EXPECT_EQ(linesOf(events.take(), "echo/"),
              Lines{"echo/mouse-press is-alt=0 is-ctrl=0 is-double-click=0 is-shift=0 x=10.0000 y=10.0000"});

    events.failWith = {"over/mouse-press"};
    CError* err = button(at(over, 5, 5), kButtonL, true, false, 0, window);
    ASSERT_NE(err, nullptr) << "the failure comes back to the window's event";
    CError::release(err);
    EXPECT_EQ(linesOf(events.take(), "echo/"), Lines{});
}

} // namespace
} // namespace zel::test
