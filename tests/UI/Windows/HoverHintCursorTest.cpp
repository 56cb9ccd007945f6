// The window shared data's hover chain, the hint in the status line and the
// counted cursor hiding.
#include "UI/Windows/InputFixture.h"

namespace zel {
namespace {

using namespace zel::test;

using Hover = InputTest;

// Expected logs are complete and in order: exits and enters run from the innermost view outward,
// and the top events follow once those are done.
TEST_F(Hover, FromAButtonToItsSiblingOnlyTheTwoChangeAndTheAncestorsHearTheNewTop)
{
    ASSERT_OK(shared->updateTopHover(v("panel.button")));
    EXPECT_EQ(events.take(), (Lines{"button/mouse-enter", "panel/mouse-enter", "panel/mouse-top-exit",
                                    "button/mouse-enter-top"}));
    // The panel is in both the old and the new chain, so it gets neither mouse-exit nor
    // mouse-enter, only another mouse-top-exit because the top below it changed.
    ASSERT_OK(shared->updateTopHover(v("panel.sibling")));
    EXPECT_EQ(events.take(), (Lines{"button/mouse-exit", "sibling/mouse-enter", "panel/mouse-top-exit",
                                    "button/mouse-exit-top", "sibling/mouse-enter-top"}));
    // The chain is stored innermost first, so index 0 is the top view and its parent follows at
    // index 1.
    EXPECT_EQ(shared->getHoverChain().count(), 3);
    EXPECT_EQ(shared->getHoverChain()[0], "ui.main.panel.sibling");
    // The same top again: nothing.
    ASSERT_OK(shared->updateTopHover(v("panel.sibling")));
    EXPECT_EQ(events.take(), Lines{});
    // None: everything is left.
    ASSERT_OK(shared->updateTopHover(nullptr));
    // With no new top, the panel gets its mouse-exit but no mouse-top-exit.
    EXPECT_EQ(events.take(), (Lines{"sibling/mouse-exit", "panel/mouse-exit", "sibling/mouse-exit-top"}));
    EXPECT_EQ(shared->getHoverChain().count(), 0);
}

TEST_F(Hover, ADisabledViewJoinsTheChainWithoutEnteringButBecomesTheTop)
{
    ASSERT_OK(shared->updateTopHover(v("disabled.knob")));
    // Neither the knob nor its disabled parent logs a mouse-enter, yet the top events are sent as
    // for enabled views.
    EXPECT_EQ(events.take(), (Lines{"disabled/mouse-top-exit", "knob/mouse-enter-top"}));
    EXPECT_EQ(shared->getHoverChain()[1], "ui.main.disabled");
}

TEST_F(Hover, AnUpdateAskedForFromAHandlerRunsAfterTheRunningOneWithTheLastView)
{
    bool asked = false;
    events.onEvent = [&](CView* view, const std::string& event) -> CError* {
        if (asked || view != v("panel.sibling") || event != "mouse-enter")
            return nullptr;
        asked = true;
        // Both nested calls return without error while the outer update is still running. The
        // second request replaces the first, so the button never appears in the log below.
        EXPECT_OK(shared->updateTopHover(v("panel.button")));
        EXPECT_OK(shared->updateTopHover(v("focus")));
        return nullptr;
    };
    ASSERT_OK(shared->updateTopHover(v("panel.sibling")));
    // The first four events finish the outer update; the other five are the pending move from the
    // sibling to "focus".
    EXPECT_EQ(events.take(), (Lines{"sibling/mouse-enter", "panel/mouse-enter", "panel/mouse-top-exit",
                                    "sibling/mouse-enter-top", "sibling/mouse-exit", "panel/mouse-exit",
                                    "focus/mouse-enter", "sibling/mouse-exit-top", "focus/mouse-enter-top"}));
    EXPECT_EQ(shared->getHoverChain()[0], "ui.main.focus");
    // The handler holds a reference to the local "asked", so it must be gone before the test body
    // ends.
    events.onEvent = nullptr;
}

TEST_F(Hover, AFailingHandlerEndsTheUpdateButNotTheLaterOnes)
{
    events.failWith.insert("button/mouse-enter");
    EXPECT_ERROR(shared->updateTopHover(v("panel.button")), "failed: button/mouse-enter");
    EXPECT_EQ(events.take(), Lines{"button/mouse-enter"});
    // The new chain is stored before the handlers run, so an error cuts the events short without
    // rolling the chain back.
    EXPECT_EQ(shared->getHoverChain()[0], "ui.main.panel.button") << "the new chain stays";
    events.failWith.clear();
    // The next update runs at once (it is not left pending behind a running
    // flag that nobody clears).
    ASSERT_OK(shared->updateTopHover(v("panel.sibling")));
    // The update compares against the stored chain: the button gets a mouse-exit although its
    // enter failed, and the panel, which never heard its mouse-enter, is not sent one now.
    EXPECT_EQ(events.take(), (Lines{"button/mouse-exit", "sibling/mouse-enter", "panel/mouse-top-exit",
                                    "button/mouse-exit-top", "sibling/mouse-enter-top"}));
}

using Hints = InputTest;

TEST_F(Hints, TheNearestHintUpTheParentsGoesToTheStatusLine)
{
    // The button supplies no text of its own, so the search climbs to the panel. With a null
    // window argument, the window is found from the view.
    ASSERT_OK(shared->setHintSource(v("panel.button"), nullptr));
    EXPECT_EQ(title(), "Panel help");
    EXPECT_EQ(shared->getHintWindow(), "ui.main.window-renderer");
    ASSERT_OK(shared->setHintSource(v("panel.sibling"), nullptr));
    EXPECT_EQ(title(), "Sibling help");
    // Nothing hovered in a known window: an empty line.
    ASSERT_OK(shared->setHintSource(nullptr, mainWindow));
    // Without a view there is nothing to find the window from, so the caller passes it.
    EXPECT_EQ(title(), "");
    EXPECT_EQ(shared->getHintView(), "");
    // The moves keep it up to date.
    move(at(v("disabled.knob")));
    // Being disabled does not keep a view's hint from showing.
    EXPECT_EQ(title(), "Disabled help");
    move(at(v("focus")));
    EXPECT_EQ(title(), "");
}

TEST_F(Hints, AWindowWithoutItsStatusLineFails)
{
    // A path that leads to no object is an error, unlike the empty path in the next test.
    ASSERT_OK(rootOfMain()->setAttribute(CString("window-status-path"), CString("no-such-line")));
    EXPECT_ERROR_PREFIX(shared->setHintSource(v("panel.button"), nullptr),
                        "Unable to find window status object.", "UI/Windows/CWindowSharedData");
}

TEST_F(Hints, AWindowWithAnEmptyStatusPathShowsNothing)
{
    openPopup();
    CView* popupRoot = v("popup-1");
    ASSERT_OK(popupRoot->setAttribute(CString("hint"), CString("Popup help")));
    // The parent search has "Popup help" to find, yet the call succeeds and the text reaches
    // neither the popup's title nor the main window's line.
    ASSERT_OK(shared->setHintSource(v("popup-1.item"), nullptr));
    EXPECT_EQ(popupRoot->getAttrString(CString("title")), "");
    EXPECT_EQ(title(), "");
}

using CursorHiding = InputTest;

TEST_F(CursorHiding, ShowsUndoHidesOneByOneAndAStrayShowIsCounted)
{
    const std::string mismatch = "ERROR: Number of cursor hide/show calls mismatch // ui.window-shared-data";
    CHIDInfo& hid = shared->getHIDInfo();
    // Only the first hide reaches the platform; the other two just raise the count to 3.
    for (int i = 0; i < 3; ++i)
        shared->showCursor(false);
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 1);
    shared->showCursor(true);
    shared->showCursor(true);
    // Two shows bring the count from 3 to 1, so the cursor stays hidden until the third takes it
    // to 0.
    EXPECT_TRUE(hid.isCursorHidden);
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 1);
    shared->showCursor(true);
    EXPECT_FALSE(hid.isCursorHidden);
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 0);
    EXPECT_TRUE(log.texts.empty());
    shared->showCursor(true);
    EXPECT_EQ(log.texts, Lines{mismatch});
    // The stray show is logged and still counted, taking the count below zero.
    EXPECT_EQ(hid.cursorHideCount, -1);
    // The next hide only makes up for it.
    shared->showCursor(false);
    EXPECT_EQ(hid.cursorHideCount, 0);
    EXPECT_FALSE(hid.isCursorHidden);
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 0);
    // Four hides were asked for in this test, but only the one that took the count from 0 to 1
    // called the platform.
    EXPECT_EQ(desktop.ui.cursorHideCalls(), 1);
}

TEST_F(CursorHiding, AForcedShowRevealsAHiddenCursorAndResetsTheCount)
{
    shared->showCursorForced();
    EXPECT_TRUE(log.texts.empty()) << "nothing hidden: nothing to do";
    shared->showCursor(false);
    shared->showCursor(false);
    // One forced show undoes both hides at once, where plain shows would need two, and it logs
    // that the cursor was still hidden.
    shared->showCursorForced();
    EXPECT_EQ(log.texts, Lines{"Cursor is hidden in showCursorForced() // ui.window-shared-data"});
    EXPECT_EQ(shared->getHIDInfo().cursorHideCount, 0);
    EXPECT_FALSE(shared->getHIDInfo().isCursorHidden);
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 0);
    // Hiding works as before afterwards.
    shared->showCursor(false);
    // This hide reaches the platform only because the count restarted from 0; with a leftover
    // count it would merely have been added.
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 1);
    shared->showCursor(true);
}

} // namespace
} // namespace zel
