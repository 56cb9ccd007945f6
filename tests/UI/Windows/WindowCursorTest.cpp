// What other objects raise on a window about the mouse: cursor moves and
// the wrap-around at the screen's edges (also end to end with a drag
// tracker), auto-clicks, dropped files, the host's wheel; and the window
// queries.
#include "Core/TestObjects.h"
#include "UI/Views/CDragInfo.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Windows/OpenCloseFixture.h"

namespace zel {
namespace {

using namespace zel::test;
using Log = std::vector<std::string>;

// Registered in addition to the base fixture's classes, so that useRealSettings() can create the
// real settings object by its tag.
inline const CCreatorRecord kCursorClasses[] = {
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
};

// One screen whose visible frame is (0, 0, 1440, 875).
const CScreenInfo kScreen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1.0};

class WindowCursor : public OpenCloseTest {
protected:
    // The screen is set before the main window is embedded, and the position is updated last so
    // that onMain() can work from an actual screen rectangle.
    void SetUp() override
    {
        registerMissingClasses(kCursorClasses);
        OpenCloseTest::SetUp();
        desktop.ui.setScreens({kScreen});
        embedMain();
        ASSERT_OK(mainWindow->updateActualPos(false));
    }

    CHIDInfo& hid() { return shared->getHIDInfo(); }
    // Writes only the stored pointer and event positions. The headless backend's own pointer does
    // not move, and no input event or warp results.
    void pointerAt(double x, double y)
    {
        hid().pointerX = hid().eventX = x;
        hid().pointerY = hid().eventY = y;
    }
    // The main window's pixel (x, y) on the screen.
    CUIPoint onMain(double x, double y) const
    {
        // A plain offset by the window's origin, without scaling: pixel (250, 60) becomes (r.x +
        // 250, r.y + 60).
        const CUIRect r = mainWindow->getScreenRect();
        return CUIPoint{r.x + x, r.y + y};
    }
    void pointerOnMain(double x, double y)
    {
        const CUIPoint p = onMain(x, y);
        pointerAt(p.x, p.y);
    }
    // The tree's stand-in becomes the real global settings (drags read them).
    void useRealSettings()
    {
        CObject::destroy(root->findObject(CString(CGlobalSettings::kPath)));
        CAttrMap attrs;
        attrs.get("tablet-mode").setText("false");
        ASSERT_NE(addInitialised(ui(), CGlobalSettings::kTag, "global-settings", &attrs), nullptr);
    }
    // Counts matching lines, not matches: a line that holds the text twice adds one.
    int32_t logLinesWith(const std::string& text) const
    {
        int32_t n = 0;
        for (const std::string& line : log.texts)
            n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

// Notes the event position and the number of warps made so far at each update. A stored count of 0
// proves that the handler ran before the cursor was moved.
class RecordingHandler : public CHIDInfoUpdateHandler {
public:
    // Keeps references to both objects, so it must not outlive the fixture's members.
    RecordingHandler(CHIDInfo& hid, const CHeadlessPlatformUI& ui) : hid_(hid), ui_(ui) {}
    void onHIDInfoUpdate() override
    {
        seen.push_back(CUIPoint{hid_.eventX, hid_.eventY});
        warpsBefore.push_back(ui_.warps().size());
    }
    std::vector<CUIPoint> seen;
    std::vector<size_t> warpsBefore;

private:
    CHIDInfo& hid_;
    const CHeadlessPlatformUI& ui_;
};

TEST_F(WindowCursor, ThePointerWrapsAtTheMarginsOfTheVisibleFrame)
{
    struct Case {
        CUIPoint from;
        bool moves;
        CUIPoint to;
    };
    // The margin is 70 on each side, and a wrap shifts the pointer by the frame's size less two
    // margins: 1440 - 140 = 1300 across and 875 - 140 = 735 down. So x=1400 goes to 100, x=50 to
    // 1350, y=860 to 125 and y=30 to 765. The last point is clear of all margins and stays.
    const Case cases[] = {
        {{1400, 400}, true, {100, 400}},
        {{50, 400}, true, {1350, 400}},
        {{700, 860}, true, {700, 125}},
        {{700, 30}, true, {700, 765}},
        {{500, 400}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.x) + "," + std::to_string(c.from.y));
        // The list of warps keeps growing over the cases, so each one is measured against its own
        // starting count.
        const size_t before = desktop.ui.warps().size();
        pointerAt(c.from.x, c.from.y);
        ASSERT_OK(mainWindow->runEvent(CString("wrap-around-mouse-cursor")));
        ASSERT_EQ(desktop.ui.warps().size(), before + (c.moves ? 1 : 0));
        if (c.moves) {
            EXPECT_EQ(desktop.ui.warps().back(), c.to);
            // The stored position has to follow the warp, not just the cursor on the screen.
            EXPECT_EQ(hid().pointerX, c.to.x);
            EXPECT_EQ(hid().pointerY, c.to.y);
        }
    }
}

TEST_F(WindowCursor, AMoveTellsTheDragTrackersTheNewPositionBeforeTheCursorJumps)
{
    RecordingHandler first(hid(), desktop.ui);
    // With two handlers the test shows that both are told before the jump, not just the first.
    RecordingHandler second(hid(), desktop.ui);
    hid().updateHandlers.add(&first);
    hid().updateHandlers.add(&second);
    CAttrMap args;
    args.get("x").setDouble(321);
    args.get("y").setDouble(123);
    ASSERT_OK(mainWindow->runEvent(CString("move-mouse-cursor"), args));
    for (RecordingHandler* h : {&first, &second}) {
        ASSERT_EQ(h->seen.size(), 1u);
        EXPECT_EQ(h->seen[0], (CUIPoint{321, 123}));
        EXPECT_EQ(h->warpsBefore[0], 0u);
    }
    EXPECT_EQ(desktop.ui.warps(), (std::vector<CUIPoint>{{321, 123}}));
    EXPECT_EQ(hid().pointerX, 321);
    EXPECT_EQ(hid().pointerY, 123);
    // The list holds the addresses of local handlers, so it is emptied before they go out of
    // scope.
    hid().updateHandlers.clear();
}

TEST_F(WindowCursor, ADisplayThatCannotMoveThePointerSkipsMovesAndWrapsWithOneLogLine)
{
    desktop.ui.setCanWarpPointer(false);
    RecordingHandler handler(hid(), desktop.ui);
    hid().updateHandlers.add(&handler);
    pointerAt(1400, 400);
    // A wrap that cannot be carried out still counts as success, and so does the move below.
    ASSERT_OK(mainWindow->runEvent(CString("wrap-around-mouse-cursor")));
    CAttrMap args;
    args.get("x").setDouble(5);
    args.get("y").setDouble(6);
    ASSERT_OK(mainWindow->runEvent(CString("move-mouse-cursor"), args));
    EXPECT_TRUE(desktop.ui.warps().empty());
    EXPECT_TRUE(handler.seen.empty());
    // Neither the wrap, which would give 100, nor the move to 5 touched the stored position.
    EXPECT_EQ(hid().pointerX, 1400);
    // Two skipped requests share one line, so the message is not repeated for each.
    EXPECT_EQ(logLinesWith("cursor moves are skipped"), 1);
    hid().updateHandlers.clear();
}

TEST_F(WindowCursor, AHidingDragWrapsAtTheEdgeWithoutAJumpAndPutsTheCursorBack)
{
    // Has to come before beginDrag(), because drags read these settings.
    useRealSettings();
    auto* text = dynamic_cast<CView*>(root->findObject(CString("ui.main-window.text")));
    ASSERT_NE(text, nullptr);
    const CUIPoint start = onMain(250, 60);
    pointerAt(start.x, start.y);
    CDragInfo drag;
    ASSERT_OK(drag.beginDrag(text, nullptr, CDragInfo::Axis::Vertical, true, true));
    pointerAt(start.x, 820);
    drag.update(false, true);
    // The y of a step is the whole distance since the drag began, while dy, checked below, is the
    // motion since the last update.
    EXPECT_EQ(drag.getStep().y, 820 - start.y);
    // Past the bottom margin (875 - 70): up by a screen less two margins.
    drag.wrapMouseCursor();
    ASSERT_EQ(desktop.ui.warps().size(), 1u);
    // 820 - (875 - 2 * 70) = 85.
    EXPECT_EQ(desktop.ui.warps()[0], (CUIPoint{start.x, 85}));
    // Ten pixels on from where the wrap put the cursor. Measured from 820, the motion would
    // wrongly come out as -725.
    pointerAt(start.x, 95);
    drag.update(false, true);
    EXPECT_EQ(drag.getStep().dy, 10.0); // the wrap itself is no motion
    // The total carries on across the wrap as if the pointer had reached 830.
    EXPECT_EQ(drag.getStep().y, 820 - start.y + 10);
    drag.endDrag();
    EXPECT_EQ(desktop.ui.cursorHideCalls(), 1);
    // The one hide call has been balanced, so the cursor is visible again after the drag.
    EXPECT_EQ(desktop.ui.cursorHideDepth(), 0);
    ASSERT_EQ(desktop.ui.warps().size(), 2u);
    // The second warp comes from endDrag() and returns the cursor to where the drag began.
    EXPECT_EQ(desktop.ui.warps()[1], start);
}

TEST_F(WindowCursor, AutoClicksComeOnePeriodAfterSchedulingAndResetPostponesThem)
{
    CLoggingRenderer* w = logging(place("test:clicking", "clicking", {}));
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->getAutoClickTimer(), nullptr);
    ASSERT_OK(w->updateActualPos(false));
    const CUIRect r = w->getScreenRect();
    pointerAt(r.x + 50, r.y + 40);
    takeLog();
    struct Step {
        double time;
        const char* event;
        bool clicks;
    };
    // The period is 0.5. The first run only sets the due time to 10.5, and a click comes as soon
    // as the time equals it, which moves it to 11.0. The reset at 10.7 counts from that moment,
    // giving 11.2, so the run at 11.0 stays silent.
    const Step steps[] = {
        {10.0, "auto-click-timer", false}, // only schedules 10.5
        {10.4, "auto-click-timer", false},  {10.5, "auto-click-timer", true},  // next 11.0
        {10.7, "reset-auto-click", false},  {11.0, "auto-click-timer", false}, // postponed to 11.2
        {11.2, "auto-click-timer", true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.time) + " " + s.event);
        // Time is set by hand, so the steps do not depend on how fast the test runs.
        shared->setCurrentTime(s.time);
        ASSERT_OK(w->runEvent(CString(s.event)));
        EXPECT_EQ(takeLog(), s.clicks ? Log{"auto-click x=50 y=40 text"} : Log{});
    }
}

