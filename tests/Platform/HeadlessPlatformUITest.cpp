// The headless windowing backend: framebuffers in device pixels, merged
// redraw requests painted at the loop's dispatch, injected input with its
// grab and exit rules, the recorders, and the desktop pictures.
#include "Platform/CHeadlessPlatformUI.h"
#include "support/HeadlessDesktop.h"
#include "support/RecordingViewClient.h"
#include "support/WindowCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zel;
using namespace zel::test;

namespace {

// The same points as the default screen, with 25 taken off the top of the visible part, but two
// device pixels to the point.
const CScreenInfo kRetinaScreen{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, 2.0};

// Each test gets a new desktop. Clients are locals of the test body, so they are destroyed before
// the desktop they are shown on.
class Headless : public ::testing::Test {
protected:
    ViewHandle open(RecordingViewClient& client, const CUIRect& frame, WindowKind kind = WindowKind::Main,
                    bool drops = false)
    {
        // The handle is stored before the window is shown, so the client knows its view by the
        // time it is first painted.
        client.view = desktop.ui.createWindow(CWindowOptions{kind, frame, drops}, &client);
        desktop.ui.show(client.view);
        return client.view;
    }
    // The colour of a device pixel of a window.
    std::vector<uint8_t> pixel(ViewHandle view, int32_t x, int32_t y)
    {
        CPixelView v = windowPixels(desktop.ui, view);
        // x and y are device pixels and are not checked against the size. A row takes stride bytes
        // and a pixel four, so pixel (5, 5) starts at 5 x stride + 20.
        const uint8_t* p = v.pixels + size_t(y) * size_t(v.stride) + size_t(x) * 4;
        return {p[0], p[1], p[2]};
    }

    // Being a member, it outlives the clients in the test bodies.
    HeadlessDesktop desktop;
};

TEST_F(Headless, TheDefaultDesktopIsOneScreenWithAMenuBar)
{
    std::vector<CScreenInfo> screens = desktop.ui.screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].frame, (CUIRect{0, 0, 1920, 1080}));
    EXPECT_EQ(desktop.ui.mainVisibleFrame(), (CUIRect{0, 25, 1920, 1055}));
    // While it exists, the desktop's backend is the one that code under test gets from
    // CPlatformUI::instance().
    EXPECT_EQ(&CPlatformUI::instance(), &desktop.ui);
}

TEST_F(Headless, AWindowOnARetinaScreenHasTwiceItsPointsInPixels)
{
    // The screens are set before the window opens, so it is created at scale 2.
    desktop.ui.setScreens({kRetinaScreen});
    RecordingViewClient client;
    ViewHandle view = open(client, {100, 100, 542, 208});
    EXPECT_EQ(desktop.ui.backingScale(view), 2.0);
    CHeadlessPlatformUI::CFramebuffer fb = desktop.ui.framebuffer(view);
    // 542 x 2 = 1084 and 208 x 2 = 416; the frame itself stays in points.
    EXPECT_EQ(fb.width, 1084);
    EXPECT_EQ(fb.height, 416);
}

TEST_F(Headless, RedrawRequestsAreMergedIntoOnePaintAtTheDispatch)
{
    RecordingViewClient client;
    ViewHandle view = open(client, {0, 0, 100, 50});
    desktop.pump();
    ASSERT_EQ(client.paints.size(), 1u); // the new window's whole area
    desktop.ui.requestRedraw(view, {1, 2, 3, 4});
    desktop.ui.requestRedraw(view, {10, 20, 5, 5});
    // The requests are only noted; no paint runs inside requestRedraw.
    EXPECT_EQ(client.paints.size(), 1u);
    desktop.pump();
    ASSERT_EQ(client.paints.size(), 2u);
    // The box around both areas: x from 1 to 10 + 5 = 15 and y from 2 to 20 + 5 = 25, so 14 wide
    // and 23 high.
    EXPECT_EQ(client.paints[1], (CUIRect{1, 2, 14, 23}));
    // With no request left, another dispatch paints nothing.
    desktop.pump();
    EXPECT_EQ(client.paints.size(), 2u);
}

