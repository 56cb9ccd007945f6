// The test vocabulary on a real view tree: a view found by full name, its
// rectangle in window pixels and on the screen, and clicks, drags and keys
// landing at the view's points in the window that shows it.
#include "ViewChainFixture.h"
#include "support/HeadlessDesktop.h"
#include "support/RecordingViewClient.h"
#include "support/ViewDriver.h"

using namespace zel;
using namespace zel::test;

namespace {

// Shows the fixture's tree in a headless window whose input is recorded by client. openWindow()
// must come before a ViewDriver is built, because it fills in the client.view that the driver is
// given.
class ViewDriverTest : public ViewChainTest {
protected:
    // The tree's window: 400 x 300 points at (100, 50).
    void openWindow(double scale)
    {
        desktop.ui.setScreens({CScreenInfo{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, scale}});
        client.view = desktop.ui.createWindow(CWindowOptions{WindowKind::Main, {100, 50, 400, 300}, false}, &client);
        desktop.ui.show(client.view);
    }

    HeadlessDesktop desktop;
    RecordingViewClient client;
};

TEST_F(ViewDriverTest, FindsViewsByFullNameAndPlacesThemOnTheScreen)
{
    // At scale 2 a window pixel is half a point, so the screen rectangle is the window rectangle
    // halved and moved by the window's origin: pixel x 80 would land at 100 + 40 = 140.
    openWindow(2.0);
    ViewDriver driver(desktop, root, client.view);
    EXPECT_EQ(driver.view("ui.main.second"), view("ui.main.second"));
    EXPECT_EQ(driver.view("ui.main.missing"), nullptr);
    EXPECT_EQ(driver.view("ui.palette"), nullptr); // not a view
    const CViewRect r = driver.windowRect("ui.main.second");
    // Rules out an empty rectangle, which is also what a missing view returns.
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r, view("ui.main.second")->getPlacedRect());
    EXPECT_EQ(driver.screenRect("ui.main.second"),
              (CUIRect{100 + r.x / 2, 50 + r.y / 2, r.width / 2, r.height / 2}));
    EXPECT_EQ(driver.windowRect("ui.main.missing"), CViewRect{});
}

TEST_F(ViewDriverTest, ClicksDragsAndKeysReachTheWindowAtTheViewsPoints)
{
    // At scale 1 pixels and points are equal, so positions can be compared with the window
    // rectangle directly.
    openWindow(1.0);
    ViewDriver driver(desktop, root, client.view);
    const CViewRect r = driver.windowRect("ui.main.second");
    ASSERT_FALSE(r.isEmpty());
    driver.click("ui.main.second");
    ASSERT_EQ(client.pointer.size(), 3u);
    EXPECT_EQ(client.pointer[1].action, PointerAction::Press);
    EXPECT_EQ(client.pointer[1].where, (CUIPoint{r.x + r.width / 2, r.y + r.height / 2}));

    client.pointer.clear();
    // Starts at (2, 3) inside the view and moves by (10, -20) in two steps, one Drag each. The
    // release is at (12, -17) from the view's corner, above the view.
    driver.drag("ui.main.second", {2, 3}, {10, -20}, 2);
    EXPECT_EQ(client.actions(), (std::vector<PointerAction>{PointerAction::Move, PointerAction::Press,
                                                            PointerAction::Drag, PointerAction::Drag,
                                                            PointerAction::Release}));
    EXPECT_EQ(client.pointer.back().where, (CUIPoint{r.x + 12, r.y - 17}));

    driver.type("ok");
    // Each character gives two key records, so index 2 is the first one of "k".
    ASSERT_EQ(client.keys.size(), 4u);
    EXPECT_EQ(client.keys[2].character, U'k');

    int ticks = 0;
    CMainLoop::TimerId id = 0;
    ASSERT_EQ(CMainLoop::instance().addTimer(1.0 / HeadlessDesktop::kTickFps, [&] { ++ticks; }, id), 0);
    driver.pumpTicks(3);
    EXPECT_EQ(ticks, 3);
    // The main loop outlives this test and the callback refers to the local ticks, so the timer
    // has to go before the test returns.
    CMainLoop::instance().removeTimer(id);
}

} // namespace
