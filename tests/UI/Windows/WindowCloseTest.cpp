// The close protocol: the closer's requests and answers, "close-window",
// "close-app" and "perform-close-window" (hiding, the deferral during a
// modal dispatch, the popup's opener, the teardown and the destruction
// through the event bridge), and closing the native side.
#include "UI/Windows/CWindowContentView.h"
#include "UI/Windows/OpenCloseFixture.h"

namespace zel {
namespace {

using namespace zel::test;

using WindowClose = OpenCloseTest;
using Log = std::vector<std::string>;

// Holds a close request open with four root views waiting, so that each test can pick who answers,
// in what order and with which result.
class WindowCloseInside : public OpenCloseTest {
protected:
    // A settings window with, inside it, a helper, a modal window and a
    // second helper (in that order), every root view answering later.
    void SetUp() override
    {
        OpenCloseTest::SetUp();
        embedMain();
        settings = place("test:settings", "settings", {{"close-answer", "later"}});
        ASSERT_NE(settings, nullptr);
        CObject* button = settings->getRootView()->findChild(CString("button"));
        for (const auto& [tag, name] : {std::pair{"test:helper", "h1"}, {"test:modal", "m1"}, {"test:helper", "h2"}})
            ASSERT_NE(place(tag, name, {{"close-answer", "later"}}, button), nullptr);
        // Drops what placing the windows logged, so that each test's log starts with its own
        // close.
        openCloseLog().clear();
    }
    CScriptedView* rootOf(const char* name) const
    {
        const std::string base = "ui.settings";
        // The inner windows were placed under the settings window's button, so their root views
        // are found below it and not directly under "ui".
        return scripted(std::string(name) == "settings" ? base : base + ".button." + name);
    }
    CError* answer(const char* name, bool confirm) { return rootOf(name)->answer(confirm); }