TEST_F(Headless, APaintReachesOnlyTheDevicePixelsOfTheRequest)
{
    desktop.ui.setScreens({kRetinaScreen});
    RecordingViewClient client;
    ViewHandle view = open(client, {0, 0, 20, 20});
    desktop.pump(); // black everywhere
    // Only sets the colour for the next paint; the framebuffer stays black until then.
    client.setColor(200, 100, 50);
    desktop.ui.requestRedraw(view, {5, 1, 3, 3});
    desktop.pump();
    // Points (5, 1, 3, 3) are device pixels (10, 2, 6, 6).
    CPixelView v = windowPixels(desktop.ui, view);
    for (int32_t y = 0; y < v.height; ++y)
        for (int32_t x = 0; x < v.width; ++x) {
            // The far edges are exclusive: 10 + 6 = 16 and 2 + 6 = 8 already belong to the black
            // part.
            bool inside = x >= 10 && x < 16 && y >= 2 && y < 8;
            EXPECT_EQ(pixel(view, x, y), inside ? (std::vector<uint8_t>{200, 100, 50}) : (std::vector<uint8_t>{0, 0, 0}))
                << x << "," << y;
        }
}

TEST_F(Headless, PresentingOutsideAPaintOrForAnotherViewDoesNothing)
{
    RecordingViewClient a, b;
    ViewHandle first = open(a, {0, 0, 10, 10});
    open(b, {20, 0, 10, 10});
    // Uses up both windows' first paints, so nothing is waiting when onPaint is called by hand.
    desktop.pump();
    a.setColor(255, 255, 255);
    // White would show in the framebuffer if this call were let through.
    a.onPaint({0, 0, 10, 10}); // not inside the backend's paint
    EXPECT_EQ(pixel(first, 5, 5), (std::vector<uint8_t>{0, 0, 0}));
}

// A window whose paint lays it out anew (a popup list fitting its items:
// wider and less high) still presents the cell it drew for its old size:
// only the part inside its new framebuffer lands, nothing past it.
TEST_F(Headless, AWindowResizedDuringItsPaintTakesOnlyWhatFitsItsNewSize)
{
    // Changes its own window's frame in the middle of a paint and then presents a cell of the size
    // it had before.
    class CShrinkingClient : public RecordingViewClient {
    public:
        void onPaint(const CUIRect&) override
        {
            // Read before setFrame, since afterwards the old size would no longer be known.
            const CUIRect before = platform().frame(view);
            platform().setFrame(view, shrinkTo);
            presentSolidCell(before);
        }
        CUIRect shrinkTo;
    };
    // Scaled and unscaled cells.
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        desktop.ui.setScreens({CScreenInfo{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, scale}});
        CShrinkingClient client;
        client.setColor(0x80, 0x80, 0x80);
        // Divided by the scale, so that the framebuffer is 206 x 322 in both rounds; at scale 2
        // the frame is 103 x 161 points.
        client.shrinkTo = CUIRect{0, 0, 206 / scale, 322 / scale};
        // Starts 204 x 326 pixels large, so the new size is 2 pixels wider and 4 less high.
        const ViewHandle view = open(client, {0, 0, 204 / scale, 326 / scale});
        desktop.pump();
        const CHeadlessPlatformUI::CFramebuffer fb = desktop.ui.framebuffer(view);
        ASSERT_EQ(fb.width, 206);
        ASSERT_EQ(fb.height, 322);
        // Column 203 is the last one of the old cell and row 321 the last of the new framebuffer,
        // so this is the far corner of what both share.
        EXPECT_EQ(pixel(view, 203, fb.height - 1), (std::vector<uint8_t>{0x80, 0x80, 0x80}));
    }
}

TEST_F(Headless, HiddenWindowsKeepTheirRequestsUntilShown)
{
    RecordingViewClient client;
    ViewHandle view = open(client, {0, 0, 10, 10});
    desktop.pump();
    desktop.ui.hide(view);
    desktop.ui.requestRedraw(view, {0, 0, 2, 2});
    desktop.pump();
    // Still the one paint from before hiding: the dispatch passes over the hidden window but keeps
    // its request.
    EXPECT_EQ(client.paints.size(), 1u);
    desktop.ui.show(view);
    desktop.pump();
    ASSERT_EQ(client.paints.size(), 2u);
    // Showing the window again paints just the area asked for while it was hidden, not the whole
    // window.
    EXPECT_EQ(client.paints[1], (CUIRect{0, 0, 2, 2}));
}