TEST_F(WindowCursor, AnAutoClickGoesToAnEnabledTextViewUnderThePointerPastClickThroughViews)
{
    ASSERT_OK(rootOfMain()->setAttribute(CString("auto-click-timeout"), CString("0.5")));
    struct Case {
        CUIPoint at; // main window pixels
        bool blocked;
        const char* clicked;
    };
    // Clicks arrive in the text view's own coordinates. Its origin is at (200, 40) in the main
    // window, so (225, 65) becomes (25, 25) and (280, 50) becomes (80, 10).
    const Case cases[] = {
        {{225, 65}, false, "auto-click x=25 y=25 text"}, // through the click-through cover
        {{280, 50}, false, "auto-click x=80 y=10 text"},
        {{220, 140}, false, nullptr}, // disabled
        {{470, 70}, false, nullptr},  // a plain view
        {{280, 50}, true, nullptr},   // the window is blocked
    };
    double now = 20.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        // Written for each case, true or false, because the attribute lasts beyond the case that
        // set it.
        ASSERT_OK(rootOfMain()->setAttribute(CString("is-blocked"), CString(c.blocked ? "true" : "false")));
        pointerOnMain(c.at.x, c.at.y);
        shared->setCurrentTime(now);
        // Sets the due time to now + 0.5, exactly the time given to the timer run below. A case
        // without a click is therefore silent because of its target, not because it came too
        // early.
        ASSERT_OK(mainWindow->runEvent(CString("reset-auto-click")));
        shared->setCurrentTime(now + 0.5);
        takeLog();
        ASSERT_OK(mainWindow->runEvent(CString("auto-click-timer")));
        EXPECT_EQ(takeLog(), c.clicked != nullptr ? Log{c.clicked} : Log{});
        // Steps past the due time of the case just finished.
        now += 1.0;
    }
}