    CProbeRenderer* settings = nullptr;
};

TEST_F(WindowCloseInside, EveryRootViewIsAskedModalFirstAndTheWindowClosesAtTheLastConfirmation)
{
    // The event returns while all four answers are outstanding. The modal window is asked first,
    // then the helpers with the newer "h2" before "h1", and the settings window itself last.
    ASSERT_OK(settings->runEvent(CString("close-window")));
    EXPECT_EQ(takeLog(), (Log{"close-window settings", "pre-close-window m1", "pre-close-window h2",
                              "pre-close-window h1", "pre-close-window settings"}));
    EXPECT_EQ(realCloser()->getRequests().count(), 1u);
    EXPECT_EQ(realCloser()->getNextQueueId(), 2u); // the first id was 1

    // The answers come in another order than the questions. Even the confirmation of the settings
    // window does not close it while "h2" is silent.
    for (const char* name : {"h1", "settings", "m1"})
        ASSERT_OK(answer(name, true));
    EXPECT_TRUE(takeLog().empty());
    ASSERT_OK(answer("h2", true));
    EXPECT_EQ(takeLog(), (Log{"perform-close-window (open) settings"}));
    EXPECT_EQ(realCloser()->getRequests().count(), 0u);
    EXPECT_FALSE(settings->isOpen());
    // Destroyed later, through the event bridge, with everything inside.
    EXPECT_NE(root->findObject(CString("ui.settings")), nullptr);
    // The close only takes down the native side at once; the objects stay in the tree until the
    // bridge is pumped.
    pumpBridge();
    EXPECT_EQ(root->findObject(CString("ui.settings")), nullptr);
    EXPECT_EQ(windowList(), (std::vector<std::string>{"ui.main-window.window-renderer"}));
}

TEST_F(WindowCloseInside, ADenialCancelsOnceEveryEarlierViewHasAnsweredAndLaterAnswersDoNothing)
{
    ASSERT_OK(settings->runEvent(CString("close-window")));
    takeLog();
    ASSERT_OK(answer("m1", true));
    // The views were listed as m1, h2, h1, settings. Only those before the one that denies must
    // have answered, so the request goes now without waiting for "h1" and "settings".
    ASSERT_OK(answer("h2", false)); // m1, listed before, has answered
    EXPECT_EQ(realCloser()->getRequests().count(), 0u);
    // The request is gone, so these late confirmations must succeed without closing anything.
    ASSERT_OK(answer("h1", true));
    ASSERT_OK(answer("settings", true));
    EXPECT_TRUE(takeLog().empty());
    EXPECT_TRUE(settings->isOpen());
    // Ids are not reused.
    ASSERT_OK(settings->runEvent(CString("close-window")));
    // The cancelled request had id 1 and this one has 2, so a late answer to the first cannot be
    // taken for one to the second.
    EXPECT_EQ(realCloser()->getNextQueueId(), 3u);
}

TEST_F(WindowCloseInside, ARequestThatCanNoLongerCompleteGoesWithItsWindow)
{
    ASSERT_OK(settings->runEvent(CString("close-window")));
    // h2 denies before m1 has answered: the request can never complete.
    ASSERT_OK(answer("h2", false));
    ASSERT_OK(answer("m1", true));
    ASSERT_OK(answer("h1", true));
    ASSERT_OK(answer("settings", true));
    // The same answers as in the test above, with "h2" before "m1", leave the request in place
    // even after every view has answered. It goes only when the settings root view is destroyed.
    EXPECT_EQ(realCloser()->getRequests().count(), 1u);
    EXPECT_TRUE(settings->isOpen());
    CObject::destroy(settings->getRootView());
    EXPECT_EQ(realCloser()->getRequests().count(), 0u);
}

TEST_F(WindowClose, AFailingPreCloseAbandonsTheCloseSilently)
{
    embedMain();
    CProbeRenderer* w = place("test:settings", "settings", {{"close-answer", "fail"}});
    // The event itself reports success although the view's "pre-close-window" failed; what shows
    // the failure is that the window stays open and no request is left.
    ASSERT_OK(w->runEvent(CString("close-window")));
    EXPECT_EQ(takeLog(), (Log{"close-window settings", "pre-close-window settings"}));
    EXPECT_EQ(realCloser()->getRequests().count(), 0u);
    EXPECT_TRUE(w->isOpen());
}

TEST_F(WindowClose, ARootViewThatCannotBeFoundFailsTheStartAndTheRequestStays)
{
    CWindowCloser* closer = realCloser();
    // The request is built by hand, because a close started from a real window would list only
    // root views that exist.
    const int32_t id = closer->newRequest(mainWindow->getFullName());
    closer->addWindow(id, CString("ui.gone"));
    EXPECT_ERROR_PREFIX(closer->startClose(id), "Unable to find object 'ui.gone'", "UI/Windows/CWindowCloser");
    EXPECT_EQ(closer->getRequests().count(), 1u);
    // A window gone when the close is performed: the same error.
    CWindowCloser::CRequest* request = const_cast<CWindowCloser::CRequest*>(closer->getRequests().lookup(id));
    // "ui.gone" is the only view listed, so its confirmation completes the request and the closer
    // goes on to look up the window. The longer path in the message shows that this second lookup
    // is the one that failed.
    request->window = CString("ui.gone.window-renderer");
    CAttrMap args;
    args.get("queue-id").setInt(id);
    args.get("window").setText("ui.gone");
    EXPECT_ERROR_PREFIX(closer->runEvent(CString("confirm-close-window"), args),
                        "Unable to find object 'ui.gone.window-renderer'", "");
    EXPECT_EQ(closer->getRequests().count(), 1u);
}

TEST_F(WindowClose, CloseAppClosesAMainWindowOfItsOwnButNeverOneInTheHost)
{
    // Loaded without a host: the main window has a window of its own.
    ASSERT_TRUE(mainWindow->isOpen());
    ASSERT_NE(mainWindow->getNativeWindow(), kNoView);
    CProbeRenderer* w = place("test:settings", "settings", {});
    // Raised on the settings window, the event still closes the main window. The settings window
    // is not inside it and so is not asked.
    ASSERT_OK(w->runEvent(CString("close-app")));
    EXPECT_EQ(takeLog(), (Log{"close-window main-window", "pre-close-window main-window",
                              "perform-close-window (open) main-window"}));

    embedMain();
    ASSERT_OK(mainWindow->runEvent(CString("close-app")));
    // An embedded main window does not even get a "close-window", so no root view is asked.
    EXPECT_TRUE(takeLog().empty());
    EXPECT_TRUE(mainWindow->isOpen());
}

TEST_F(WindowClose, DuringAModalDispatchTheWindowHidesAtOnceAndIsTornDownOnALaterPass)
{
    embedMain();
    CProbeRenderer* w = place("test:settings", "settings", {});
    const ViewHandle native = w->getNativeWindow();
    ASSERT_TRUE(desktop.ui.isVisible(native));
    bool hiddenButOpen = false;
    // Posted so that it runs inside runModalLoop() below. The state is stored in a flag there,
    // because it has to be seen while the modal dispatch is still going on.
    CMainLoop::instance().post([&] {
        EXPECT_OK(w->runEvent(CString("close-window")));
        hiddenButOpen = !desktop.ui.isVisible(native) && w->isOpen() && w->isClosing();
    });
    shared->runModalLoop(false, 1);
    EXPECT_TRUE(hiddenButOpen);
    // The end of the modal loop alone does not tear the window down; that takes the next pass of
    // the bridge.
    ASSERT_NE(root->findObject(CString("ui.settings")), nullptr);
    EXPECT_TRUE(w->isOpen());
    pumpBridge();
    EXPECT_EQ(root->findObject(CString("ui.settings")), nullptr);
    // "perform-close-window" appears twice: the first run only hides the window, and the second,
    // outside the modal dispatch, closes it.
    EXPECT_EQ(takeLog(), (Log{"close-window settings", "pre-close-window settings",
                              "perform-close-window (open) settings", "perform-close-window (open) settings"}));
}

TEST_F(WindowClose, ClosingAPopupTellsItsOpenerAndForgetsItBeforeTheNativeSideGoes)
{
    embedMain();
    CLoggingRenderer* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    takeLog();
    CScriptedView* opener = scripted("ui.main-window.opener");
    bool openAtPopupClosed = false;
    // Records whether the popup is still open when its opener is told, which proves that the call
    // comes before the native side closes.
    opener->onPopupClosedCall = [&] { openAtPopupClosed = popup->isOpen(); };

    // An error of the opener keeps the popup open and current (the closer
    // takes it as an abandoned close).
    opener->popupClosedError = "busy";
    ASSERT_OK(popup->runEvent(CString("close-window")));
    EXPECT_TRUE(popup->isOpen());
    // The abandoned request must not linger, so that the second attempt below starts a fresh one.
    EXPECT_EQ(realCloser()->getRequests().count(), 0u);
    EXPECT_EQ(shared->getPopupWindow(), popup);

    opener->popupClosedError.clear();
    ASSERT_OK(popup->runEvent(CString("close-window")));
    EXPECT_TRUE(openAtPopupClosed);
    EXPECT_EQ(shared->getPopupWindow(), nullptr);
    EXPECT_EQ(shared->getPopupOpener(), "");
    EXPECT_FALSE(popup->isOpen());
    const Log log = takeLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 1], "popup-closed opener");
}