TEST_F(Headless, AViewAttachedToAHostWindowSitsAtItsOrigin)
{
    uint64_t host = desktop.ui.addHostWindow({300, 200, 800, 600});
    RecordingViewClient client;
    // Only a size is given; the position comes from the host window.
    client.view = desktop.ui.attachView(host, {542, 208}, &client);
    ASSERT_NE(client.view, kNoView);
    EXPECT_EQ(desktop.ui.rectOnScreen(client.view), (CUIRect{300, 200, 542, 208}));
    desktop.ui.click({310, 205});
    // A click first moves the pointer to its place, so it makes three events.
    EXPECT_EQ(client.actions(), (std::vector<PointerAction>{PointerAction::Move, PointerAction::Press,
                                                            PointerAction::Release}));
    // Positions are relative to the view: 310 - 300 = 10 and 205 - 200 = 5.
    EXPECT_EQ(client.pointer[1].where, (CUIPoint{10, 5}));
    // A host number that was never handed out gives no view.
    EXPECT_EQ(desktop.ui.attachView(12345, {10, 10}, &client), kNoView);
    desktop.ui.close(ViewHandle(host)); // the host's window goes, and the view with it
    EXPECT_EQ(desktop.ui.frame(client.view), CUIRect{});
    // The view no longer exists, so the client must not keep its handle.
    client.view = kNoView;
}

TEST_F(Headless, OnTwoScreensAViewTakesTheScreenThatHoldsMostOfItAndMovesWithItsHost)
{
    const CScreenInfo second{{1920, 0, 1440, 900}, {1920, 0, 1440, 875}, 2.0};
    desktop.ui.setScreens({{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, 1.0}, second});
    uint64_t host = desktop.ui.addHostWindow({100, 100, 800, 600});
    RecordingViewClient client;
    client.view = desktop.ui.attachView(host, {542, 208}, &client);
    // Filled by screenOf only where it returns true.
    CScreenInfo screen;
    ASSERT_TRUE(desktop.ui.screenOf(client.view, screen));
    EXPECT_EQ(screen.visibleFrame, (CUIRect{0, 25, 1920, 1055}));
    EXPECT_EQ(desktop.ui.backingScale(client.view), 1.0);
    // Across the edge, the larger part decides.
    desktop.ui.setFrame(ViewHandle(host), {1700, 50, 800, 600});
    // The view spans x from 1700 to 2242: 220 points lie on the first screen and 322 on the
    // second, so the second one's scale of 2 applies.
    EXPECT_EQ(desktop.ui.rectOnScreen(client.view), (CUIRect{1700, 50, 542, 208}));
    ASSERT_TRUE(desktop.ui.screenOf(client.view, screen));
    EXPECT_EQ(screen.visibleFrame, second.visibleFrame);
    EXPECT_EQ(desktop.ui.backingScale(client.view), 2.0);
    // The framebuffer has followed the new scale: 542 x 2.
    EXPECT_EQ(desktop.ui.framebuffer(client.view).width, 1084);
    // Below both screens: on none.
    desktop.ui.setFrame(ViewHandle(host), {100, 2000, 800, 600});
    // At y = 2000 the view is below the first screen's 1080 and the second's 900.
    EXPECT_FALSE(desktop.ui.screenOf(client.view, screen));
    desktop.ui.close(ViewHandle(host));
    client.view = kNoView;
}

TEST_F(Headless, AnAdoptedViewTakesItsNewSizeAndSendsItsEventsToTheNewClient)
{
    // Created without a client, so there is nobody to paint it before it is adopted.
    ViewHandle view = desktop.ui.createWindow(CWindowOptions{WindowKind::Main, {50, 60, 10, 10}}, nullptr);
    desktop.ui.show(view);
    RecordingViewClient client;
    ASSERT_TRUE(desktop.ui.adoptView(view, {200, 100}, &client));
    client.view = view;
    // Adopting changes the size only; the window stays at (50, 60).
    EXPECT_EQ(desktop.ui.frame(view), (CUIRect{50, 60, 200, 100}));
    desktop.pump();
    ASSERT_EQ(client.paints.size(), 1u);
    // The first paint covers the whole new area, not the 10 x 10 of the old one.
    EXPECT_EQ(client.paints[0], (CUIRect{0, 0, 200, 100}));
    // This is (190, 90) inside the view, a point that the old 10 x 10 window did not reach.
    desktop.ui.click({240, 150});
    EXPECT_EQ(client.actions().size(), 3u);
    EXPECT_FALSE(desktop.ui.adoptView(ViewHandle(999), {1, 1}, &client));
}

