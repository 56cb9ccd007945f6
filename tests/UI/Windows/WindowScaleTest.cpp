// A window's scale record and its place: where the scale comes from and when
// it changes, placement by "window-alignment" relative to the opener,
// popups opened above their opener, keeping windows on their screen, the
// native frame after a move or a resize, and "update-window-scale".
#include "Core/UIScaleSetting.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/PlacementFixture.h"

namespace zel {
namespace {

using namespace zel::test;

using WindowScale = PlacementTest;
using WindowPlacement = PlacementTest;

// Returns a copy, so a value taken before a rescale does not follow it; the tests call this again
// after a change. The window needs a root view with an area.
CLayoutScales scalesOf(const CWindowRenderer* w)
{
    return *w->getRootView()->getArea()->getScales();
}

TEST_F(WindowScale, ComesFromTheVisualScaleTheScreenAndTheRetinaSwitch)
{
    // Nothing given, nothing stored: 1.0 on the main screen.
    openMainInHost({100, 100, 800, 600});
    EXPECT_EQ(scalesOf(main).pixelScale, 1.0);
    EXPECT_EQ(scalesOf(main).backingFactor, 1.0);
    // The stored scale when "VisualScale" is 0, the host's otherwise.
    writeRecord(kUIScaleRecord, "1.5");
    ASSERT_OK(main->updateScale(false));
    // The record now holds 1.5 and the backing factor is still 1, so the pixel scale is 1.5 x 1 =
    // 1.5.
    EXPECT_EQ(scalesOf(main).pixelScale, 1.5);
    ASSERT_OK(root->setAttributeDouble(CString("VisualScale"), 2.0));
    ASSERT_OK(main->updateScale(false));
    // The 1.5 record is still in place at this point, so reading 2.0 shows that a "VisualScale"
    // above 0 goes before it.
    EXPECT_EQ(scalesOf(main).pixelScale, 2.0);
    // Emptied so that it cannot reach a later test; the scale stays at 2.0, which comes from
    // "VisualScale".
    writeRecord(kUIScaleRecord, "");
    // The screen's backing factor; 0 counts as 1.
    desktop.ui.setFrame(ViewHandle(host), {2000, 100, 800, 600});
    ASSERT_OK(main->updateScale(false));
    EXPECT_EQ(scalesOf(main).backingFactor, 2.0);
    // The pixel scale is the visual scale times the backing factor: 2.0 x 2.0 = 4.0.
    EXPECT_EQ(scalesOf(main).pixelScale, 4.0);
    // The main screen keeps its frames and reports a factor of 0.0. Taken as it is, that would
    // make the pixel scale 0, so it has to be read as 1.
    desktop.ui.setScreens({{kMainScreen.frame, kMainScreen.visibleFrame, 0.0}, kSecondScreen});
    desktop.ui.setFrame(ViewHandle(host), {100, 100, 800, 600});
    ASSERT_OK(main->updateScale(false));
    EXPECT_EQ(scalesOf(main).backingFactor, 1.0);
    // Retina mode, whatever the screen says.
    ASSERT_OK(main->setAttributeInt(CString("is-retina-mode"), 1));
    // No updateScale call comes before this check: setting the attribute rescales by itself. The
    // host is still on the screen that reports 0.0, so the factor of 2 comes from the switch.
    EXPECT_EQ(scalesOf(main).backingFactor, 2.0);
    EXPECT_EQ(scalesOf(main).pixelScale, 4.0);
    // The area keeps its width in pixels, 542 x 4 = 2168, so the view has been laid out again as
    // well.
    EXPECT_EQ(main->getRootView()->getArea()->value(CViewArea::Var::width), 542 * 4);
}

TEST_F(WindowScale, UnchangedInputsChangeNothing)
{
    openMainInHost({100, 100, 800, 600});
    CProbeRenderer* w = place("test:placed-window", "settings",
                              {{"window-alignment", "bottom"},
                               {"window-x", "500"},
                               {"window-y", "500"},
                               {"is-window-position-stored", "true"},
                               {"window-position-id", "unchanged"}});
    ASSERT_TRUE(w->isOpen());
    ASSERT_OK(root->setAttributeDouble(CString("VisualScale"), 2.0));
    ASSERT_OK(w->updateScale(false)); // a change: relayout, restore, repaint
    EXPECT_TRUE(w->getRootView()->isWholeViewDirty());
    // Cleared so that only a repaint asked for by the second updateScale could set it again.
    w->getRootView()->clearDirty();
    // The record names a place other than the window's own, so a restore would show as a jump to
    // (10, 40).
    writeRecord("winpos-unchanged", "10 40");
    ASSERT_OK(w->updateScale(false));
    EXPECT_FALSE(w->getRootView()->isWholeViewDirty());
    EXPECT_EQ(position(w), (CUIPoint{500, 500})); // not restored
    writeRecord("winpos-unchanged", "");
}

TEST_F(WindowScale, TheMainWindowsRetinaSwitchReachesEveryOtherWindow)
{
    CProbeRenderer* a = place("test:placed-window", "a", {{"window-alignment", "bottom"}});
    CProbeRenderer* b = place("test:placed-popup", "b", {});
    ASSERT_OK(main->setAttributeInt(CString("is-retina-mode"), 1));
    for (CWindowRenderer* w :
         {static_cast<CWindowRenderer*>(main), static_cast<CWindowRenderer*>(a), static_cast<CWindowRenderer*>(b)}) {
        SCOPED_TRACE(w->getFullName().toStdString());
        // Both the attribute and the scale are read: the main window's switch is written into the
        // others, the popup included, and their backing factor follows without a call to
        // updateScale.
        EXPECT_TRUE(w->getAttrBool(CString("is-retina-mode")));
        EXPECT_EQ(scalesOf(w).backingFactor, 2.0);
    }
    // Another window's switch stays its own.
    ASSERT_OK(a->setAttributeInt(CString("is-retina-mode"), 0));
    EXPECT_TRUE(b->getAttrBool(CString("is-retina-mode")));
}

// The opener (20, 30, 88, 24) in the main window (542 x 208) whose content
// is at (400, 300): the anchor, the opener's bottom-left, is (420, 354).
TEST_F(WindowPlacement, AlignmentsPlaceTheWindowAgainstTheOpenerAndItsWindow)
{
    struct Case {
        const char* alignment;
        double x, y;
        const char* error;
    };
    // The placed window is 300 x 200. "bottom-center" takes the middle of the main window, 400 +
    // 271 = 671, less 150, which is 521. "center" adds half the free space, (542 - 300) / 2 = 121
    // and (208 - 200) / 2 = 4. "left" ends where the main window begins, 400 - 300 = 100, and
    // "right" begins where it ends, at 942. The names are matched with their case, so "Center" is
    // refused.
    const Case cases[] = {
        {"bottom", 420, 354, nullptr},
        {"bottom-center", 400 + 271 - 150, 354, nullptr},
        {"center", 400 + 121, 300 + 4, nullptr},
        {"bottom-local-center", 420 + 44 - 150, 354, nullptr},
        {"center-overlay", 420 + 44 - 150, 354 + 12 - 100, nullptr},
        {"left", 400 - 300, 300, nullptr},
        {"right", 400 + 542, 300, nullptr},
        {"cursor", 700 + 5, 600 + 3, nullptr},
        {"", 0, 0, "Invalid window alignment ''"},
        {"Center", 0, 0, "Invalid window alignment 'Center'"},
    };
    openMainInHost({400, 300, 800, 600});
    // Used by the "cursor" case alone, which lands 5 right of the pointer and 3 below it, at (705,
    // 603), whatever window-x and window-y say.
    shared->getHIDInfo().pointerX = 700;
    shared->getHIDInfo().pointerY = 600;
    // The sums in the table rest on this rectangle; a changed layout stops the test here and does
    // not fail case after case.
    ASSERT_EQ(view("ui.main-window.opener")->getPlacedRect(), (CViewRect{20, 30, 88, 24}));
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        const std::string name = "w" + std::to_string(i++);
        const CAttrList attrs{{"window-alignment", c.alignment},
                              {"opener", "ui.main-window.opener"},
                              {"window-x", "420"},
                              {"window-y", "354"}};
        if (c.error != nullptr) {
            // Made without a size it stays closed; once it has one, placing
            // it fails, and so does its opening.
            CProbeRenderer* w = place("test:empty-window", name.c_str(), attrs);
            ASSERT_FALSE(w->isOpen());
            ASSERT_OK(w->getRootView()->setAttribute(CString("width"), CString("300")));
            ASSERT_OK(w->getRootView()->setAttribute(CString("height"), CString("200")));
            ASSERT_OK(w->getRootView()->updateLayout());
            EXPECT_ERROR(w->createWindow(), c.error);
            // The event hands on the error from placing, and the window stays closed rather than
            // opening at an unplaced position.
            EXPECT_ERROR(w->runEvent(CString("content-ready")), c.error);
            EXPECT_FALSE(w->isOpen());
            continue;
        }
        // Placed as it opened.
        CProbeRenderer* w = place("test:placed-window", name.c_str(), attrs);
        ASSERT_TRUE(w->isOpen());
        EXPECT_EQ(position(w), (CUIPoint{c.x, c.y}));
        // The place found is written back to x and y, replacing the 420 and 354 that were read;
        // for "right" they become 942 and 300.
        EXPECT_EQ(w->getAttrDouble(CString("x")), c.x);
        EXPECT_EQ(w->getAttrDouble(CString("y")), c.y);
        // Each alignment on its own: a window beside the opener's window
        // would open past one still open there.
        ASSERT_OK(w->runEvent(CString("perform-close-window")));
    }
}

TEST_F(WindowPlacement, AMainWindowOfItsOwnIsCentredOnTheMainScreen)
{
    ASSERT_TRUE(main->isOpen()); // at load, with no host's view to go in
    EXPECT_FALSE(main->isEmbedded());
    // (1920 - 542) / 2 and 25 + (1055 - 208) / 2
    EXPECT_EQ(position(main), (CUIPoint{689, 448.5}));
    // The position keeps its half point, while the native frame takes whole numbers: 448.5 becomes
    // 449.
    EXPECT_EQ(nativeFrame(main), (CUIRect{689, 449, 542, 208}));
}

TEST_F(WindowPlacement, APopupOpensAboveItsOpenerWhenItMustAndCan)
{
    struct Case {
        const char* what;
        double hostY;
        const char* opener;
        double y;
    };
    // The popup is 120 high and the visible frame runs from 25 to 1080, so the limits are 75 and
    // 1030. With the host at 900 the popup would span 954 to 1074, past 1030, and opens above at
    // 810. The low opener's top at 150 lies below the middle of the 208 high window, which alone
    // sends the popup up to 130. With the host at 0, above would mean 30, short of 75, so it stays
    // below at 174.
    const Case cases[] = {
        {"fits below", 100, "opener", 154},
        {"would come within 50 points of the visible bottom", 900, "opener", 900 + 30 - 120},
        {"opener in the lower half of its window", 100, "low-opener", 100 + 150 - 120},
        {"above would come within 50 points of the visible top", 0, "low-opener", 174},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The main window goes into its host once, in the first round; later rounds only move that
        // host.
        if (host == 0)
            openMainInHost({100, c.hostY, 800, 600});
        desktop.ui.setFrame(ViewHandle(host), {100, c.hostY, 800, 600});
        const std::string openerPath = std::string("ui.main-window.") + c.opener;
        // Read from the layout, so the position asked for is the opener's bottom-left on the
        // screen. For the first case that is 100 + 20 = 120 and 100 + 30 + 24 = 154.
        const CViewRect o = view(openerPath.c_str())->getPlacedRect();
        const std::string name = "popup" + std::to_string(i++);
        CProbeRenderer* p = place("test:placed-popup", name.c_str(),
                                  {{"opener", openerPath},
                                   {"window-x", std::to_string(100 + int(o.x))},
                                   {"window-y", std::to_string(int(c.hostY + o.y + o.height))}});
        ASSERT_TRUE(p->isOpen()); // placed as it opened
        // Only y is compared, since going above or below the opener changes nothing but the
        // height.
        EXPECT_EQ(position(p).y, c.y);
    }
}

TEST_F(WindowPlacement, FitToScreenMovesOnlyWindowsThatHangOutByMoreThanTwoThirds)
{
    // A single screen replaces the two of the fixture, so a window past x = 1440 hangs out and
    // does not reach into a neighbour.
    desktop.ui.setScreens({{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1.0}});
    struct Case {
        const char* what;
        const char* x;
        const char* width;
        CUIRect frame;
    };
    // At 1240 the window ends at 1840 and hangs out by 400, exactly two thirds of 600, so it
    // stays. At 1300 it hangs out by 460 and is pulled back to 1440 - 600 = 840. The last one
    // hangs out by far more than two thirds, but 1200 is above 80 % of 1440, which is 1152, so it
    // is left alone.
    const Case cases[] = {
        {"hangs out by exactly two thirds", "1240", "600", {1240, 100, 600, 300}},
        {"hangs out by more", "1300", "600", {840, 100, 600, 300}},
        {"wider than 80 % of the frame", "1300", "1200", {1300, 100, 1200, 300}},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "fit" + std::to_string(i++);
        // Opened on the screen, then moved to hang out (as a drag leaves
        // it), and asked to come back.
        CProbeRenderer* w = place("test:placed-window", name.c_str(),
                                  {{"window-alignment", "bottom"},
                                   {"window-x", "100"},
                                   {"window-y", "100"},
                                   {"width", c.width},
                                   {"height", "300"}});
        ASSERT_TRUE(w->isOpen());
        ASSERT_OK(w->setAttributeDouble(CString("x"), std::stod(c.x), /*runHandler=*/true));
        ASSERT_OK(w->runEvent(CString("constrain-window")));
        EXPECT_EQ(nativeFrame(w), c.frame);
        // The corrected place has to reach the position too; a native frame moved on its own would
        // leave x at 1300.
        EXPECT_EQ(position(w), (CUIPoint{c.frame.x, c.frame.y}));
    }
}

TEST_F(WindowPlacement, AfterTheFirstPaintASizeChangeWaitsForTheRenderTickAndAMoveDoesNot)
{
    CProbeRenderer* w =
        place("test:placed-window", "w", {{"window-alignment", "bottom"}, {"window-x", "100"}, {"window-y", "100"}});
    ASSERT_TRUE(w->isOpen());
    EXPECT_EQ(nativeFrame(w), (CUIRect{100, 100, 300, 200}));
    // Before the first paint a new size applies at once.
    ASSERT_OK(w->getRootView()->setAttribute(CString("width"), CString("320")));
    ASSERT_OK(w->getRootView()->updateLayout());
    ASSERT_OK(w->updatePlacement());
    EXPECT_EQ(nativeFrame(w), (CUIRect{100, 100, 320, 200}));
    w->setPaintCount(1);
    ASSERT_OK(w->getRootView()->setAttribute(CString("width"), CString("340")));
    ASSERT_OK(w->getRootView()->updateLayout());
    ASSERT_OK(w->updatePlacement());
    // The view already has its new width of 340; the flag says that the native frame, still 320
    // wide, has yet to follow.
    EXPECT_TRUE(w->isFramePending());
    EXPECT_EQ(nativeFrame(w), (CUIRect{100, 100, 320, 200}));
    ASSERT_OK(w->applyNativeFrame()); // what the render tick does
    EXPECT_FALSE(w->isFramePending());
    EXPECT_EQ(nativeFrame(w), (CUIRect{100, 100, 340, 200}));
    // A pure move applies at once.
    ASSERT_OK(w->setAttributeDouble(CString("x"), 150.0));
    // The size is the one already applied, 340 x 200, so only the origin differs and there is
    // nothing to wait for.
    EXPECT_FALSE(w->isFramePending());
    EXPECT_EQ(nativeFrame(w), (CUIRect{150, 100, 340, 200}));
}

TEST_F(WindowPlacement, AWindowTheSystemMakesWiderIsAskedOnceMoreOnePointNarrower)
{
    CProbeRenderer* w =
        place("test:placed-window", "w", {{"window-alignment", "bottom"}, {"window-x", "100"}, {"window-y", "100"}});
    ASSERT_TRUE(w->isOpen());
    // From here the simulated system rounds widths up to a multiple of 2, so an odd width cannot
    // be granted as asked.
    desktop.ui.setWidthIncrement(2.0);
    w->setPaintCount(1);
    ASSERT_OK(w->getRootView()->setAttribute(CString("width"), CString("341")));
    ASSERT_OK(w->getRootView()->updateLayout());
    ASSERT_OK(w->updatePlacement());
    ASSERT_OK(w->applyNativeFrame());
    // 341 became 342; asked for 340, the system keeps it.
    EXPECT_EQ(nativeFrame(w), (CUIRect{100, 100, 340, 200}));
    // The frame remembered is the one asked for, 341, and not the 340 that the system settled on.
    // Later requests are compared with it; remembering 340 would make the same request look new
    // each time.
    EXPECT_EQ(w->appliedFrame(), (CPixelRect{100, 100, 341, 200}));
    // The same numbers again touch nothing.
    desktop.ui.setFrame(w->getContentView(), CUIRect{100, 100, 500, 200});
    // The native width was changed to 500 behind the renderer's back. The request still equals the
    // remembered 341, so nothing is sent and the 500 stays.
    ASSERT_OK(w->applyNativeFrame());
    EXPECT_EQ(nativeFrame(w).width, 500);
}

TEST_F(WindowPlacement, TheEmbeddedMainWindowStaysAtItsHostsOriginAndFollowsOnlyItsSize)
{
    openMainInHost({300, 200, 800, 600});
    main->setPaintCount(1);
    ASSERT_OK(main->setAttributeDouble(CString("x"), 50.0));
    EXPECT_EQ(main->appliedFrame(), (CPixelRect{0, 0, 542, 208}));
    // The applied origin (0, 0) counts from the host, which puts the window at (300, 200) on the
    // screen in spite of x = 50. The size is the view's own 542 x 208, not the host's 800 x 600.
    EXPECT_EQ(nativeFrame(main), (CUIRect{300, 200, 542, 208}));
    ASSERT_OK(main->getRootView()->setAttribute(CString("width"), CString("600")));
    ASSERT_OK(main->getRootView()->updateLayout());
    ASSERT_OK(main->updatePlacement());
    ASSERT_OK(main->applyNativeFrame());
    EXPECT_EQ(main->appliedFrame(), (CPixelRect{0, 0, 600, 208}));
    EXPECT_EQ(nativeFrame(main), (CUIRect{300, 200, 600, 208}));
}

TEST_F(WindowPlacement, UpdateWindowScaleStoresThenRescales)
{
    openMainInHost({300, 200, 800, 600});
    CProbeRenderer* w = place("test:placed-window", "settings",
                              {{"window-alignment", "bottom"},
                               {"window-x", "500"},
                               {"window-y", "500"},
                               {"is-window-position-stored", "true"},
                               {"window-position-id", "scaled"}});
    ASSERT_TRUE(w->isOpen());
    // Storing depends on this: a window the pointer has not been over leaves its record untouched,
    // and mode 1 would store nothing.
    w->setPointerSeen();
    auto run = [&](CAttrMap& args) { return w->runEvent(CString("update-window-scale"), args); };
    CAttrMap store;
    store.get("mode").setInt(1);
    ASSERT_OK(run(store));
    EXPECT_EQ(readRecord("winpos-scaled"), "500 500");
    ASSERT_OK(root->setAttributeDouble(CString("VisualScale"), 2.0));
    CAttrMap rescale;
    rescale.get("mode").setInt(2);
    ASSERT_OK(run(rescale));
    EXPECT_EQ(scalesOf(w).pixelScale, 2.0);
    // The size doubles with the scale, from 300 x 200 to 600 x 400, while the origin stays at the
    // stored (500, 500): a place on the screen is not multiplied.
    EXPECT_EQ(nativeFrame(w), (CUIRect{500, 500, 600, 400}));
    // The numbers on either side of 1 and 2, a word and an empty text are refused alike, and so is
    // a call without any mode further down.
    for (const char* bad : {"3", "0", "two", ""}) {
        SCOPED_TRACE(bad);
        CAttrMap args;
        args.get("mode").setText(bad);
        EXPECT_ERROR(run(args), "Invalid mode.");
    }
    CAttrMap none;
    EXPECT_ERROR(run(none), "Invalid mode.");
    writeRecord("winpos-scaled", "");
}

} // namespace
} // namespace zel
