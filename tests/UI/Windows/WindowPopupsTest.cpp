// The current popup: deactivation and re-activation before the deactivate
// tick, the opener's window moving, "popup-changed", "popup-close" and the
// window commands "minimize-window" and "constrain-window".
#include "UI/Windows/OpenCloseFixture.h"

namespace zel {
namespace {

using namespace zel::test;

using WindowPopups = OpenCloseTest;
using Log = std::vector<std::string>;

// Compares whole lines, so a "close-window" or "pre-close-window" line for the same root does not
// count: only the step that performs the close on a window still open does.
bool closedBy(const Log& log, const std::string& root)
{
    for (const std::string& line : log)
        if (line == "perform-close-window (open) " + root)
            return true;
    return false;
}

// Deactivating only marks the popup; whether it closes is decided when "deactivate-timer" runs.
// The test runs that event itself, which leaves room to activate another window in between.
// Activating the popup or a window inside it cancels the close, while activating the main window,
// or nothing, lets it go ahead.
TEST_F(WindowPopups, ADeactivatedPopupClosesAtTheNextTickUnlessItsOwnTreeIsActivatedFirst)
{
    embedMain();
    struct Case {
        const char* activated; // "popup", "inner" (a window inside the popup), "main" or ""
        bool closes;
    };
    for (const Case& c : {Case{"popup", false}, Case{"inner", false}, Case{"main", true}, Case{"", true}}) {
        SCOPED_TRACE(c.activated);
        CLoggingRenderer* popup = openPopup();
        ASSERT_NE(popup, nullptr);
        // Placed under the popup's own "item" view, which is what makes activating it count as
        // activity in the popup's tree.
        CProbeRenderer* inner = place("test:helper", "inner", {}, popup->getRootView()->findChild(CString("item")));
        ASSERT_NE(inner, nullptr);
        // Discards what opening the two windows logged, so that the check after the tick sees only
        // later lines.
        takeLog();
        ASSERT_OK(popup->runEvent(CString("deactivate-window")));
        EXPECT_TRUE(popup->getAttrBool(CString("popup-deactivated")));
        const std::string which = c.activated;
        // An empty case also lands on mainWindow here, but the check below keeps it from being
        // activated.
        CWindowRenderer* activated = which == "popup" ? popup : which == "inner" ? inner : mainWindow;
        if (!which.empty()) {
            ASSERT_OK(activated->runEvent(CString("activate-window")));
        }
        ASSERT_OK(popup->runEvent(CString("deactivate-timer")));
        EXPECT_EQ(closedBy(takeLog(), "popup-1"), c.closes);
        pumpBridge();
        // A popup that stayed open is destroyed by hand, since the next case opens its own under
        // the same name, "popup-1". In the closing cases nothing here destroys it, so the
        // assertion below shows that the close itself removed the window.
        if (!c.closes)
            CObject::destroy(popup->getRootView());
        ASSERT_EQ(windowAt("ui.main-window.opener.popup-1"), nullptr);
        ASSERT_OK(mainWindow->runEvent(CString("popup-changed"))); // forget it
    }
}

TEST_F(WindowPopups, DeactivatingAWindowThatIsNotTheCurrentPopupChangesNothing)
{
    embedMain();
    CLoggingRenderer* popup = openPopup();
    CProbeRenderer* other = place("test:settings", "settings", {});
    ASSERT_OK(other->runEvent(CString("deactivate-window")));
    // Stricter than a false value: the attribute must not have been created at all. The popup's
    // own flag is checked too, because the event must not be passed on to the current popup.
    EXPECT_FALSE(other->hasAttr(CString("popup-deactivated")));
    EXPECT_FALSE(popup->getAttrBool(CString("popup-deactivated")));
    // The tick alone closes nothing when no deactivation of the popup came before it.
    ASSERT_OK(popup->runEvent(CString("deactivate-timer")));
    EXPECT_TRUE(popup->isOpen());
}

TEST_F(WindowPopups, PopupChangedRecordsTheOpenerAloneWhenThePopupIsEmptyAndPopupCloseClosesTheCurrentOne)
{
    embedMain();
    CLoggingRenderer* popup = openPopup();
    CAttrMap args;
    args.get("opener").setText("ui.main-window.opener");
    args.get("popup").setText("");
    ASSERT_OK(mainWindow->runEvent(CString("popup-changed"), args));
    EXPECT_EQ(shared->getPopupOpener(), "ui.main-window.opener");
    // The popup is still open at this point; only the record of it is gone. That is why
    // "popup-close" below finds nothing to close: it goes by the record, not by which windows
    // exist.
    EXPECT_EQ(shared->getPopupWindow(), nullptr);
    // Nothing current: "popup-close" does nothing.
    takeLog();
    ASSERT_OK(mainWindow->runEvent(CString("popup-close")));
    EXPECT_TRUE(takeLog().empty());

    // Naming the popup's root view makes the same window current again; the opener in args is
    // unchanged from above.
    args.get("popup").setText("ui.main-window.opener.popup-1");
    ASSERT_OK(mainWindow->runEvent(CString("popup-changed"), args));
    EXPECT_EQ(shared->getPopupWindow(), popup);
    ASSERT_OK(mainWindow->runEvent(CString("popup-close")));
    EXPECT_TRUE(closedBy(takeLog(), "popup-1"));
}

TEST_F(WindowPopups, MovingTheOpenersWindowClosesItsPopupAndAHelperFirstTakesTheFocusFromIt)
{
    embedMain();
    for (const char* tag : {"test:popup", "test:helper"}) {
        SCOPED_TRACE(tag);
        CProbeRenderer* settings = place("test:settings", "settings", {});
        CObject* button = settings->getRootView()->findChild(CString("button"));
        const bool helper = std::string(tag) == "test:helper";
        // The button is both the parent of the new window and its "opener", so the window to watch
        // for movement is settings, not the main window.
        ASSERT_OK(request(button->getFullName().toStdString(), tag, "popup", {{"opener", button->getFullName().toStdString()}}));
        CLoggingRenderer* popup = windowAt("ui.settings.button.popup");
        ASSERT_NE(popup, nullptr);
        // The first tick takes down where the opener's window stands; later ticks compare against
        // that.
        ASSERT_OK(popup->runEvent(CString("popup-position-timer")));
        takeLog();
        // Not moved: nothing.
        ASSERT_OK(popup->runEvent(CString("popup-position-timer")));
        EXPECT_TRUE(takeLog().empty());
        // One point to the right.
        CUIRect frame = desktop.ui.frame(settings->getNativeWindow());
        // A single point is enough, as there is no tolerance for small moves.
        frame.x += 1;
        desktop.ui.setFrame(settings->getNativeWindow(), frame);
        ASSERT_OK(popup->runEvent(CString("popup-position-timer")));
        const Log log = takeLog();
        ASSERT_FALSE(log.empty());
        if (helper) {
            EXPECT_EQ(log[0], "focus-lost settings");
        }
        // For the helper the "focus-lost" line takes index 0 and pushes the close to index 1; for
        // the popup the close comes first.
        EXPECT_EQ(log[helper ? 1 : 0], "close-window popup");
        pumpBridge();
        // Frees the name "settings" for the next tag, which places its own window under it.
        CObject::destroy(settings->getRootView());
    }
}

// A recorded position of (0, 0) means none has been recorded yet. The jump from (0, 0) to (5, 40)
// is therefore stored and closes nothing, while the next move, from (5, 40) to (5, 41), is
// measured against a real position and closes the popup.
TEST_F(WindowPopups, AnOpenerWindowAtTheOriginCountsAsNotRecorded)
{
    embedMain();
    CProbeRenderer* settings = place("test:settings", "settings", {});
    const ViewHandle native = settings->getNativeWindow();
    desktop.ui.setFrame(native, CUIRect{0, 0, 300, 200}); // seen so at the popup's first tick
    CObject* button = settings->getRootView()->findChild(CString("button"));
    ASSERT_OK(request(button->getFullName().toStdString(), "test:popup", "popup", {{"opener", button->getFullName().toStdString()}}));
    CLoggingRenderer* popup = windowAt("ui.settings.button.popup");
    ASSERT_NE(popup, nullptr);
    takeLog();
    desktop.ui.setFrame(native, CUIRect{5, 40, 300, 200});
    ASSERT_OK(popup->runEvent(CString("popup-position-timer")));
    EXPECT_TRUE(takeLog().empty()); // taken as the first recording
    desktop.ui.setFrame(native, CUIRect{5, 41, 300, 200});
    ASSERT_OK(popup->runEvent(CString("popup-position-timer")));
    // The whole log is compared, so the order of the steps matters too: the button hears
    // "popup-closed" only after the close has been performed.
    EXPECT_EQ(takeLog(), (Log{"close-window popup", "pre-close-window popup", "perform-close-window (open) popup",
                              "popup-closed button"}));
}

TEST_F(WindowPopups, MinimizeActsOnAWindowOfItsOwnOnly)
{
    embedMain();
    const ViewHandle hostView = mainWindow->getContentView();
    // The embedded main window lives in a host's view, so the event must leave it open and the
    // host view's frame not empty.
    ASSERT_OK(mainWindow->runEvent(CString("minimize-window")));
    EXPECT_TRUE(mainWindow->isOpen());
    EXPECT_FALSE(desktop.ui.frame(hostView) == CUIRect{});

    CProbeRenderer* settings = place("test:settings", "settings", {});
    // Checked first, so that the hidden state below can only come from the event.
    ASSERT_TRUE(desktop.ui.isVisible(settings->getNativeWindow()));
    ASSERT_OK(settings->runEvent(CString("minimize-window")));
    EXPECT_FALSE(desktop.ui.isVisible(settings->getNativeWindow()));
}

TEST_F(WindowPopups, ConstrainBringsAWindowBackOntoItsScreen)
{
    embedMain();
    CProbeRenderer* settings = place("test:settings", "settings", {});
    const ViewHandle native = settings->getNativeWindow();
    // The right edge is at 1850 + 300 = 2150, 230 points past 1920, and the bottom at 1000 + 200 =
    // 1200, 120 points past 1080, so both axes need correcting.
    desktop.ui.setFrame(native, CUIRect{1850, 1000, 300, 200}); // mostly off the main screen
    ASSERT_OK(settings->runEvent(CString("constrain-window")));
    const CUIRect frame = desktop.ui.frame(native);
    EXPECT_LE(frame.x + frame.width, 1920.0);
    EXPECT_LE(frame.y + frame.height, 1080.0);
}

} // namespace
} // namespace zel