TEST_F(Headless, AChildWindowMovesWithItsParentAndNeverParentsItsParents)
{
    RecordingViewClient a, b, c;
    open(a, {0, 100, 100, 100});
    open(b, {50, 150, 10, 10});
    open(c, {60, 160, 10, 10});
    // c hangs on b and b on a, so c can follow a only by way of b.
    desktop.ui.attachChildWindow(b.view, a.view);
    desktop.ui.attachChildWindow(c.view, b.view);
    desktop.ui.attachChildWindow(a.view, c.view); // a loop: refused
    EXPECT_EQ(desktop.ui.parentWindowOf(a.view), kNoView);
    // Moves a by +10 and -10; b and c keep their size and shift by the same amounts.
    desktop.ui.setFrame(a.view, {10, 90, 100, 100});
    EXPECT_EQ(desktop.ui.frame(b.view), (CUIRect{60, 140, 10, 10}));
    EXPECT_EQ(desktop.ui.frame(c.view), (CUIRect{70, 150, 10, 10}));
    // The child windows survive their parent, and b is left without one.
    desktop.ui.close(a.view);
    a.view = kNoView;
    EXPECT_EQ(desktop.ui.parentWindowOf(b.view), kNoView);
}

// Host windows keeping their pixels through a content-scale change: the
// windows the editor's view owns keep their offset in points from it, each
// moved once, a child window of one of them too (it rides on its parent).
TEST_F(Headless, AtAScaleChangeTheViewsWindowsKeepTheirOffsetFromItEachMovedOnce)
{
    // Set before the scale changes below, so that they keep the host's place in pixels and its
    // points change.
    desktop.ui.setHostWindowsKeepPixels(true);
    const uint64_t host = desktop.ui.addHostWindow({301, 257, 400, 200});
    RecordingViewClient editor, a, b, c;
    editor.view = desktop.ui.attachView(host, {400, 200}, &editor);
    // Opens a floating window owned by the editor's view; it owns a, b and c alike, even once b
    // and c are child windows too.
    const auto own = [&](RecordingViewClient& client, const CUIRect& frame) {
        client.view = desktop.ui.createWindow(CWindowOptions{WindowKind::Floating, frame, false, editor.view}, &client);
        desktop.ui.show(client.view);
    };
    own(a, {232, 196, 200, 200});
    own(b, {352, 201, 50, 50});
    own(c, {402, 171, 20, 20});
    // b is now reached in two ways, as a window of the view and as a child of a. If both moved it,
    // its offset below would be wrong.
    desktop.ui.attachChildWindow(b.view, a.view);
    desktop.ui.attachChildWindow(c.view, b.view);
    // The way back to 1.0 shows that a second change starts from correct places and adds no error.
    for (const double scale : {2.0, 1.0}) {
        SCOPED_TRACE(scale);
        desktop.ui.setContentScale(scale);
        const CUIRect view = desktop.ui.rectOnScreen(editor.view);
        // The host stays at pixel 301, which at scale 2 is 150.5 points, so the view's place can
        // be a fraction.
        EXPECT_EQ(view.x, 301 / scale);
        EXPECT_EQ(view.y, 257 / scale);
        const auto offset = [&](const RecordingViewClient& w) {
            const CUIRect f = desktop.ui.frame(w.view);
            return CUIPoint{f.x - view.x, f.y - view.y};
        };
        // As opened: 232 - 301 = -69 and 196 - 257 = -61. The offsets are in points and must be
        // the same at both scales.
        EXPECT_EQ(offset(a), (CUIPoint{-69, -61}));
        EXPECT_EQ(offset(b), (CUIPoint{51, -56}));
        EXPECT_EQ(offset(c), (CUIPoint{101, -86}));
    }
}