TEST_F(WindowCursor, DroppedFilesReachTheNearestViewThatTakesThemWithTheWindowsArguments)
{
    struct Case {
        CUIPoint at;
        bool taken;
    };
    // The first two points lead to the same "drop-zone" view. The third finds no taker, which is
    // still a success, only without a log entry.
    for (const Case& c : {Case{{350, 60}, true}, Case{{350, 120}, true}, Case{{470, 70}, false}}) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        const CUIPoint p = onMain(c.at.x, c.at.y);
        const std::string x = std::to_string(int(p.x));
        const std::string y = std::to_string(int(p.y));
        CAttrMap args;
        args.get("count").setText("1");
        args.get("0").setText("/tmp/bank.cbf");
        args.get("x").setText(x.c_str());
        args.get("y").setText(y.c_str());
        takeLog();
        ASSERT_OK(mainWindow->runEvent(CString("drop-files"), args));
        EXPECT_EQ(takeLog(), c.taken ? Log{"drop-files count=1 0=/tmp/bank.cbf x=" + x + " y=" + y + " drop-zone"} : Log{});
        // The stored pointer takes the drop position even when no view accepts the files.
        EXPECT_EQ(hid().pointerX, p.x);
    }
}

TEST_F(WindowCursor, FilesDroppedOnTheDesktopReachTheViewThatTakesThem)
{
    CProbeRenderer* settings = place("test:settings", "settings", {{"is-drop-files-enabled", "true"}});
    const CUIRect frame = desktop.ui.frame(settings->getNativeWindow());
    takeLog();
    // Goes through the backend, so the whole path from the native window to the view is covered,
    // not just the window's event.
    ASSERT_TRUE(desktop.ui.dropFiles({"/tmp/a.cpf", "/tmp/b.cpf"}, CUIPoint{frame.x + 150, frame.y + 150}));
    const Log log = takeLog();
    ASSERT_EQ(log.size(), 1u);
    // Checks only the start of the line, up to "x=", because the coordinates depend on where the
    // window was placed.
    EXPECT_EQ(log[0].rfind("drop-files count=2 0=/tmp/a.cpf x=", 0), 0u) << log[0];
    // The last nine characters are a space and the eight letters of the view's name.
    EXPECT_EQ(log[0].substr(log[0].size() - 9), " settings");
    EXPECT_EQ(hid().pointerX, frame.x + 150);
}

