// The render tick: nothing before the first paint; the views' repaint
// requests handed to the tile grid.

#include "UI/Views/CSectorMap.h"
#include "UI/Windows/TickOwner.h"
#include "UI/Windows/WindowFixture.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

using RenderTick = WindowTest;

// The listener hears the window's render event under "timer-tick", so its name in the trace would
// mean that the tick had gone on to raise that event. With a paint count of 0 only the shared
// clock may change.
TEST_F(RenderTick, BeforeTheFirstPaintATickOnlyUpdatesTheClock)
{
    std::vector<std::string> trace;
    CTickOwner* listener = addTickOwner(ui(), "render-listener", &trace, "fps", "1");
    ASSERT_NE(listener, nullptr);
    listener->listenObject(mainWindow->getFullName(), CString(CWindowRenderer::kRenderEvent), CString("timer-tick"));
    // A negative start value lets the check after the tick tell a written clock from one left
    // alone.
    shared->setCurrentTime(-1.0);
    ASSERT_EQ(mainWindow->getPaintCount(), 0);
    EXPECT_OK(mainWindow->runEvent(CString("render-timer")));
    EXPECT_GE(shared->getCurrentTime(), 0.0);
    EXPECT_TRUE(trace.empty());
}

TEST_F(RenderTick, PartialRepaintsMarkTheirRectanglesAndAWholeRepaintMarksTheView)
{
    CView* view = rootOfMain();
    CSectorMap* grid = mainWindow->getSectorMap();
    ASSERT_NE(grid, nullptr);
    ASSERT_GT(grid->getCellCount(), 0);
    // This first pass uses up requests left from loading, and the grid is then cleared by hand, so
    // later marks come only from the test's own calls.
    EXPECT_OK(mainWindow->processViewAreaUpdates());
    grid->dirtyRect() = CViewRect{};
    grid->dirtyCells().clear();

    view->invalidateRect(CViewRect{10, 20, 5, 5});
    view->invalidateRect(CViewRect{30, 20, 5, 5});
    EXPECT_OK(mainWindow->processViewAreaUpdates());
    // The two 5 x 5 rectangles start at x 10 and 30, so their union runs from 10 to 35: 25 wide
    // and 5 high.
    const CViewRect partial = grid->dirtyRect();
    EXPECT_DOUBLE_EQ(partial.width, 25.0);
    EXPECT_DOUBLE_EQ(partial.height, 5.0);
    EXPECT_FALSE(view->isWholeViewDirty());
    EXPECT_EQ(view->getDirtyRects().count(), 0);

    grid->dirtyRect() = CViewRect{};
    grid->dirtyCells().clear();
    view->invalidateRect(CViewRect{10, 20, 5, 5});
    view->invalidateRect(CViewRect{30, 20, 5, 5});
    // The whole-view request must win over the two partial ones already queued.
    view->invalidate();
    EXPECT_OK(mainWindow->processViewAreaUpdates());
    const CViewRect& placed = view->getPlacedRect();
    EXPECT_DOUBLE_EQ(grid->dirtyRect().width, placed.width);
    EXPECT_DOUBLE_EQ(grid->dirtyRect().height, placed.height);
    EXPECT_FALSE(grid->dirtyCells().isEmpty());

    // Nothing asked: nothing marked.
    grid->dirtyRect() = CViewRect{};
    grid->dirtyCells().clear();
    EXPECT_OK(mainWindow->processViewAreaUpdates());
    EXPECT_TRUE(grid->dirtyCells().isEmpty());
}

} // namespace
} // namespace zel::test