// Under a window manager's stacking a press raises the top-level it lands
// in, and a raised window keeps the windows transient for it above it: its
// child windows, and for a host window its view and the windows that view
// owns. Without it a press raises nothing.
TEST_F(Headless, UnderAWindowManagersStackingAPressRaisesItsWindowWithItsTransients)
{
    const uint64_t host = desktop.ui.addHostWindow({0, 100, 400, 200});
    RecordingViewClient editor, a, b, c;
    editor.view = desktop.ui.attachView(host, {400, 200}, &editor);
    const auto own = [&](RecordingViewClient& client, const CUIRect& frame) {
        client.view = desktop.ui.createWindow(CWindowOptions{WindowKind::Floating, frame, false, editor.view}, &client);
        desktop.ui.show(client.view);
    };
    own(a, {500, 100, 200, 200});
    own(b, {550, 150, 50, 50});
    // Opened last and so on top, c covers a from x = 600 and y = 120 on, which leaves (510, 110)
    // free to press a.
    own(c, {600, 120, 200, 200});
    desktop.ui.attachChildWindow(b.view, a.view);
    // The host's number also serves as its handle among the views.
    const ViewHandle hostView{host};
    using Order = std::vector<ViewHandle>;
    desktop.ui.click({510, 110}); // on a, where c does not cover it
    // Still the order in which the windows were made: without the window manager's stacking the
    // click on a changed nothing.
    EXPECT_EQ(desktop.ui.windowsBackToFront(), (Order{hostView, editor.view, a.view, b.view, c.view}));
    desktop.ui.setWindowManagerStacking(true);
    desktop.ui.click({510, 110});
    // a rises above c and takes its child b along, above itself; the host and the editor stay
    // below.
    EXPECT_EQ(desktop.ui.windowsBackToFront(), (Order{hostView, editor.view, c.view, a.view, b.view}));
    EXPECT_EQ(desktop.ui.keyView(), a.view);
    // a ends at x = 700, so this point belongs to c alone.
    desktop.ui.click({750, 250}); // on c
    EXPECT_EQ(desktop.ui.windowsBackToFront(), (Order{hostView, editor.view, a.view, b.view, c.view}));
    // Activating a window restacks it just as a press does.
    desktop.ui.activate(a.view);
    EXPECT_EQ(desktop.ui.windowsBackToFront(), (Order{hostView, editor.view, c.view, a.view, b.view}));
    desktop.ui.click({10, 110}); // on the editor: its host comes up with all
    // The windows raised along with the host keep their order among themselves.
    EXPECT_EQ(desktop.ui.windowsBackToFront(), (Order{hostView, editor.view, c.view, a.view, b.view}));
    // The editor owns b, but as a child window b is transient for its parent a.
    EXPECT_EQ(desktop.ui.transientFor(b.view), a.view);
    EXPECT_EQ(desktop.ui.transientFor(c.view), editor.view);
}

// A host window hidden or minimised hides the views attached to it and
// tells them, once; shown again, it tells them that too.
TEST_F(Headless, AHostWindowTellsItsViewsWhenItHidesAndShows)
{
    const uint64_t host = desktop.ui.addHostWindow({0, 100, 400, 200});
    RecordingViewClient editor;
    editor.view = desktop.ui.attachView(host, {400, 200}, &editor);
    const ViewHandle hostView{host};
    desktop.ui.hide(hostView);
    // The repeated call changes nothing, so it must not tell the view again.
    desktop.ui.hide(hostView);
    EXPECT_FALSE(desktop.ui.isVisible(editor.view));
    desktop.ui.show(hostView);
    EXPECT_TRUE(desktop.ui.isVisible(editor.view));
    desktop.ui.minimise(hostView);
    desktop.ui.show(hostView);
    desktop.ui.show(hostView);
    // Six calls give four entries: the second hide and the last show add none, and minimising
    // counts as hiding.
    EXPECT_EQ(editor.hostViewable, (std::vector<bool>{false, true, false, true}));
}

TEST_F(Headless, PressGrabsThePointerUntilReleaseAndLeavingRaisesExit)
{
    RecordingViewClient left, right;
    open(left, {0, 0, 100, 100});
    open(right, {200, 0, 100, 100});
    desktop.ui.movePointer({50, 50});
    desktop.ui.press();
    desktop.ui.movePointer({250, 50}); // still the left window's: grabbed
    desktop.ui.release();              // the grab ends over the right window
    desktop.ui.movePointer({260, 50});
    // The Exit is held back while the button is down and comes after the release, although the
    // pointer left long before.
    EXPECT_EQ(left.actions(), (std::vector<PointerAction>{PointerAction::Move, PointerAction::Press,
                                                          PointerAction::Drag, PointerAction::Release,
                                                          PointerAction::Exit}));
    // Neither the drag nor the release over the right window reached it; it hears only a move
    // without the button.
    EXPECT_EQ(right.actions(), (std::vector<PointerAction>{PointerAction::Move}));
    // A dragged position may lie outside the window: 250 in a window 100 wide is not cut off.
    EXPECT_EQ(left.pointer[2].where, (CUIPoint{250, 50}));
    EXPECT_EQ(desktop.ui.buttonState(), 0u);
}

