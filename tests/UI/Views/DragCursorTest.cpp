// The cursor steps of drags, on the recording window of "ViewWindows.xml":
// the window's "move-mouse-cursor" and "wrap-around-mouse-cursor" with their
// arguments, and the shared window data's hide count. Where a step depends
// on the pointer the window puts there, the recording window acts as a real
// one: a recorded cursor move sets the input state's pointer and tells the
// running drags.

#include "Platform/CHeadlessPlatformUI.h"
#include "UI/Views/CDragInfo.h"
#include "UI/Views/CGlobalSettings.h"
#include "Core/TestObjects.h"
#include "ViewWindowFixture.h"
#include "support/Ulps.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zel {
namespace {

using Axis = CDragInfo::Axis;

inline const CCreatorRecord kSettingsClass[] = {
    {CGlobalSettings::kTag, &CGlobalSettings::create, &CGlobalSettings::bindClass},
};

class DragCursor : public test::ViewWindowTest {
protected:
    void SetUp() override
    {
        ViewWindowTest::SetUp();
        previousUI_ = CPlatformUI::setInstance(&platform);
        test::registerMissingClasses(kSettingsClass);
        // The tree's stand-in becomes the real settings object.
        CObject* ui = root->findObject(CString("ui"));
        CObject::destroy(root->findObject(CString(CGlobalSettings::kPath)));
        CAttrMap attrs;
        attrs.get("shift-key-precision").setText("0.5");
        attrs.get("tablet-mode").setText("false");
        settings = dynamic_cast<CGlobalSettings*>(
            test::addInitialised(ui, CGlobalSettings::kTag, "global-settings", &attrs));
        ASSERT_NE(settings, nullptr);

        // A window at (100, 50) on a display of backing factor 2.
        recorder->setNativeOpen(true);
        recorder->setOrigin(100, 50);
        recorder->setActual(100, 50);
        main->getArea()->setScales(2.0, 2.0);
        pointerAt(110, 60); // (20, 20) in drag coordinates
        recorder->calls.clear();
        log.clear();
    }
    void TearDown() override
    {
        CPlatformUI::setInstance(previousUI_);
        ViewWindowTest::TearDown();
    }

    void pointerAt(double x, double y)
    {
        hid().eventX = hid().pointerX = x;
        hid().eventY = hid().pointerY = y;
    }
    void setTabletMode(bool on) { EXPECT_OK(settings->setAttribute(CString("tablet-mode"), CString(on ? "true" : "false"))); }
    // The recording window moves the pointer as the real one does: the
    // input state first, then the running drags are told.
    void actAsRealWindow()
    {
        recorder->onCall = [this](const test::CRecordingWindow::Call& call) {
            if (call.event != "move-mouse-cursor")
                return;
            pointerAt(std::stod(call.args.at("x")), std::stod(call.args.at("y")));
            for (CHIDInfoUpdateHandler* handler : hid().updateHandlers)
                handler->onHIDInfoUpdate();
        };
    }
    // The hide count at each cursor move of the window.
    std::vector<int32_t> hideCountsAtMoves;
    void watchMoves()
    {
        recorder->onCall = [this](const test::CRecordingWindow::Call& call) {
            if (call.event == "move-mouse-cursor")
                hideCountsAtMoves.push_back(hid().cursorHideCount);
        };
    }
    // How often the window was asked for `event`.
    long calls(const std::string& event) const
    {
        const std::vector<std::string> all = recorder->events();
        return std::count(all.begin(), all.end(), event);
    }
    std::string lastMove() const
    {
        return std::to_string(recorder->lastNumber("move-mouse-cursor", "x")) + "," +
               std::to_string(recorder->lastNumber("move-mouse-cursor", "y"));
    }