TEST_F(WindowCursor, TheHostsWheelRunsAtTheStoredPointerWithTheCurrentModifiersAndAlwaysAnswersTrue)
{
    desktop.ui.setModifiers(ModifierKey::kAlt | ModifierKey::kShift);
    pointerAt(300, 200);
    takeLog();
    EXPECT_TRUE(mainWindow->onHostMouseWheel(false));
    // The flag selects the direction: false gives delta=1 and true gives delta=-1.
    EXPECT_TRUE(mainWindow->onHostMouseWheel(true));
    EXPECT_EQ(takeLog(), (Log{"mouse-wheel delta=1 x=300 y=200 is-button-l=0 is-button-r=0 is-alt=1 is-ctrl=0 "
                              "is-shift=1 main-window",
                              "mouse-wheel delta=-1 x=300 y=200 is-button-l=0 is-button-r=0 is-alt=1 is-ctrl=0 "
                              "is-shift=1 main-window"}));
    EXPECT_EQ(hid().pointerX, 300); // kept, not read from the system
    // Makes the wheel event fail. The host still gets true, and the error shows up only in the
    // log.
    mainLogging()->wheelError = "wheel broke";
    EXPECT_TRUE(mainWindow->onHostMouseWheel(false));
    EXPECT_EQ(logLinesWith("wheel broke"), 1);
}

TEST_F(WindowCursor, QueriesGiveTheActualRectTheBrightnessAndTheOutermostOpener)
{
    CProbeRenderer* settings = place("test:settings", "settings", {});
    // Moves the native window directly, so the query has to report the window's real frame and not
    // the place it was opened at.
    desktop.ui.setFrame(settings->getNativeWindow(), CUIRect{410, 320, 300, 200});
    EXPECT_EQ(settings->getWindowRect(), (CUIRect{410, 320, 300, 200}));
    EXPECT_EQ(settings->getBrightnessFactor(), 1.0);

    CLoggingRenderer* outer = openPopup();
    ASSERT_NE(outer, nullptr);
    const std::string item = "ui.main-window.opener.popup-1.item";
    // The second popup is opened from a view inside the first, which gives a chain of two openers:
    // popup-2 leads to the item in popup-1, and that to the opener in the main window.
    ASSERT_OK(request(item, "test:popup", "popup-2", {{"opener", item}}));
    CLoggingRenderer* inner = windowAt(item + ".popup-2");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(CWindowRenderer::findOriginalOpenerView(inner), mainWindow);
    EXPECT_EQ(CWindowRenderer::findOriginalOpenerView(outer), mainWindow);
    // The search may also start from an ordinary view inside a popup, not only from a window.
    EXPECT_EQ(CWindowRenderer::findOriginalOpenerView(inner->getRootView()->findChild(CString("item"))), mainWindow);
    EXPECT_EQ(CWindowRenderer::findOriginalOpenerView(mainWindow), mainWindow);
    // Without an opener the search ends where it began, as it does for the main window.
    EXPECT_EQ(CWindowRenderer::findOriginalOpenerView(settings), settings);
}

} // namespace
} // namespace zel