// A shown menu holds the pointer: a press off the application's windows
// (on nothing, or on another program's window) reaches only the newest
// menu, as onPressOutside, and its release reaches nobody; presses in the
// application's windows arrive as ever; with the menus hidden the pointer
// is free again.
TEST_F(Headless, AShownMenuTakesThePressesOutsideTheApplication)
{
    desktop.ui.addHostWindow({500, 0, 100, 100}); // another program's
    RecordingViewClient app, list, subList;
    open(app, {0, 0, 100, 100});
    // subList is shown second, which makes it the newest menu.
    for (RecordingViewClient* menu : {&list, &subList}) {
        CWindowOptions options{WindowKind::Popup, {menu == &list ? 100.0 : 200.0, 0, 50, 50}};
        // The popup kind is set above; this flag is what makes the window hold the pointer once
        // shown.
        options.menu = true;
        menu->view = desktop.ui.createWindow(options, menu);
        desktop.ui.show(menu->view);
    }
    ASSERT_TRUE(desktop.ui.isPointerHeldByMenu());
    const struct {
        const char* label;
        CUIPoint at;
        RecordingViewClient* pressed; // null: the press is outside
    } rows[] = {{"on nothing", {300, 300}, nullptr},
                {"on another program's window", {550, 50}, nullptr},
                {"in the application's window", {50, 50}, &app},
                {"in the list", {120, 20}, &list}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // Only the recorded pointer events are cleared, so the presses outside are compared with
        // the count taken before each click.
        for (RecordingViewClient* c : {&app, &list, &subList})
            c->pointer.clear();
        const int outsideBefore = subList.pressesOutside;
        desktop.ui.click(r.at);
        // The count rises by one for a press outside and stays as it was for a press in the
        // application, even one in the other menu.
        EXPECT_EQ(subList.pressesOutside - outsideBefore, r.pressed == nullptr ? 1 : 0);
        EXPECT_EQ(list.pressesOutside, 0) << "only the newest menu hears of it";
        for (RecordingViewClient* c : {&app, &list, &subList}) {
            const std::vector<PointerAction> actions = c->actions();
            const bool pressed = std::find(actions.begin(), actions.end(), PointerAction::Press) != actions.end();
            const bool released = std::find(actions.begin(), actions.end(), PointerAction::Release) != actions.end();
            // A row without a window leaves r.pressed null, which equals none of the clients, so
            // no client may have seen the press or the release.
            EXPECT_EQ(pressed, c == r.pressed);
            EXPECT_EQ(released, c == r.pressed);
        }
    }
    EXPECT_EQ(desktop.ui.windowsBackToFront().back(), subList.view) << "a press outside raised something";
    // The hold ends once both menus are hidden.
    desktop.ui.hide(subList.view);
    desktop.ui.hide(list.view);
    EXPECT_FALSE(desktop.ui.isPointerHeldByMenu());
    // Counts both menus together, so that a late call to either of them would show.
    const int outsideBefore = subList.pressesOutside + list.pressesOutside;
    desktop.ui.click({300, 300});
    EXPECT_EQ(subList.pressesOutside + list.pressesOutside, outsideBefore);
}

TEST_F(Headless, ClickCountsStartAtOneAndOnlyEvenCountsAreDoubleClicks)
{
    RecordingViewClient client;
    open(client, {0, 0, 100, 100});
    desktop.ui.click({5, 5}, PointerButton::Left, 0); // a synthetic count
    // Entry 0 is the move, so the press is entry 1; its count of 0 arrived as 1.
    EXPECT_EQ(client.pointer[1].clickCount, 1u);
    const struct {
        uint32_t count;
        bool isDouble;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, false}, {4, true}};
    for (const auto& c : cases)
        EXPECT_EQ(isDoubleClick(c.count), c.isDouble) << c.count;
}