TEST_F(WindowClose, ClosingTheNativeSideShowsTheCursorLeavesTheTimersAndHappensOnce)
{
    embedMain();
    auto* w = logging(place("test:settings", "settings", {}));
    ASSERT_TRUE(w->isOpen());
    const ViewHandle native = w->getNativeWindow();
    // Two hides count as one on the desktop, so the depth is 1. The close has to bring back the
    // cursor however many hides were asked for, and reset the shared count to 0 as well.
    shared->showCursor(false);
    shared->showCursor(false);
    ASSERT_EQ(desktop.ui.cursorHideDepth(), 1);
    // Kept aside because getRenderTimer() returns null after the close, while the timer's name is
    // still needed to search the listen map.
    CObject* renderTimer = w->getRenderTimer();
    CObject* posTimer = w->getActualPosTimer();
    ASSERT_TRUE(w->getListenMap().contains(renderTimer->getFullName()));

    takeLog();
    w->closeNative();
    EXPECT_TRUE(takeLog().empty()) << "the view's end raised close-window again";
    EXPECT_FALSE(w->isOpen());
    EXPECT_EQ(w->getContentView(), kNoView);
    EXPECT_EQ(desktop.ui.frame(native), CUIRect{}); // the window is gone
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 0);
    EXPECT_EQ(shared->getHIDInfo().cursorHideCount, 0);
    EXPECT_FALSE(shared->getHIDInfo().isCursorHidden);
    EXPECT_EQ(w->getRenderTimer(), nullptr);
    EXPECT_FALSE(w->getListenMap().contains(renderTimer->getFullName()));
    // Only the render timer's entry is dropped; the position timer stays in the listen map after
    // the close.
    EXPECT_TRUE(w->getListenMap().contains(posTimer->getFullName()));
    // A paint count of 0 puts the window back in the state before its first paint.
    EXPECT_EQ(w->getPaintCount(), 0);

    // A second time: nothing (no cursor show, no log line).
    const size_t lines = log.texts.size();
    // The cursor is hidden again so that a second close doing any work would be noticed: it would
    // bring the depth back from 1 to 0.
    shared->showCursor(false);
    w->closeNative();
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 1);
    EXPECT_EQ(log.texts.size(), lines);
    // Balances the hide made for this check.
    shared->showCursor(true);
}

} // namespace
} // namespace zel

namespace zel {
namespace {

using namespace zel::test;

TEST_F(OpenCloseTest, ClosingTheNativeSideReleasesTheKeyboardUnlessAHelperWindowCloses)
{
    embedMain();
    for (const char* tag : {"test:settings", "test:helper"}) {
        SCOPED_TRACE(tag);
        auto* w = logging(place(tag, "w", {}));
        ASSERT_NE(w->getContentViewEvents(), nullptr);
        CWindowContentView* events = w->getContentViewEvents();
        CWindowContentView::setKeyCaptureWindow(events);
        w->closeNative();
        const bool helper = std::string(tag) == "test:helper";
        // The settings window gives up the keyboard as it closes, while the helper leaves the
        // capture as it was.
        EXPECT_EQ(CWindowContentView::getKeyCaptureWindow(), helper ? events : nullptr);
        // The capture is held statically, so the helper's would otherwise outlast its window and
        // reach into the next test.
        CWindowContentView::releaseKeyCaptureWindow(events);
        // Both passes use the name "w", so the first window has to go before the second is placed.
        CObject::destroy(w->getRootView());
    }
}

} // namespace
} // namespace zel
