// The mouse dispatch of the windows: which view receives a press, release,
// move or wheel, in which coordinates, with the press state the window
// shared data keeps between them.
#include "UI/Windows/InputFixture.h"
#include "support/SystemHeapCounter.h"

#include <functional>

namespace zel {
namespace {

using namespace zel::test;

// Each test feeds the main window presses, moves, releases or wheels at spots of the fixture tree,
// then compares the log the views wrote with the expected lines, in order. Reading the log also
// empties it, so a read in mid-test marks where the next step starts. The pressed button, pressed
// view, intercepting view and key focus live in the shared data and outlast a single event, which
// is why many tests check that they are empty again at the end.
class MouseDispatch : public InputTest {
protected:
    // The lines of the events whose name is one of `kept`, without their
    // arguments.
    Lines takeNames(std::initializer_list<const char*> kept)
    {
        // A line such as "button/mouse-press is-alt=0 x=10.0000" is cut at the first space to
        // "button/mouse-press" and then after the slash to "mouse-press". The match is on the
        // whole event name, so "mouse-press" does not let "mouse-press-r" through. The lines that
        // are not kept are gone from the log as well.
        Lines names;
        for (const std::string& line : events.take()) {
            const std::string name = line.substr(0, line.find(' '));
            const std::string event = name.substr(name.find('/') + 1);
            for (const char* k : kept)
                if (event == k)
                    names.push_back(name);
        }
        return names;
    }
    Lines takeButtonEvents()
    {
        // Hover, focus and wheel events are left out, so expectations built on this list stay the
        // same when a move also changes the hover.
        return takeNames({"mouse-press", "mouse-press-r", "mouse-release", "mouse-release-r", "mouse-cancel",
                          "mouse-cancel-r", "mouse-move", "mouse-xbutton-press", "mouse-xbutton-release",
                          "close-window", "take-screenshot"});
    }
    // An empty spot of the panel (no child there).
    CUIPoint panelSpot() { return at(v("panel"), 95, 55); }
};

TEST_F(MouseDispatch, ViewsReceiveDevicePixelsFromTheirTopLeftCorner)
{
    // The button at (30, 40) pixels, the window at (100, 50), pixel ratio 2:
    // the pointer at (120, 80) is (10, 20) in the button.
    ASSERT_EQ(v("panel.button")->getPlacedRect().x, 30.0);
    // The expected coordinates rest on this placement: (120 - 100) * 2 - 30 = 10 across and (80 -
    // 50) * 2 - 40 = 20 down.
    ASSERT_EQ(v("panel.button")->getPlacedRect().y, 40.0);
    const CUIPoint p{120, 80};
    press(p);
    move(p);
    release(p);
    // The hover events follow the move's own line, and the enter events run from the inner view
    // outwards. The press before it raises no hover event.
    EXPECT_EQ(events.take(),
              (Lines{"button/mouse-press is-alt=0 is-ctrl=0 is-double-click=0 is-shift=0 x=10.0000 y=20.0000",
                     "button/mouse-move button=76 is-alt=0 is-button-l=1 is-button-r=0 is-ctrl=0 is-shift=0 "
                     "x=10.0000 y=20.0000",
                     "button/mouse-enter", "panel/mouse-enter", "panel/mouse-top-exit", "button/mouse-enter-top",
                     "button/mouse-release is-alt=0 is-ctrl=0 is-shift=0 x=10.0000 y=20.0000"}));
    EXPECT_TRUE(mainWindow->isPointerSeen());
}

// The rows run one after another on the same window, so a pressed button or view left behind by
// one row would spoil the next. The checks at the end of the loop guard against that.
TEST_F(MouseDispatch, PressAndReleasePairUpWithThePressedView)
{
    struct Row {
        const char* label;
        std::function<void()> input;
        Lines expected;
    };
    const Row rows[] = {
        {"moved off and released over another view",
         [&] {
             // The pressed view learns with a cancel that its click came to nothing, and the
             // sibling under the release hears nothing, since it had no press.
             press(at(v("panel.button")));
             release(at(v("panel.sibling")));
         },
         {"button/mouse-press", "button/mouse-cancel"}},
        {"released over nothing",
         [&] {
             press(at(v("panel.button")));
             release(CUIPoint{20, 20});
         },
         {"button/mouse-press", "button/mouse-cancel"}},
        {"released over a descendant that takes clicks",
         [&] {
             // The button inside the panel would take the release itself, so the panel gets a
             // cancel. As it contains that button, it gets the release too, after the cancel.
             press(panelSpot());
             release(at(v("panel.button")));
         },
         {"panel/mouse-press", "panel/mouse-cancel", "panel/mouse-release"}},
        {"released over a click-through descendant",
         [&] {
             // A click-through child is passed over when the target is looked up, so the release
             // lands on the panel itself and no cancel is raised.
             press(panelSpot());
             release(at(v("panel.through")));
         },
         {"panel/mouse-press", "panel/mouse-release"}},
        {"pressed on a decorative view: the view below it",
         [&] {
             press(at(v("panel.deco")));
             release(at(v("panel.deco")));
         },
         {"panel/mouse-press", "panel/mouse-release"}},
        {"a right press while the left is held",
         [&] {
             // While one button is held, the press and release of another are dropped entirely.
             // The left button's pairing survives them and its release still reaches the pressed
             // view.
             press(at(v("panel.button")));
             press(at(v("panel.sibling")), kButtonR);
             release(at(v("panel.sibling")), kButtonR);
             release(at(v("panel.button")));
         },
         {"button/mouse-press", "button/mouse-release"}},
        {"the held button pressed again",
         [&] {
             // A second press of the same button starts over with the view now under the pointer.
             // The first view gets neither a release nor a cancel.
             press(at(v("panel.button")));
             press(at(v("panel.sibling")));
             release(at(v("panel.sibling")));
         },
         {"button/mouse-press", "sibling/mouse-press", "sibling/mouse-release"}},
        {"right and middle buttons",
         [&] {
             // The middle button raises the same "-r" events as the right one. A held button does
             // not capture moves either: the move goes to the view under the pointer, not to the
             // pressed sibling.
             press(at(v("panel.button")), kButtonR);
             release(at(v("panel.button")), kButtonR);
             press(at(v("panel.sibling")), kButtonM);
             move(at(v("panel.button")));
             release(at(v("panel.button")), kButtonM);
         },
         {"button/mouse-press-r", "button/mouse-release-r", "sibling/mouse-press-r", "button/mouse-move",
          "sibling/mouse-cancel-r"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        row.input();
        EXPECT_EQ(takeButtonEvents(), row.expected);
        // Both halves of the pressed state must be cleared, also after a release that hit no view.
        EXPECT_EQ(shared->getPressedButton(), CWindowSharedData::kNoButton);
        EXPECT_EQ(shared->getPressedView(), "");
    }
}

TEST_F(MouseDispatch, OnlyTheLeftAndRightButtonsMoveTheKeyFocus)
{
    ASSERT_OK(shared->setKeyFocus(v("focus")));
    ASSERT_EQ(events.take(), Lines{"focus/focus is-tab=0"});
    // The middle button raises the right button's events but, unlike it, leaves the key focus and
    // the last pressed window alone.
    press(at(v("panel.button")), kButtonM);
    release(at(v("panel.button")), kButtonM);
    EXPECT_EQ(shared->getKeyFocusView(), "ui.main.focus");
    EXPECT_EQ(shared->getLastPressedWindow(), nullptr);
    // Buttons 3 and 4 raise the separate xbutton events, which carry 2 and 1 as their "xbutton"
    // argument.
    ASSERT_OK(button(at(v("panel.button")), 3, true, false, 2));
    ASSERT_OK(button(at(v("panel.button")), 3, false, false, 2));
    ASSERT_OK(button(at(v("panel.button")), 4, true, false, 1));
    ASSERT_OK(button(at(v("panel.button")), 4, false, false, 1));
    EXPECT_EQ(shared->getKeyFocusView(), "ui.main.focus");
    const char* pos = " x=2.0000 y=2.0000";
    // Arguments are logged in name order, so "xbutton" falls between "x" and "y". That is why this
    // piece stops after x and each expected line adds the rest.
    const char* xpos = " is-xbutton1= is-xbutton2= x=2.0000";
    const std::string pressArgs = "is-alt=0 is-ctrl=0 is-double-click=0 is-shift=0";
    const std::string releaseArgs = "is-alt=0 is-ctrl=0 is-shift=0";
    // The whole log is compared here, so a stray focus or blur line would fail the test too.
    EXPECT_EQ(events.take(), (Lines{"button/mouse-press-r " + pressArgs + pos, "button/mouse-release-r " + releaseArgs + pos,
                                    "button/mouse-xbutton-press " + pressArgs + xpos + " xbutton=2 y=2.0000",
                                    "button/mouse-xbutton-release " + releaseArgs + xpos + " xbutton=2 y=2.0000",
                                    "button/mouse-xbutton-press " + pressArgs + xpos + " xbutton=1 y=2.0000",
                                    "button/mouse-xbutton-release " + releaseArgs + xpos + " xbutton=1 y=2.0000"}));
    // A left press moves it (the focus view "blur"s) and names the window.
    press(at(v("panel.button")));
    EXPECT_EQ(shared->getKeyFocusView(), "") << "the button is not focusable";
    EXPECT_EQ(shared->getLastPressedWindow(), mainWindow);
    EXPECT_EQ(takeNames({"blur", "focus"}), Lines{"focus/blur"});
}

TEST_F(MouseDispatch, APressOutsideAnOpenPopupClosesItFirst)
{
    // The close-window event is only logged here and the popup stays in place, so this one popup
    // serves all three parts of the test.
    openPopup();
    press(at(v("panel.button")));
    release(at(v("panel.button")));
    EXPECT_EQ(takeButtonEvents(), (Lines{"popup-1/close-window", "button/mouse-press", "button/mouse-release"}));
    // On nothing it only closes the popup.
    press(CUIPoint{20, 20});
    release(CUIPoint{20, 20});
    EXPECT_EQ(takeButtonEvents(), Lines{"popup-1/close-window"});
    // Inside the popup nothing closes.
    CWindowRenderer* popup = shared->getPopupWindow();
    // The item receives the click although the press arrived at the main window, and it is the
    // main window that is remembered as last pressed.
    press(at(v("popup-1.item")));
    release(at(v("popup-1.item")));
    EXPECT_EQ(takeButtonEvents(), (Lines{"item/mouse-press", "item/mouse-release"}));
    EXPECT_EQ(shared->getLastPressedWindow(), mainWindow) << "the window the press arrived at";
    EXPECT_NE(popup, nullptr);
}

TEST_F(MouseDispatch, TheReleaseOverADropDownsOpenerIsSwallowed)
{
    // The press opens the drop-down; the release over the opener closes
    // nothing.
    press(at(v("opener")));
    openPopup();
    // Neither a release nor a cancel reaches the opener, though it is the pressed view and the
    // pointer is still over it.
    release(at(v("opener")));
    EXPECT_EQ(takeButtonEvents(), Lines{"opener/mouse-press"});
    // Unless the opener asks for its release.
    ASSERT_OK(v("opener")->setAttribute(CString("is-drop-down-behavior-disabled"), CString("true")));
    // The popup of the first half is still open and the opener lies outside it, so this press
    // closes it before it reaches the opener.
    press(at(v("opener")));
    release(at(v("opener")));
    EXPECT_EQ(takeButtonEvents(), (Lines{"popup-1/close-window", "opener/mouse-press", "opener/mouse-release"}));
}

TEST_F(MouseDispatch, ADragFromTheOpenerIntoItsPopupReleasesOverTheItem)
{
    press(at(v("opener")));
    openPopup();
    // The item gets a release without having had a press. The offset (3, 4) is in points and
    // arrives as (6, 8) at pixel ratio 2.
    release(at(v("popup-1.item"), 3, 4));
    EXPECT_EQ(events.take()[1], "item/mouse-release is-alt=0 is-ctrl=0 is-shift=0 x=6.0000 y=8.0000");
    EXPECT_EQ(takeButtonEvents(), Lines{}) << "no cancel to the opener";
}

TEST_F(MouseDispatch, ADoubleClickTakesTheScreenshotFirst)
{
    // The double click is a flag on the press itself, not something worked out from timing: the
    // later press without the flag takes no screenshot.
    press(at(v("shot")), kButtonL, /*doubleClick=*/true);
    EXPECT_EQ(takeButtonEvents(), (Lines{"camera/take-screenshot", "shot/mouse-press"}));
    release(at(v("shot")));
    press(at(v("shot")));
    EXPECT_EQ(takeButtonEvents(), (Lines{"shot/mouse-release", "shot/mouse-press"})) << "a single click takes none";
}

TEST_F(MouseDispatch, ABlockedWindowsViewsReceiveNothing)
{
    // The pointer is put over the button first, so there is a hover for the modal window's opening
    // to end.
    move(at(v("panel.button")));
    events.take();
    CWindowRenderer* modal = openWindow(ui(), "test:modal", "dialog");
    ASSERT_NE(modal, nullptr);
    ASSERT_TRUE(mainWindow->isBlocked());
    EXPECT_EQ(takeNames({"mouse-exit"}), (Lines{"button/mouse-exit", "panel/mouse-exit"}))
        << "the modal state leaves the hover";
    press(at(v("panel.button")));
    move(at(v("panel.sibling")));
    release(at(v("panel.sibling")));
    wheel(at(v("panel.sibling")), 1);
    // Leaving the window raises nothing either, as the hover was already emptied when the modal
    // window opened.
    exitWindow();
    EXPECT_EQ(events.take(), Lines{});
    EXPECT_EQ(shared->getPressedView(), "");
}

TEST_F(MouseDispatch, ADisabledTargetRaisesNothingButMovesStillHover)
{
    // This sets up a hover and a hint that the press and release on the disabled view must leave
    // as they are.
    move(at(v("panel.sibling")));
    ASSERT_EQ(title(), "Sibling help");
    events.take();
    // A press or release ends there: no hover or hint follows.
    press(at(v("disabled.knob")));
    release(at(v("disabled.knob")));
    EXPECT_EQ(events.take(), Lines{});
    EXPECT_EQ(title(), "Sibling help");
    // A wheel (and a move) raises nothing but hovers the disabled views.
    wheel(at(v("disabled.knob")), -1);
    // The views left behind get their exit events, but the disabled views get only the "top"
    // events and no mouse-enter. The hint still changes to the disabled view's.
    EXPECT_EQ(events.take(), (Lines{"sibling/mouse-exit", "panel/mouse-exit", "disabled/mouse-top-exit",
                                    "sibling/mouse-exit-top", "knob/mouse-enter-top"}));
    EXPECT_EQ(title(), "Disabled help");
}

TEST_F(MouseDispatch, WheelStepsAreOneUpOrDown)
{
    // The events are raised by hand to choose the delta. A delta of 3.0 raises one wheel event,
    // not three, and -0.25 still raises one.
    for (double delta : {3.0, -0.25}) {
        CAttrMap args = common(at(v("panel.button")));
        args.get("delta").setDouble(delta);
        ASSERT_OK(mainWindow->runEvent(CString("mouse-wheel"), args));
    }
    EXPECT_EQ(takeNames({"mouse-wheel", "mouse-move"}), (Lines{"button/mouse-wheel", "button/mouse-wheel"}));
    wheel(at(v("panel.button")), 1);
    // The log holds just this line because the two earlier wheels already moved the hover to the
    // button.
    EXPECT_EQ(events.take(), Lines{"button/mouse-wheel button=63 delta=1 is-alt=0 is-button-l=0 is-button-r=0 "
                                   "is-ctrl=0 is-shift=0 x=2.0000 y=2.0000"});
}

TEST_F(MouseDispatch, AnInterceptingViewKeepsTheMouseFromPressToRelease)
{
    // The press makes the catcher the intercepting view. The move and the release over the sibling
    // then go to the catcher, with no cancel, until the release ends the interception.
    press(at(v("catcher"), 20, 20));
    move(at(v("panel.sibling")));
    release(at(v("panel.sibling")));
    EXPECT_EQ(takeButtonEvents(), (Lines{"catcher/mouse-press", "catcher/mouse-move", "catcher/mouse-release"}));
    EXPECT_EQ(shared->getInterceptingView(), "");
    move(at(v("panel.button")));
    EXPECT_EQ(takeButtonEvents(), Lines{"button/mouse-move"});
}

TEST_F(MouseDispatch, WithAllowChildsTheViewUnderThePointerInsideItIsTheTarget)
{
    press(at(v("keeper"), 20, 20));
    ASSERT_EQ(shared->getInterceptingView(), "ui.main.keeper");
    // Only the spot hears this move. The keeper gets none of its own while the pointer is over its
    // child.
    move(at(v("keeper.spot")));
    // Outside it: the intercepting view, then the hovered other view.
    move(at(v("panel.sibling")));
    // A release over a child of the pressed view is the pressed view's.
    release(at(v("keeper.spot")));
    EXPECT_EQ(takeButtonEvents(), (Lines{"keeper/mouse-press", "spot/mouse-move", "keeper/mouse-move",
                                         "sibling/mouse-move", "keeper/mouse-cancel", "keeper/mouse-release"}));
    EXPECT_EQ(shared->getInterceptingView(), "");
}

// Without this clearing, a view whose release got lost would go on taking the mouse after all
// buttons are up.
TEST_F(MouseDispatch, AnUnmatchedReleaseWithNoButtonHeldClearsTheInterceptingView)
{
    const CUIPoint p = at(v("catcher"), 20, 20);
    press(p);
    ASSERT_EQ(shared->getInterceptingView(), "ui.main.catcher");
    release(p, kButtonR); // the left one is held
    EXPECT_EQ(shared->getInterceptingView(), "ui.main.catcher");
    shared->setPressedButton(CWindowSharedData::kNoButton); // its release was lost
    release(p, kButtonR);
    EXPECT_EQ(shared->getInterceptingView(), "");
}

TEST_F(MouseDispatch, MovesOverADecorativeViewGoToTheViewBelow)
{
    move(at(v("panel.deco")));
    EXPECT_EQ(takeNames({"mouse-move", "mouse-enter"}), (Lines{"panel/mouse-move", "panel/mouse-enter"}));
    // The hover chain starts with the innermost hovered view, and the decorative view is not in
    // it.
    EXPECT_EQ(shared->getHoverChain()[0], "ui.main.panel");
}

TEST_F(MouseDispatch, LeavingTheWindowEmptiesTheHoverAndTheHint)
{
    move(at(v("panel.button")));
    ASSERT_EQ(title(), "Panel help");
    events.take();
    exitWindow();
    // The exits run from the inner view outwards, and the "top" exit of the innermost view comes
    // last.
    EXPECT_EQ(events.take(), (Lines{"button/mouse-exit", "panel/mouse-exit", "button/mouse-exit-top"}));
    EXPECT_EQ(title(), "");
    EXPECT_FALSE(mainWindow->isPointerInside());
    exitWindow(); // only once
    EXPECT_EQ(events.take(), Lines{});
}

TEST_F(MouseDispatch, HeadlessInputReachesTheViews)
{
    // The click enters through the headless desktop, which sends a move before the press and
    // release. The move is what sets the hint.
    desktop.ui.click(at(v("panel.sibling"), 2, 3));
    desktop.pump();
    EXPECT_EQ(takeButtonEvents(), (Lines{"sibling/mouse-move", "sibling/mouse-press", "sibling/mouse-release"}));
    EXPECT_EQ(title(), "Sibling help");
}

TEST_F(MouseDispatch, AWarmMoveAllocatesNothing)
{
    const CUIPoint a = at(v("panel.button")), b = at(v("panel.sibling"));
    // Both targets are visited once before counting, so whatever a first visit allocates is
    // already in place.
    move(a);
    move(b);
    CViewEventLog::current() = nullptr; // the log's own lines allocate
    // The argument maps are built before the count starts, so that only the dispatch is measured.
    CAttrMap toA = common(a), toB = common(b);
    SystemHeapCounter::begin();
    // Alternating between two views makes each move change the hover, so the enter and exit path
    // is measured along with the plain move.
    for (int i = 0; i < 4; ++i) {
        CError::logAndRelease(mainWindow->runEvent(CString("mouse-move"), toA));
        CError::logAndRelease(mainWindow->runEvent(CString("mouse-move"), toB));
    }
    EXPECT_EQ(SystemHeapCounter::end(), 0);
}

} // namespace
} // namespace zel