TEST_F(Headless, ButtonsAndModifiersArriveAsInjected)
{
    RecordingViewClient client;
    open(client, {0, 0, 100, 100});
    desktop.ui.movePointer({5, 5});
    desktop.ui.setModifiers(ModifierKey::kControl | ModifierKey::kAlt);
    desktop.ui.press(PointerButton::Right, 2);
    // One bit for each button, at the position of the button's number.
    EXPECT_EQ(desktop.ui.buttonState(), 1u << unsigned(PointerButton::Right));
    desktop.ui.release(PointerButton::Right, 2);
    desktop.ui.wheel(0, -3);
    // The move, press, release and wheel in that order, which fixes the indices below.
    ASSERT_EQ(client.pointer.size(), 4u);
    EXPECT_EQ(client.pointer[1].button, PointerButton::Right);
    EXPECT_EQ(client.pointer[1].clickCount, 2u);
    EXPECT_EQ(client.pointer[1].modifiers, ModifierKey::kControl | ModifierKey::kAlt);
    EXPECT_EQ(client.pointer[3].action, PointerAction::Wheel);
    EXPECT_EQ(client.pointer[3].wheelY, -3);
}

TEST_F(Headless, KeysGoToTheCapturedViewElseTheFrontWindowThatTakesKeys)
{
    RecordingViewClient main, popup;
    ViewHandle mainView = open(main, {0, 0, 100, 100});
    open(popup, {10, 10, 50, 50}, WindowKind::Popup);
    // The popup lies in front but does not take keys, so the typing below goes on to the main
    // window.
    EXPECT_FALSE(desktop.ui.canBecomeKey(popup.view));
    desktop.ui.typeText("aé");
    // Two characters with a key down and a key up each; é is two bytes in UTF-8 but still one
    // character.
    ASSERT_EQ(main.keys.size(), 4u);
    EXPECT_EQ(main.keys[0].character, U'a');
    EXPECT_EQ(main.keys[1].action, CKeyEvent::Action::Up);
    EXPECT_EQ(main.keys[2].character, U'é');
    // A capture comes before that rule: even a window that cannot become key gets the keys.
    desktop.ui.captureKeys(popup.view);
    // A key without a character, known only by its private code.
    desktop.ui.key(0, 0xff52);
    ASSERT_EQ(popup.keys.size(), 2u);
    EXPECT_EQ(popup.keys[0].privateCode, 0xff52u);
    desktop.ui.close(mainView);
    EXPECT_EQ(desktop.ui.frame(mainView), CUIRect{});
}

TEST_F(Headless, FilesDropOnlyOnWindowsThatTakeThem)
{
    RecordingViewClient plain, dropTarget;
    open(plain, {0, 0, 100, 100});
    open(dropTarget, {200, 0, 100, 100}, WindowKind::Main, true);
    // False tells the sender that the window did not take the files.
    EXPECT_FALSE(desktop.ui.dropFiles({"/tmp/a.preset"}, {50, 50}));
    EXPECT_TRUE(desktop.ui.dropFiles({"/tmp/a.preset", "/tmp/b.preset"}, {210, 20}));
    ASSERT_EQ(dropTarget.drops.size(), 1u);
    // Files dropped together arrive as one drop.
    EXPECT_EQ(dropTarget.drops[0].size(), 2u);
    // In the window's own coordinates: 210 - 200 = 10.
    EXPECT_EQ(dropTarget.dropPoints[0], (CUIPoint{10, 20}));
}

TEST_F(Headless, CursorWarpsUrlsAndTerminationAreRecorded)
{
    desktop.ui.hideCursor();
    desktop.ui.hideCursor();
    desktop.ui.showCursor();
    // The hides are counted up and down, 2 - 1 = 1, so the cursor is still hidden; the number of
    // calls does not go back.
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 1);
    EXPECT_EQ(desktop.ui.cursorHideCalls(), 2);
    desktop.ui.warpPointer({40, 30});
    EXPECT_EQ(desktop.ui.pointerPosition(), (CUIPoint{40, 30}));
    EXPECT_EQ(desktop.ui.warps(), (std::vector<CUIPoint>{{40, 30}}));
    desktop.ui.openUrl("https://example.org/manual", {});
    EXPECT_EQ(desktop.ui.openedUrls(), (std::vector<std::string>{"https://example.org/manual"}));
    // Only counts the request; the test's process runs on.
    desktop.ui.terminateApplication();
    EXPECT_EQ(desktop.ui.terminateRequests(), 1);
    desktop.ui.clipboard().setText("copied");
    EXPECT_EQ(desktop.clipboardText(), "copied");
}