    CHeadlessPlatformUI platform;
    CGlobalSettings* settings = nullptr;

private:
    CPlatformUI* previousUI_ = nullptr;
};

TEST_F(DragCursor, AHidingDragHidesOnceAndPutsTheCursorBackAtItsStart)
{
    watchMoves();
    CDragInfo drag;
    EXPECT_OK(drag.beginDrag(main, nullptr, Axis::Vertical, true, true));
    EXPECT_EQ(drag.getStart(), (CViewPoint{20, 20}));
    EXPECT_EQ(hid().cursorHideCount, 0);
    for (int i = 0; i < 3; ++i) {
        pointerAt(110, 61 + i);
        drag.update(false, true);
        EXPECT_EQ(hid().cursorHideCount, 1);
    }
    EXPECT_EQ(drag.getStep().y, 6.0);
    EXPECT_TRUE(hid().isCursorHidden);
    EXPECT_EQ(platform.cursorHideCalls(), 1);
    EXPECT_TRUE(recorder->calls.empty());

    drag.endDrag();
    // Window origin + start / backing factor, while still hidden; then shown.
    EXPECT_EQ(recorder->events(), (std::vector<std::string>{"update-window-origin", "move-mouse-cursor"}));
    EXPECT_EQ(lastMove(), "110.000000,60.000000");
    EXPECT_EQ(hideCountsAtMoves, (std::vector<int32_t>{1}));
    EXPECT_EQ(hid().cursorHideCount, 0);
    EXPECT_FALSE(hid().isCursorHidden);
    EXPECT_EQ(platform.cursorHideDepth(), 0);
    EXPECT_TRUE(log.texts.empty()) << log.texts.front();
}

TEST_F(DragCursor, RestoringHidesFirstOnlyWhenTheDragHides)
{
    const struct {
        bool hide;
        int32_t countAtMove;
        int hideCalls;
    } cases[] = {{true, 1, 1}, {false, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hide ? "hiding" : "not hiding");
        hideCountsAtMoves.clear();
        watchMoves();
        const int callsBefore = platform.cursorHideCalls();
        CDragInfo drag;
        EXPECT_OK(drag.beginDrag(main, nullptr, Axis::Horizontal, c.hide, true));
        pointerAt(300, 300); // no update: not hidden yet
        drag.endDrag();
        EXPECT_EQ(hideCountsAtMoves, (std::vector<int32_t>{c.countAtMove}));
        EXPECT_EQ(lastMove(), "110.000000,60.000000");
        EXPECT_EQ(platform.cursorHideCalls() - callsBefore, c.hideCalls);
        EXPECT_EQ(hid().cursorHideCount, 0);
        pointerAt(110, 60);
    }
}

TEST_F(DragCursor, InTabletModeOrWithoutSettingsTheCursorIsLeftAlone)
{
    for (const bool withSettings : {true, false}) {
        SCOPED_TRACE(withSettings ? "tablet mode" : "no settings object");
        if (withSettings) {
            setTabletMode(true);
        } else {
            CObject::destroy(settings);
            settings = nullptr;
        }
        recorder->calls.clear();
        CDragInfo drag;
        EXPECT_OK(drag.beginDrag(main, nullptr, Axis::Horizontal, true, true));
        pointerAt(115, 60);
        drag.update(true, true); // Shift held
        // Tablet mode keeps the fine factor; without settings it is 1.
        EXPECT_LE(test::ulpsBetween(drag.getStep().dx, withSettings ? 2.581988897471611 : 10.0), 2);
        drag.hideMouseCursor();
        drag.centerMouseCursor({0, 0, 10, 10});
        drag.wrapMouseCursor();
        drag.endDrag();
        EXPECT_TRUE(recorder->calls.empty()) << recorder->events().front();
        EXPECT_EQ(hid().cursorHideCount, 0);
        EXPECT_EQ(platform.cursorHideCalls(), 0);
        pointerAt(110, 60);
    }
}

TEST_F(DragCursor, SwitchingTabletModeDuringADragActsAtTheNextStep)
{
    CDragInfo drag;
    EXPECT_OK(drag.beginDrag(main, nullptr, Axis::Horizontal, true, true));
    setTabletMode(true);
    pointerAt(111, 60);
    drag.update(false, true);
    EXPECT_EQ(hid().cursorHideCount, 0);
    setTabletMode(false);
    pointerAt(112, 60);
    drag.update(false, true);
    EXPECT_EQ(hid().cursorHideCount, 1);

    // Hidden, then tablet mode: the end shows the cursor without moving it.
    setTabletMode(true);
    drag.endDrag();
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(hid().cursorHideCount, 0);
    EXPECT_EQ(platform.cursorHideDepth(), 0);
}

TEST_F(DragCursor, BeginningAgainShowsTheCursorTheRunningDragHid)
{
    CDragInfo drag;
    EXPECT_OK(drag.beginDrag(main, nullptr, Axis::Horizontal, true, false));
    pointerAt(120, 60);
    drag.update(false, true);
    ASSERT_EQ(hid().cursorHideCount, 1);

    EXPECT_OK(drag.beginDrag(main, nullptr, Axis::Horizontal, true, false));
    EXPECT_EQ(hid().cursorHideCount, 0);
    EXPECT_FALSE(drag.isCursorHiddenByDrag());
    EXPECT_EQ(hid().updateHandlers.count(), 1);
    pointerAt(125, 60);
    drag.update(false, true);
    EXPECT_EQ(hid().cursorHideCount, 1);
    drag.endDrag();
    EXPECT_EQ(hid().cursorHideCount, 0);
    EXPECT_EQ(platform.cursorHideDepth(), 0);
    EXPECT_TRUE(log.texts.empty()) << log.texts.front(); // no hide/show mismatch
}

TEST_F(DragCursor, TheDestructorEndsARunningDrag)
{
    {
        CDragInfo drag;
        EXPECT_OK(drag.beginDrag(main, nullptr, Axis::Horizontal, true, true));
        pointerAt(130, 70);
        drag.update(false, true);
        EXPECT_EQ(hid().cursorHideCount, 1);
    }
    EXPECT_EQ(hid().cursorHideCount, 0);
    EXPECT_EQ(hid().updateHandlers.count(), 0);
    EXPECT_EQ(lastMove(), "110.000000,60.000000");
}

TEST_F(DragCursor, HideMouseCursorHoldsTheCursorAtTheStartAndItsMoveIsNoMotion)
{
    actAsRealWindow();
    CDragInfo drag;
    drag.hideMouseCursor(); // no drag: nothing
    EXPECT_TRUE(recorder->calls.empty());

    EXPECT_OK(drag.beginDrag(main, nullptr, Axis::Horizontal, true, false));
    pointerAt(140, 60);
    drag.hideMouseCursor();
    EXPECT_EQ(hid().cursorHideCount, 1);
    EXPECT_EQ(lastMove(), "110.000000,60.000000");
    drag.update(false, true); // the pointer is back where it began
    EXPECT_EQ(drag.getStep().dx, 0.0);
    drag.hideMouseCursor();
    EXPECT_EQ(hid().cursorHideCount, 1);
    pointerAt(111.5, 60);
    drag.update(false, true);
    EXPECT_EQ(drag.getStep().dx, 3.0);
    drag.endDrag();
    EXPECT_EQ(hid().cursorHideCount, 0);
}

TEST_F(DragCursor, CenterMouseCursorMakesTheCentreTheStartPoint)
{
    actAsRealWindow();
    place(main, {0, 0, 400, 200}, {0, 0, 400, 200});
    recorder->calls.clear();
    CDragInfo drag;
    drag.centerMouseCursor({10, 20, 40, 60}); // before any drag: needs a view
    EXPECT_TRUE(recorder->calls.empty());

    EXPECT_OK(drag.beginDrag(main, nullptr, Axis::Horizontal, false, false));
    drag.centerMouseCursor({10, 20, 40, 60});
    // Centre (30, 50) in window pixels: screen 100 + 15, 50 + 25.
    EXPECT_EQ(lastMove(), "115.000000,75.000000");
    EXPECT_EQ(drag.getStart(), (CViewPoint{30, 50}));
    pointerAt(116, 75);
    drag.update(false, true);
    EXPECT_EQ(drag.getStep().dx, 2.0);
    EXPECT_EQ(drag.getDistance(), 2.0);
}

TEST_F(DragCursor, WrapRunsTheWindowEventAndForgetsTheLastPosition)
{
    CDragInfo drag;
    drag.wrapMouseCursor(); // no drag: nothing
    EXPECT_TRUE(recorder->calls.empty());

    EXPECT_OK(drag.beginDrag(main, nullptr, Axis::Horizontal, false, false));
    // The window moved the pointer elsewhere without telling the drag.
    pointerAt(10, 60);
    drag.wrapMouseCursor();
    EXPECT_EQ(recorder->events(), (std::vector<std::string>{"wrap-around-mouse-cursor"}));
    EXPECT_EQ(drag.getLast(), (CViewPoint{-180, 20}));
    drag.update(false, true);
    EXPECT_EQ(drag.getStep().dx, 0.0);

    // A failing wrap is logged and dropped.
    recorder->failWith["wrap-around-mouse-cursor"] = "@zelstr_Test_wrap_Failed No room to wrap.";
    pointerAt(20, 60);
    drag.wrapMouseCursor();
    EXPECT_EQ(drag.getLast(), (CViewPoint{-160, 20}));
    bool logged = false;
    for (const std::string& line : log.texts)
        logged = logged || line.find("No room to wrap.") != std::string::npos;
    EXPECT_TRUE(logged);
    drag.endDrag();

    // A view without a window: nothing to run.
    CView* loose = view("ui.loose");
    ASSERT_NE(loose, nullptr);
    recorder->calls.clear();
    EXPECT_OK(drag.beginDrag(loose, nullptr, Axis::Horizontal, true, true));
    drag.wrapMouseCursor();
    drag.endDrag();
    EXPECT_TRUE(recorder->calls.empty());
}

// An absolute pointing device (a pen tablet, a remote desktop): the cursor
// moves of the window do not hold, the next event comes from where the
// pointer really is. The drag goes on from there without a jump and moves
// the cursor no more.
TEST_F(DragCursor, AWarpThatDoesNotHoldStopsTheWarpsAndCausesNoJump)
{
    // The window stores the moved position and tells the drags, but the
    // display keeps the pointer where the device holds it.
    double deviceX = 110;
    recorder->onCall = [this, &deviceX](const test::CRecordingWindow::Call& call) {
        if (call.event != "move-mouse-cursor")
            return;
        pointerAt(std::stod(call.args.at("x")), std::stod(call.args.at("y")));
        for (CHIDInfoUpdateHandler* handler : hid().updateHandlers)
            handler->onHIDInfoUpdate();
        pointerAt(deviceX, 60);
    };
    CDragInfo drag;
    EXPECT_OK(drag.beginDrag(main, nullptr, Axis::Horizontal, true, true));
    deviceX = 140;
    pointerAt(deviceX, 60);
    drag.update(false, true);
    EXPECT_EQ(drag.getStep().dx, 60.0);
    drag.hideMouseCursor(); // sent back to 110: does not hold
    EXPECT_EQ(calls("move-mouse-cursor"), 1);
    deviceX = 141;
    pointerAt(deviceX, 60);
    drag.update(false, true);
    EXPECT_EQ(drag.getStep().dx, 2.0); // the real motion, not back to the start
    EXPECT_EQ(drag.getStep().x, 62.0);
    // No further moves: neither holding at the start, nor wrapping, nor the
    // restore at the end.
    drag.hideMouseCursor();
    drag.wrapMouseCursor();
    deviceX = 142;
    pointerAt(deviceX, 60);
    drag.update(false, true);
    EXPECT_EQ(drag.getStep().dx, 2.0);
    drag.endDrag();
    EXPECT_EQ(calls("move-mouse-cursor"), 1);
    EXPECT_EQ(calls("wrap-around-mouse-cursor"), 0);

    // The next drag tries the moves again; one that holds keeps them on.
    actAsRealWindow();
    EXPECT_OK(drag.beginDrag(main, nullptr, Axis::Horizontal, true, true));
    pointerAt(150, 60);
    drag.update(false, true);
    drag.hideMouseCursor();
    drag.update(false, true);
    EXPECT_EQ(drag.getStep().dx, 0.0);
    drag.endDrag();
    EXPECT_EQ(calls("move-mouse-cursor"), 3);
}

// A wrap at a screen edge sends the pointer far. An absolute device (a pen
// tablet, a remote desktop, XTEST) reports its own position next, whether
// the move held (its own motion came first) or not; a relative one goes on
// from where the pointer was sent. No step is larger than the device's own
// motion, and an absolute device is not wrapped again.
TEST_F(DragCursor, AWrapAnAbsoluteDeviceUndoesCausesNoJump)
{
    // The window's wrap sends the pointer 500 points down and tells the
    // drags, as a real one does.
    constexpr double kWrappedY = 560;
    recorder->onCall = [this](const test::CRecordingWindow::Call& call) {
        if (call.event != "wrap-around-mouse-cursor")
            return;
        pointerAt(110, kWrappedY);
        for (CHIDInfoUpdateHandler* handler : hid().updateHandlers)
            handler->onHIDInfoUpdate();
    };
    struct Row {
        const char* what;
        std::vector<double> reported; // y the pointer reports after the wrap
        std::vector<double> steps;    // the drag's steps (2 units a point)
        bool wrapsAgain;
    };
    const Row rows[] = {
        {"absolute, the move's own motion first", {kWrappedY, 59, 58}, {0, -2, -2}, false},
        {"absolute, its own position first", {59, kWrappedY, 58}, {-2, 0, -2}, false},
        {"relative, on from the wrap", {kWrappedY, kWrappedY - 1, kWrappedY - 2}, {0, -2, -2}, true},
        {"relative, a motion from before the wrap first", {59, kWrappedY, kWrappedY - 1}, {-2, 0, -2}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        recorder->calls.clear();
        pointerAt(110, 60);
        CDragInfo drag;
        EXPECT_OK(drag.beginDrag(main, nullptr, Axis::Vertical, false, false));
        drag.wrapMouseCursor();
        for (size_t i = 0; i < r.reported.size(); ++i) {
            pointerAt(110, r.reported[i]);
            drag.update(false, true);
            EXPECT_EQ(drag.getStep().dy, r.steps[i]) << "step " << i;
        }
        drag.wrapMouseCursor();
        EXPECT_EQ(calls("wrap-around-mouse-cursor"), r.wrapsAgain ? 2 : 1);
        drag.endDrag();
    }
}

} // namespace
} // namespace zel