TEST_F(Headless, FileDialogAnswersComeFromTheQueueAfterTheCallerReturned)
{
    // Each dialog takes one answer from the queue, in the order they were put in.
    desktop.ui.queueFileDialogAnswer({"/tmp/x.bank"});
    std::vector<CFileDialogResult> results;
    // Collects by reference, so results has to be alive when the pump below calls it.
    auto done = [&](const CFileDialogResult& r) { results.push_back(r); };
    CFileDialogRequest request;
    request.title = "Load";
    desktop.ui.openFileDialog(request, done);
    request.title = "Again";
    desktop.ui.openFileDialog(request, done); // queue empty: cancel
    // Neither callback has run inside openFileDialog; both wait for the loop.
    EXPECT_TRUE(results.empty());
    desktop.pump();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].cancelled);
    EXPECT_EQ(results[0].paths, (std::vector<std::string>{"/tmp/x.bank"}));
    EXPECT_TRUE(results[1].cancelled);
    ASSERT_EQ(desktop.ui.fileDialogRequests().size(), 2u);
    EXPECT_EQ(desktop.ui.fileDialogRequests()[1].title, "Again");
}

TEST_F(Headless, RenderTicksMoveTheVirtualClock)
{
    int ticks = 0;
    CMainLoop::TimerId id = 0;
    // The period is exactly one tick, so the timer fires once in each; 0 means that it was added.
    ASSERT_EQ(CMainLoop::instance().addTimer(1.0 / HeadlessDesktop::kTickFps, [&] { ++ticks; }, id), 0);
    desktop.pumpTicks(5);
    EXPECT_EQ(ticks, 5);
    // The callback holds a reference to ticks, so the timer must not outlive this test.
    CMainLoop::instance().removeTimer(id);
}

// Pictures: goldens rewritten by the update-golden target.
TEST_F(Headless, PictureTwoOverlappingWindowsShowTheUpperOne)
{
    desktop.ui.setScreens({CScreenInfo{{0, 0, 64, 48}, {0, 4, 64, 44}, 1.0}});
    RecordingViewClient lower, upper;
    lower.setColor(220, 40, 40);
    upper.setColor(40, 80, 220);
    open(lower, {4, 4, 30, 20});
    // The windows share x from 20 to 34 and y from 14 to 24, and the one opened later lies on top.
    open(upper, {20, 14, 30, 24});
    desktop.pump();
    EXPECT_TRUE(matchesGoldenDesktop("headless-desktop-overlap", desktop.ui));
    EXPECT_TRUE(matchesGoldenWindow("headless-window-upper", desktop.ui, upper.view));
    CDesktopImage image = desktopImage(desktop.ui);
    // Reads the first byte of a four-byte pixel, the red part, which differs between the two
    // windows and the desktop.
    auto at = [&](int x, int y) { return image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4]; };
    EXPECT_EQ(at(25, 18), 40);  // the overlap: the upper window
    EXPECT_EQ(at(10, 10), 220); // the lower window alone
    EXPECT_EQ(at(60, 2), 64);   // the desktop
}

TEST_F(Headless, PictureARetinaWindowComposedAtTwicePoints)
{
    desktop.ui.setScreens({CScreenInfo{{0, 0, 32, 24}, {0, 2, 32, 22}, 2.0}});
    RecordingViewClient client;
    client.setColor(30, 160, 90);
    ViewHandle view = open(client, {4, 4, 16, 8});
    desktop.pump();
    // Changed between the two dispatches, so the picture must show both colours.
    client.setColor(250, 250, 250);
    // In the window's 32 x 16 pixels this is the square of 6 x 6 at (10, 2); the rest keeps the
    // green of the first paint.
    desktop.ui.requestRedraw(view, {5, 1, 3, 3});
    desktop.pump();
    EXPECT_TRUE(matchesGoldenDesktop("headless-desktop-retina", desktop.ui));
}

} // namespace
