/*
 * Checks a grid that cuts a window into cells, lists in each cell the views lying there by z
 * index, and uses those lists to repaint and to find the view under the pointer. The tests share
 * the fixture's window and its map: views are added and placed, build() reads the tree into the
 * cells, and later moves, z index changes and removals must keep the lists in step. A build from
 * nothing leaves the whole grid dirty, so tests about invalidation call clearDirty() between the
 * build and the act they check. Cell caches are filled by hand to see which acts drop them. The
 * last test stands apart from the fixture and checks that a deleted view still listed in a cell is
 * noticed.
 */
#include "UI/Views/ViewTreeFixture.h"

#include <cmath>
#include <limits>

namespace zel {
namespace {

using namespace zel::test;
using CCellRange = CSectorMap::CCellRange;

// Each comparison with NaN is false except !=, so a plain lower or upper bound check does not
// catch it. That is why it appears among the sizes, scales, rectangles and points below.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class SectorMap : public ViewTreeTest {
protected:
    // A view made with its switch `attr` on.
    CView* addViewWithSwitch(CObject* parent, const char* name, const char* attr)
    {
        // The switch is handed over with the attributes at initialisation, so the view has it from
        // the start and not as a later change.
        CAttrMap attrs;
        attrs.get(attr).setBool(true);
        auto* view = static_cast<CView*>(addInitialised(parent, "test:view", name, &attrs));
        // Puts the view among the z 0 entries of its cells, the list that the tests using this
        // helper read or compare against.
        view->setZIndex(0);
        return view;
    }
};

// --- building

struct CBuildCase {
    // Sizes are in pixels. lastWidth and lastHeight are what remains for the last column and row,
    // while windowWidth and windowHeight are the window rounded up to whole grid units.
    double width, height, scale;
    int32_t gridUnit, cellWidth, cellHeight, columns, rows, lastWidth, lastHeight, windowWidth, windowHeight;
};

TEST_F(SectorMap, BuildSizesTheGridForSizeAndScale)
{
    // Traced for 677.5 x 260 at 1.25: the width rounds to 678, cells are 250 x 250, so there are 3
    // columns with 678 - 500 = 178 left and 2 rows with 10 left. The window tile goes up to
    // multiples of the unit 125: 678 becomes 750 and 260 becomes 375. In each row of the table the
    // cell size is a multiple of the unit, such as 240 = 16 x 15 at scale 1.5. The last case is
    // the first turned upright, and its cells turn with it.
    const CBuildCase cases[] = {
        {542, 208, 1.0, 1, 240, 144, 3, 2, 62, 64, 542, 208},
        {1084, 416, 2.0, 2, 240, 144, 5, 3, 124, 128, 1084, 416},
        {677.5, 260, 1.25, 125, 250, 250, 3, 2, 178, 10, 750, 375},
        {813, 312, 1.5, 15, 240, 150, 4, 3, 93, 12, 825, 315},
        {208, 542, 1.0, 1, 144, 240, 2, 3, 64, 62, 208, 542},
    };
    for (const CBuildCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " + std::to_string(c.scale));
        CSectorMap grid;
        grid.build(window, c.width, c.height, c.scale);
        EXPECT_EQ(grid.getScale(), c.scale);
        EXPECT_EQ(grid.getGridUnit(), c.gridUnit);
        EXPECT_EQ(grid.getCellWidth(), c.cellWidth);
        EXPECT_EQ(grid.getCellHeight(), c.cellHeight);
        // The loops below dereference getCell() for each of these positions, so a wrong count has
        // to end the test here.
        ASSERT_EQ(grid.getColumns(), c.columns);
        ASSERT_EQ(grid.getRows(), c.rows);
        EXPECT_EQ(grid.getWindowDC().tile, (CPixelRect{0, 0, c.windowWidth, c.windowHeight}));
        EXPECT_EQ(grid.getWindowDC().gridUnit, c.gridUnit);
        EXPECT_EQ(grid.getWindowDC().scale, c.scale);
        // The dirty rectangle keeps the size as it was given, 677.5 and not the rounded 678, while
        // the cells use whole pixels.
        EXPECT_EQ(grid.dirtyRect(), (CViewRect{0, 0, c.width, c.height}));
        EXPECT_EQ(int32_t(grid.dirtyCells().count()), c.columns * c.rows);
        EXPECT_EQ(grid.cellFlags().columns, c.columns);
        EXPECT_EQ(grid.cellFlags().flags.count(), c.columns * c.rows);
        EXPECT_EQ(grid.cellFlags().rowStarts.count(), c.rows);
        for (int32_t row = 0; row < c.rows; ++row) {
            for (int32_t column = 0; column < c.columns; ++column) {
                const CSectorMap::CCell& cell = *grid.getCell(column, row);
                // Cells at the right and bottom edge keep their full size in window coordinates;
                // only localRect is cut to the window.
                const CPixelRect windowRect{column * c.cellWidth, row * c.cellHeight, c.cellWidth, c.cellHeight};
                EXPECT_EQ(cell.column, column);
                EXPECT_EQ(cell.row, row);
                EXPECT_EQ(cell.windowRect, windowRect);
                EXPECT_EQ(cell.localRect, (CPixelRect{0, 0, column == c.columns - 1 ? c.lastWidth : c.cellWidth,
                                                      row == c.rows - 1 ? c.lastHeight : c.cellHeight}));
                EXPECT_EQ(cell.nominalWidth, c.cellWidth);
                EXPECT_EQ(cell.tile.width(), c.cellWidth);
                EXPECT_EQ(cell.tile.height(), c.cellHeight);
                EXPECT_EQ(cell.tile.scale, c.scale);
                EXPECT_EQ(cell.tile.gridUnit, c.gridUnit);
                EXPECT_EQ(cell.tile.tile, windowRect);
                // Flags lie in one array, row after row, and rowStarts points into it. Whatever
                // replaces or moves that array must set the row pointers again.
                EXPECT_EQ(grid.cellFlags().rowStarts[row], grid.cellFlags().flags.data() + row * c.columns);
            }
        }
    }
}

TEST_F(SectorMap, StartsEmptyWithTheInitialCellSize)
{
    EXPECT_EQ(map->getScale(), 1.0);
    // This size only holds before the first successful build, which chooses its own from the
    // window and scale.
    EXPECT_EQ(map->getCellWidth(), 256);
    EXPECT_EQ(map->getCellHeight(), 128);
    EXPECT_EQ(map->getCellCount(), 0);
    EXPECT_EQ(map->getCellRange({0, 0, 10, 10}), CCellRange{});
    EXPECT_EQ(map->findViewAt(false, false, 1, 1), nullptr);
}

TEST_F(SectorMap, BuildingAgainWithTheSameSizeAndScaleChangesNothing)
{
    addView(window, "a", {10, 10, 300, 50});
    // The view was added before the build, so its place in the lists comes from the walk over the
    // tree.
    map->build(window, 542, 208, 1.0);
    const std::string before = dump();
    const CSectorMap::CCell* first = map->getCell(0, 0);
    // The cache entry acts as a marker: had the second build remade or reset the cell, the count
    // would fall to 0.
    map->getCell(1, 0)->cachedList.add(window);
    clearDirty();
    map->build(window, 542, 208, 1.0);
    EXPECT_TRUE(map->dirtyCells().isEmpty()) << dump();
    EXPECT_EQ(map->dirtyRect(), CViewRect{});
    EXPECT_EQ(map->getCell(0, 0), first);
    EXPECT_EQ(map->getCell(1, 0)->cachedList.count(), 1);
    clearDirty();
    // The first dump was taken with the whole grid dirty, so that state is put back by hand before
    // comparing. The marker in the cache does not upset the comparison, as the dump leaves caches
    // out.
    map->dirtyRect() = CViewRect{0, 0, 542, 208};
    for (int32_t i = 0; i < map->getCellCount(); ++i)
        map->dirtyCells()[map->getCellAt(i)->key()] = 1;
    EXPECT_EQ(dump(), before);
}

TEST_F(SectorMap, ANewLastColumnWidthReDirtiesOnlyTheLastColumn)
{
    map->build(window, 542, 208, 1.0);
    for (int32_t i = 0; i < map->getCellCount(); ++i)
        map->getCellAt(i)->cachedList.add(window);
    clearDirty();
    // 530.4 rounds to 530, which still needs 3 columns of 240. Only the last one changes, from 62
    // to 530 - 480 = 50 pixels, so the dirty rectangle starts at 480.
    map->build(window, 530.4, 208, 1.0);
    EXPECT_EQ(dirtyCellNames(), (std::vector<std::string>{"2,0", "2,1"}));
    EXPECT_EQ(map->dirtyRect(), (CViewRect{480, 0, 50, 208}));
    EXPECT_EQ(map->getCell(2, 0)->localRect, (CPixelRect{0, 0, 50, 144}));
    EXPECT_EQ(map->getCell(2, 1)->localRect, (CPixelRect{0, 0, 50, 64}));
    EXPECT_EQ(map->getCell(2, 1)->cachedList.count(), 0);
    // Cells whose size did not change keep their cached drawing; dropping it would only cost a
    // repaint.
    EXPECT_EQ(map->getCell(1, 1)->cachedList.count(), 1);
    EXPECT_EQ(map->getWindowDC().tile, (CPixelRect{0, 0, 530, 208}));

    // The last row the same way; a new scale of the same unit reaches the tiles.
    clearDirty();
    // The height leaves 200 - 144 = 56 for the last row. The scale 1.001 still gives unit 1 and
    // the same cell size, so it alone does not dirty the upper row.
    map->build(window, 530, 200, 1.001);
    EXPECT_EQ(dirtyCellNames(), (std::vector<std::string>{"0,1", "1,1", "2,1"}));
    EXPECT_EQ(map->dirtyRect(), (CViewRect{0, 144, 530, 56}));
    EXPECT_EQ(map->getCell(0, 0)->tile.scale, 1.001);
}

TEST_F(SectorMap, ANewCellSizeMakesEveryCellAnewAndEmptiesTheTilePool)
{
    map->build(window, 542, 208, 1.0);
    for (int32_t i = 0; i < map->getCellCount(); ++i)
        map->getCellAt(i)->renderRegion = CPixelRect{1, 1, 1, 1};
    map->tilePool().add(new CLinearBitmap());
    // Cells go from 240 x 144 to 240 x 150, so bitmaps made for the old size no longer fit and
    // neither they nor the render regions may be carried over.
    map->build(window, 813, 312, 1.5);
    EXPECT_TRUE(map->tilePool().isEmpty());
    for (int32_t i = 0; i < map->getCellCount(); ++i)
        EXPECT_EQ(map->getCellAt(i)->renderRegion, CPixelRect{}) << i;
}

TEST_F(SectorMap, ANewColumnCountKeepsTheCellsThatStay)
{
    // With 3 columns the window ends at 542, so x 730 is clamped into column 2. With 4 columns it
    // falls into column 3, which starts at 720.
    CView* view = addView(window, "a", {730, 10, 50, 50});
    map->build(window, 542, 208, 1.0);
    for (int32_t i = 0; i < map->getCellCount(); ++i)
        map->getCellAt(i)->renderRegion = CPixelRect{map->getCellAt(i)->key(), 0, 1, 1};
    map->getCell(0, 0)->cachedList.add(view);
    map->tilePool().add(new CLinearBitmap());
    map->build(window, 800, 208, 1.0);
    ASSERT_EQ(map->getColumns(), 4);
    for (int32_t row = 0; row < 2; ++row) {
        for (int32_t column = 0; column < 4; ++column) {
            const CSectorMap::CCell& cell = *map->getCell(column, row);
            EXPECT_EQ(cell.renderRegion.x, column < 3 ? (row << 16 | column) : 0) << column << "," << row;
            // Column 2 was the cut last column with 62 pixels and now is a full one; the new last
            // column gets 800 - 720 = 80.
            EXPECT_EQ(cell.localRect.width, column < 3 ? 240 : 80);
            EXPECT_EQ(cell.windowRect, (CPixelRect{column * 240, row * 144, 240, 144}));
        }
    }
    // A kept cell still loses its cache, since the view lists it was drawn from are made anew.
    EXPECT_EQ(map->getCell(0, 0)->cachedList.count(), 0);
    // The cell size stayed at 240 x 144, so pooled bitmaps still fit and are kept.
    EXPECT_EQ(map->tilePool().count(), 1);
    // The view lists are made again: the view now lies in the new column.
    EXPECT_EQ(listNames(2, 0, 0), "-");
    EXPECT_EQ(listNames(3, 0, 0), "a");
    EXPECT_EQ(map->dirtyCells().count(), 8u);

    // Fewer rows and columns: the cells that stay are kept, the rest freed.
    map->build(window, 300, 100, 1.0);
    ASSERT_EQ(map->getCellCount(), 2);
    // The tag 1 is the key of cell 1,0 from the first build, so the cell has come through both a
    // growing and a shrinking grid.
    EXPECT_EQ(map->getCell(1, 0)->renderRegion.x, 1);
    EXPECT_EQ(map->getCell(1, 0)->localRect, (CPixelRect{0, 0, 60, 100}));
}

TEST_F(SectorMap, BuildRefusesSizesAndScalesItCannotGrid)
{
    map->build(window, 542, 208, 1.0);
    clearDirty();
    const std::string before = dump();
    // A refused build must leave the former grid whole, with sizes, lists and dirty state as they
    // were. The values sit close to the limits where they can: 0.99 fails while 1 passes, and
    // scale 0.004 fails while 0.005 passes.
    const double bad[][3] = {
        {0.5, 100, 1.0},  {100, 0.99, 1.0}, {kNaN, 100, 1.0}, {100, kInf, 1.0}, {70000, 100, 1.0},
        {100, 100, 0.0},  {100, 100, -1.0}, {100, 100, kNaN}, {100, 100, kInf}, {100, 100, 0.004},
        {100, 100, 12.0},
    };
    for (const auto& b : bad) {
        map->build(window, b[0], b[1], b[2]);
        EXPECT_EQ(dump(), before) << b[0] << " x " << b[1] << " at " << b[2];
    }
    // The smallest window and scale that are accepted.
    map->build(window, 1, 1, 0.005);
    EXPECT_EQ(map->getGridUnit(), 1);
    EXPECT_EQ(map->getCellCount(), 1);
}

// --- cell ranges

TEST_F(SectorMap, CellRangesFloorCeilDivideAndClamp)
{
    map->build(window, 542, 208, 1.0); // 3 x 2 cells of 240 x 144
    const struct {
        CViewRect rect;
        // The range holds first column, last column, first row, last row, both ends included. Last
        // below first, as in 0 to -1, means empty, so a loop over it does not run.
        CCellRange range;
    } cases[] = {
        {{0, 0, 240, 144}, {0, 0, 0, 0}},
        {{0, 0, 240.5, 144.01}, {0, 1, 0, 1}},
        {{239.9, 143.5, 0.2, 0.6}, {0, 1, 0, 1}},
        {{240, 144, 1, 1}, {1, 1, 1, 1}},
        {{-50, -20, 30, 10}, {0, 0, 0, 0}},      // wholly left of and above the window
        {{600, 300, 30, 10}, {2, 2, 1, 1}},      // wholly right and below
        {{-1e12, 0, 2e12, 1}, {0, 2, 0, 0}},     // beyond every integer
        {{100, 10, kInf, 1}, {0, 2, 0, 0}},
        {{10, 10, 0.00001, 1}, {0, 0, 0, 0}},
        {{10, 10, 0.000009, 1}, {0, -1, 0, -1}}, // empty
        {{10, 10, 1, 0.000009}, {0, -1, 0, -1}},
        {{kNaN, 10, 1, 1}, {0, -1, 0, -1}},
        {{10, 10, -5, 1}, {0, -1, 0, -1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map->getCellRange(c.rect), c.range) << formatRect(c.rect).toStdString();
}

// --- filling from the tree

TEST_F(SectorMap, BuildListsVisibleViewsDepthFirstByZIndex)
{
    place(window, {0, 0, 542, 208});
    CView* a = addView(window, "a", {10, 10, 100, 100});
    addView(a, "a1", {20, 20, 10, 10});
    // The view lies outside its parent, which ends at x 110. It is listed by its own rectangle, in
    // a cell where the parent is not.
    addView(a, "a2", {250, 20, 10, 10}, 2);
    CView* hidden = addView(window, "hidden", {10, 10, 10, 10});
    addView(hidden, "h1", {10, 10, 10, 10});
    addView(window, "b", {30, 30, 10, 10});
    addView(window, "top", {30, 30, 10, 10}, 2);
    // Hiding a view leaves out its subtree too: h1 is itself visible but must not appear in the
    // cell.
    hidden->getArea()->setVisible(false);
    map->build(window, 542, 208, 1.0);
    // A parent comes before its children and siblings keep the order they were added in. Hit
    // testing reads this order backwards, so it decides what lies on top within one z index.
    EXPECT_EQ(listNames(0, 0, 0), "window a a1 b") << dump();
    EXPECT_EQ(listNames(0, 0, 2), "top");
    EXPECT_EQ(listNames(1, 0, 2), "a2");
    EXPECT_EQ(listNames(1, 0, 0), "window");
    EXPECT_EQ(listNames(2, 1, 0), "window");
    // The helper gives "-" when the cell has no entry for that z index and an empty string when
    // the entry is there but holds no views.
    EXPECT_EQ(listNames(2, 1, 2), "-");
}

// --- invalidation

TEST_F(SectorMap, InvalidateCellsMarksCellsAndDropsCachesHoldingTheView)
{
    CView* dynamicView = addView(window, "d", {10, 10, 300, 10});
    dynamicView->setDynamic(true);
    map->build(window, 542, 208, 1.0);
    clearDirty();
    map->getCell(0, 0)->cachedList.add(dynamicView);
    map->getCell(1, 0)->cachedList.add(window);
    map->getCell(0, 1)->cachedList.add(dynamicView);
    // The rectangle covers x 10 to 310 and so columns 0 and 1 of row 0. Cells are marked as a
    // whole: neither their dirty rectangles nor the map's grow, unlike with invalidateRect().
    map->invalidateCells({10, 10, 300, 10}, dynamicView);
    EXPECT_EQ(dirtyCellNames(), (std::vector<std::string>{"0,0", "1,0"}));
    EXPECT_EQ(map->getCell(0, 0)->cachedList.count(), 0); // by pointer, dynamic or not
    EXPECT_EQ(map->getCell(1, 0)->cachedList.count(), 1);
    EXPECT_EQ(map->getCell(0, 1)->cachedList.count(), 1); // outside the rectangle
    EXPECT_EQ(map->getCell(0, 0)->dirtyRect, CViewRect{});
    EXPECT_EQ(map->dirtyRect(), CViewRect{});

    map->invalidateCells({10, 200, 10, 10}, nullptr);
    map->invalidateCells({10, 10, 0.000009, 10}, nullptr);
    EXPECT_EQ(dirtyCellNames(), (std::vector<std::string>{"0,0", "1,0", "0,1"}));
}

TEST_F(SectorMap, InvalidateRectDropsTheCachesOfNonDynamicViewsOnly)
{
    CView* plain = addView(window, "p", {10, 10, 10, 10});
    CView* dynamicView = addView(window, "d", {10, 10, 10, 10});
    dynamicView->setDynamic(true);
    map->build(window, 542, 208, 1.0);
    clearDirty();
    map->getCell(0, 0)->cachedList.add(dynamicView);
    // x runs from 200 to 300 over the border at 240. Both cells store the whole rectangle, not the
    // part inside them.
    map->invalidateRect({200, 100, 100, 10}, dynamicView);
    // A dynamic view does not drop the cache here, although invalidateCells() does drop it for
    // such a view.
    EXPECT_EQ(map->getCell(0, 0)->cachedList.count(), 1);
    EXPECT_EQ(dirtyCellNames(), (std::vector<std::string>{"0,0", "1,0"}));
    EXPECT_EQ(map->getCell(0, 0)->dirtyRect, (CViewRect{200, 100, 100, 10}));
    map->invalidateRect({5, 5, 10, 10}, plain);
    EXPECT_EQ(map->getCell(0, 0)->cachedList.count(), 1); // the cache does not hold p
    map->getCell(0, 0)->cachedList.add(plain);
    map->invalidateRect({5, 5, 10, 10}, plain);
    EXPECT_EQ(map->getCell(0, 0)->cachedList.count(), 0);
    // The union of 5 to 15 and 200 to 300 across, and of 5 to 15 and 100 to 110 down: 300 - 5 =
    // 295 wide and 110 - 5 = 105 high.
    EXPECT_EQ(map->getCell(0, 0)->dirtyRect, (CViewRect{5, 5, 295, 105}));
    EXPECT_EQ(map->getCell(1, 0)->dirtyRect, (CViewRect{200, 100, 100, 10}));
    EXPECT_EQ(map->dirtyRect(), (CViewRect{5, 5, 295, 105}));

    // An empty rectangle does nothing; on an empty grid only the map's
    // rectangle grows.
    clearDirty();
    map->invalidateRect({5, 5, 0, 10}, plain);
    EXPECT_TRUE(map->dirtyCells().isEmpty());
    CSectorMap empty;
    empty.invalidateRect({1, 2, 3, 4}, plain);
    EXPECT_EQ(empty.dirtyRect(), (CViewRect{1, 2, 3, 4}));
}

TEST_F(SectorMap, InvalidateViewTakesTheViewOutOfCellsWithItsZIndex)
{
    CView* a = addView(window, "a", {200, 10, 100, 10}, 1);
    CView* b = addView(window, "b", {200, 10, 10, 10}, 1);
    addView(window, "c", {300, 10, 10, 10}, 1);
    map->build(window, 542, 208, 1.0);
    clearDirty();
    map->getCell(1, 0)->cachedList.add(a);
    // The rectangle is larger than the view and spans columns 0 and 1 and rows 0 and 1. It decides
    // which cells are searched, and the z index decides which list in them.
    map->invalidateView(a, {100, 10, 300, 150});
    // Cells (0,1), (1,1) have no z 1 entry: clean. (0,0) gets the rectangle;
    // (1,0)'s cache held a: dropped instead, no rectangle.
    EXPECT_EQ(dirtyCellNames(), (std::vector<std::string>{"0,0", "1,0"}));
    EXPECT_EQ(map->getCell(0, 0)->dirtyRect, (CViewRect{100, 10, 300, 150}));
    EXPECT_EQ(map->getCell(1, 0)->dirtyRect, CViewRect{});
    EXPECT_EQ(map->getCell(1, 0)->cachedList.count(), 0);
    EXPECT_EQ(map->dirtyRect(), (CViewRect{100, 10, 300, 150}));
    EXPECT_EQ(listNames(0, 0, 1), "b");
    EXPECT_EQ(listNames(1, 0, 1), "c");

    // The last view out leaves an empty list behind.
    map->invalidateView(b, {200, 10, 10, 10});
    // The entry for z 1 stays in the cell with nothing in it, so code walking the lists must cope
    // with an empty one.
    EXPECT_EQ(listNames(0, 0, 1), "");
    clearDirty();
    map->invalidateView(b, {10, 10, 0.000009, 10});
    EXPECT_TRUE(map->dirtyCells().isEmpty());
}

TEST_F(SectorMap, MovingAViewWithinOneCellDirtiesItWithTheOldRectangleOnly)
{
    CView* a = addView(window, "a", {10, 10, 20, 20});
    map->build(window, 542, 208, 1.0);
    clearDirty();
    place(a, {50, 60, 20, 20});
    EXPECT_EQ(dirtyCellNames(), (std::vector<std::string>{"0,0"}));
    EXPECT_EQ(map->getCell(0, 0)->dirtyRect, (CViewRect{10, 10, 20, 20}));
    // The map's rectangle joins the old and new places, x 10 to 70 and y 10 to 80, while the
    // cell's holds the old place alone.
    EXPECT_EQ(map->dirtyRect(), (CViewRect{10, 10, 60, 70}));
    EXPECT_EQ(listNames(0, 0, 0), "a");
}

TEST_F(SectorMap, MovingAViewAcrossCellsListsItWhereItNowLies)
{
    // x 230 to 250 crosses the border at 240, so the view starts in columns 0 and 1; p ends at 220
    // and stays in column 0.
    CView* a = addView(window, "a", {230, 10, 20, 20});
    CView* plain = addView(window, "p", {200, 10, 20, 20});
    map->build(window, 542, 208, 1.0);
    EXPECT_EQ(listNames(0, 0, 0), "a p");
    clearDirty();
    map->getCell(0, 0)->cachedList.add(plain);
    map->getCell(0, 0)->cachedList.add(a);
    a->setDynamic(true);
    place(a, {230, 130, 20, 20}); // (0,0) (1,0) -> (0,0) (1,0) (0,1) (1,1)
    EXPECT_EQ(dirtyCellNames(), (std::vector<std::string>{"0,0", "1,0", "0,1", "1,1"}));
    EXPECT_EQ(map->getCell(0, 0)->dirtyRect, (CViewRect{230, 10, 20, 20})); // in both: the old one
    EXPECT_EQ(map->getCell(1, 1)->dirtyRect, (CViewRect{230, 130, 20, 20}));
    EXPECT_EQ(listNames(1, 1, 0), "a");
    EXPECT_EQ(listNames(0, 1, 0), "a");
    // The view stayed in this cell, so it keeps its place before p; taking it out and adding it
    // again would have put it on top.
    EXPECT_EQ(listNames(0, 0, 0), "a p");

    clearDirty();
    place(a, {500, 150, 20, 20}); // -> (2,1)
    EXPECT_EQ(dirtyCellNames(), (std::vector<std::string>{"0,0", "1,0", "0,1", "1,1", "2,1"}));
    EXPECT_EQ(listNames(0, 0, 0), "p");
    EXPECT_EQ(listNames(1, 0, 0), "");
    EXPECT_EQ(listNames(0, 1, 0), "");
    EXPECT_EQ(listNames(2, 1, 0), "a");
    EXPECT_EQ(map->getCell(0, 0)->cachedList.count(), 2); // a is dynamic: kept
    // A cell the view has left is dirtied with the old rectangle, and a cell it has newly entered
    // with the new one.
    EXPECT_EQ(map->getCell(1, 1)->dirtyRect, (CViewRect{230, 130, 20, 20}));
    EXPECT_EQ(map->getCell(2, 1)->dirtyRect, (CViewRect{500, 150, 20, 20}));

    a->setDynamic(false);
    map->getCell(2, 1)->cachedList.add(a);
    place(a, {10, 10, 5, 5}); // leaves (2,1) again, now not dynamic
    EXPECT_EQ(map->getCell(2, 1)->cachedList.count(), 0);
    // A view coming into a cell is added at the end of its list, so a now follows p although it
    // comes first in the tree.
    EXPECT_EQ(listNames(0, 0, 0), "p a");
}

TEST_F(SectorMap, AChangedZIndexReListsAPlacedView)
{
    CView* a = addView(window, "a", {10, 10, 300, 20});
    addView(window, "b", {10, 10, 20, 20}, 3);
    map->build(window, 542, 208, 1.0);
    a->setZIndex(3);
    EXPECT_EQ(listNames(0, 0, 0), "");
    // The view joins the list of its new z index behind b. As the later of two at the same z it is
    // also the one found at 15, 15, where both lie.
    EXPECT_EQ(listNames(0, 0, 3), "b a");
    EXPECT_EQ(listNames(1, 0, 3), "a");
    EXPECT_EQ(map->findViewAt(false, false, 15, 15), a);
}

TEST_F(SectorMap, DirtyCellsComeInRowThenColumnOrder)
{
    map->build(window, 1084, 416, 2.0); // 5 x 3
    clearDirty();
    map->invalidateCells({1000, 300, 10, 10}, nullptr);
    map->invalidateCells({10, 300, 10, 10}, nullptr);
    map->invalidateCells({500, 10, 10, 10}, nullptr);
    map->invalidateCells({10, 150, 10, 10}, nullptr);
    // Marking a cell twice must not list it twice.
    map->invalidateCells({10, 150, 10, 10}, nullptr);
    // The names give column before row, but the order follows the key, row << 16 | column: 2,
    // 65536, 131072, 131076.
    EXPECT_EQ(dirtyCellNames(), (std::vector<std::string>{"2,0", "0,1", "0,2", "4,2"}));
}

// --- hit testing

TEST_F(SectorMap, FindViewAtTakesTheTopmostCandidateHoldingThePoint)
{
    place(window, {0, 0, 542, 208});
    CView* panel = addView(window, "panel", {100, 20, 200, 100}, 1);
    CView* knob = addView(panel, "knob", {120, 40, 40, 40}, 2);
    CView* label = addView(panel, "label", {120, 40, 40, 10}, 2);
    CView* glass = addView(window, "glass", {100, 20, 60, 60}, 5);
    // This view has the highest z index and covers most of the points below, so it shows that
    // decorative views are passed over.
    glass->setDecorative(true);
    CView* overlay = addView(window, "overlay", {110, 30, 10, 10}, 4);
    overlay->setClickThrough(true);
    CView* faded = addView(window, "faded", {200, 40, 20, 20}, 4);
    // A view with zero opacity is visible as far as the tree goes, so it takes its own check to
    // keep it from the pointer.
    EXPECT_TRUE(isOk("opacity", faded->setAttributeDouble(CString("opacity"), 0.0)));
    CView* hidden = addView(window, "hidden", {230, 40, 20, 20}, 4);
    hidden->getArea()->setVisible(false);
    map->build(window, 542, 208, 1.0);

    const struct {
        double x, y;
        bool skipClickThrough;
        CView* expected;
    } cases[] = {
        {130, 45, false, label},  // same z: the later view first
        {130, 55, false, knob},   // below the label
        {160, 60, false, panel},  // the knob's right edge misses it
        {159.99, 60, false, knob},
        {130, 80, false, panel},  // the knob's bottom edge
        {115, 35, false, overlay},
        {115, 35, true, panel},   // click-through skipped on request
        {205, 45, false, panel},  // zero opacity
        {235, 45, false, panel},  // invisible
        {5, 5, false, window},
        {99.6, 50, false, window},
        {-0.4, 5, false, nullptr}, // rounds into the first cell, misses the views
        {-0.6, 5, false, nullptr},
        {5, -0.6, false, nullptr},
        {542.4, 5, false, nullptr}, // in the last cell, right of the window view
        {720.6, 5, false, nullptr}, // beyond the grid
        {5, 288.5, false, nullptr},
        {kNaN, 5, false, nullptr},
        {5, kInf, false, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map->findViewAt(false, c.skipClickThrough, c.x, c.y), c.expected)
            << c.x << ", " << c.y << "\n" << dump();
}

// A list scrolled up under a window's title bar by 20: the list's frame
// (all its content) and its row's keep their places over the bar, but only
// what the list shows takes the pointer.
TEST_F(SectorMap, AScrolledOutViewDoesNotTakeThePointerAroundItsList)
{
    place(window, {0, 0, 542, 208});
    CView* close = addView(window, "close", {80, 0, 20, 20});
    CView* list = addViewWithSwitch(window, "list", "is-scrollable");
    CView* row = addView(list, "row");
    // What the layout gives them: the frame, and the part shown.
    const auto placeScrolled = [](CView* view, const CViewRect& frame, const CViewRect& shown) {
        // Both the area and the view are told, since the build reads the tree while the view keeps
        // its own record of where it is.
        view->getArea()->setFrameRect(frame);
        view->getArea()->setClipRect(shown);
        EXPECT_TRUE(isOk("handleViewAreaUpdate", view->handleViewAreaUpdate(frame, shown)));
    };
    // The list covers y 0 to 80 but shows only 20 to 80. It was added after the close button at
    // the same z, so it would win at 90, 10 if the frame counted.
    placeScrolled(list, {0, 0, 100, 80}, {0, 20, 100, 60});
    placeScrolled(row, {0, 0, 100, 40}, {0, 20, 100, 20});
    map->build(window, 542, 208, 1.0);

    const struct {
        double x, y;
        CView* expected;
    } cases[] = {
        {90, 10, close}, // over the bar: the row and the list are scrolled out there
        {50, 10, window},
        {90, 30, row},
        {50, 70, list}, // below the row
    };
    for (const auto& c : cases)
        EXPECT_EQ(map->findViewAt(false, false, c.x, c.y), c.expected) << c.x << ", " << c.y << "\n" << dump();
}

// A window opened from this one is a root view in its tree with a grid of
// its own: building this window's grid leaves it and its views out.
TEST_F(SectorMap, BuildLeavesOutTheViewsOfAWindowOpenedFromThisOne)
{
    place(window, {0, 0, 542, 208});
    CView* a = addView(window, "a", {10, 10, 100, 100});
    CView* popup = addViewWithSwitch(window, "popup", "is-root-view");
    place(popup, {0, 0, 200, 100});
    // Covers 25, 25 and comes later than a, so it would be found there if the popup's subtree were
    // listed in this grid.
    addView(popup, "p1", {20, 20, 10, 10});
    map->build(window, 542, 208, 1.0);
    EXPECT_EQ(listNames(0, 0, 0), "window a") << dump();
    EXPECT_EQ(map->findViewAt(false, false, 25, 25), a);
}

TEST_F(SectorMap, HintModeFindsTheNearestViewWithAHint)
{
    CView* panel = addView(window, "panel", {100, 20, 200, 100}, 1);
    CView* knob = addView(panel, "knob", {120, 40, 40, 40}, 2);
    CView* glass = addView(window, "glass", {100, 20, 30, 30}, 5);
    glass->setDecorative(true);
    // A decorative view without a hint is skipped even in hint mode, and the search goes on to the
    // views below it.
    CView* plainGlass = addView(window, "plain-glass", {200, 20, 30, 30}, 5);
    plainGlass->setDecorative(true);
    map->build(window, 542, 208, 1.0);

    // Without hints, hint mode finds nothing.
    EXPECT_EQ(map->findViewAt(true, false, 150, 60), nullptr);
    panel->setHint(CString("Panel"));
    EXPECT_EQ(map->findViewAt(true, false, 150, 60), panel); // the knob's ancestor
    EXPECT_EQ(map->findViewAt(false, false, 150, 60), knob);
    knob->setHint(CString("Knob"));
    EXPECT_EQ(map->findViewAt(true, false, 150, 60), knob);
    // A decorative view: skipped, unless it has a hint in hint mode.
    EXPECT_EQ(map->findViewAt(false, false, 110, 30), panel);
    EXPECT_EQ(map->findViewAt(true, false, 110, 30), panel);
    glass->setHint(CString("Glass"));
    EXPECT_EQ(map->findViewAt(true, false, 110, 30), glass);
    EXPECT_EQ(map->findViewAt(false, false, 110, 30), panel);
    EXPECT_EQ(map->findViewAt(true, false, 210, 30), panel);
}

TEST_F(SectorMap, ACellWithoutViewsFindsNothing)
{
    addView(window, "a", {10, 10, 20, 20});
    map->build(window, 542, 208, 1.0);
    EXPECT_EQ(map->findViewAt(false, false, 500, 200), nullptr);
    // The cell has no entry for any z index at all, which the search has to take as nothing found.
    EXPECT_EQ(map->getCell(2, 1)->views.count(), 0u);
}

// --- detaching and the root's map

TEST_F(SectorMap, ADestroyedViewLeavesEveryCell)
{
    CView* panel = addView(window, "panel", {100, 20, 300, 150});
    addView(panel, "knob", {120, 40, 40, 40});
    CView* keep = addView(window, "keep", {100, 20, 300, 150});
    // Listed by a build at a frame the view itself was never told of.
    CView* late = addView(window, "late");
    // Only the area is changed. Clearing the cells under the rectangle the view knows would miss
    // this one and leave a pointer to a destroyed view behind.
    late->getArea()->setFrameRect({300, 100, 200, 100});
    map->build(window, 542, 208, 1.0);
    map->getCell(1, 0)->cachedList.add(panel);
    clearDirty();
    CObject::destroy(panel);
    CObject::destroy(late);
    // An empty string means that no cell lists a view that is gone.
    EXPECT_EQ(map->findDestroyedView().toStdString(), "");
    EXPECT_EQ(listNames(0, 0, 0), "keep");
    EXPECT_EQ(listNames(2, 1, 0), "");
    // Caches hold plain pointers to views as well, so they must be cleared along with the lists.
    EXPECT_EQ(map->getCell(1, 0)->cachedList.count(), 0);
    EXPECT_EQ(map->getCell(0, 0)->dirtyRect, (CViewRect{100, 20, 300, 150}));
    EXPECT_EQ(map->findViewAt(false, false, 130, 50), keep);
}

TEST_F(SectorMap, ADetachedSubtreeLeavesTheGrid)
{
    CView* panel = addView(window, "panel", {100, 20, 300, 150});
    CView* knob = addView(panel, "knob", {120, 40, 40, 40});
    map->build(window, 542, 208, 1.0);
    panel->detachFromParent();
    EXPECT_EQ(listNames(0, 0, 0), "");
    // The point lies in both panel and knob, so the children have to leave the grid together with
    // the detached view.
    EXPECT_EQ(map->findViewAt(false, false, 130, 50), nullptr);
    (void)knob;
    // The subtree, no longer in the tree, is freed by its holder.
    CObject::destroy(panel);
}

TEST_F(SectorMap, InitOfTheRootMakesANewMap)
{
    map->build(window, 542, 208, 1.0);
    ASSERT_TRUE(isOk("init", window->init()));
    CSectorMap* fresh = window->getSectorMap();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->getCellCount(), 0);
    EXPECT_EQ(fresh->getCellWidth(), 256);
    // The fixture's pointer still names the map from before init(), so it is set to the new one
    // before the tree is used again.
    map = fresh;
    CView* child = addView(window, "a", {10, 10, 20, 20});
    // Only the root has a map of its own here; a child reaches it by looking up the tree.
    EXPECT_EQ(child->getSectorMap(), nullptr);
    EXPECT_EQ(child->findSectorMap(), fresh);
}

TEST_F(SectorMap, ARootWithLaidOutChildrenKeepsItsMapOverASecondInit)
{
    CView* child = addView(window, "a", {10, 10, 20, 20});
    map->build(window, 542, 208, 1.0);
    CViewArea* area = window->getArea();
    CError* err = window->init();
    // find() gives -1 when the text is absent. The error belongs to the caller, which releases it
    // once the text is read.
    EXPECT_NE(CError::getText(err).find(CString("Cannot re-initialise a view whose children are laid out.")), -1);
    CError::release(err);
    // The children's areas hang from the root's area, so a refused init() must leave both the area
    // and the map in place.
    EXPECT_EQ(window->getSectorMap(), map);
    EXPECT_EQ(window->getArea(), area);
    EXPECT_EQ(child->getArea()->getParent(), area);
}

TEST_F(SectorMap, PlaceInSectorMapMarksTheViewsCells)
{
    CView* a = addView(window, "a", {200, 10, 100, 10});
    map->build(window, 542, 208, 1.0);
    clearDirty();
    map->getCell(0, 0)->cachedList.add(a);
    window->placeInSectorMap(CViewRect{}, a);  // the window's own rectangle is empty
    EXPECT_TRUE(map->dirtyCells().isEmpty());
    // The cells come from the rectangle of the view the call is made on, here x 200 to 300 in
    // columns 0 and 1. The view passed in tells which caches to drop.
    a->placeInSectorMap(CViewRect{}, a);
    EXPECT_EQ(dirtyCellNames(), (std::vector<std::string>{"0,0", "1,0"}));
    EXPECT_EQ(map->getCell(0, 0)->cachedList.count(), 0);
}

TEST_F(SectorMap, DumpShowsCellsDirtyRectanglesAndLists)
{
    place(window, {0, 0, 300, 100});
    addView(window, "a", {200, 10, 100, 10}, 2);
    addView(window, "b", {10, 10, 10, 10}, -1);
    map->build(window, 300, 100, 1.0);
    clearDirty();
    map->invalidateRect({250, 10, 10, 10}, nullptr);
    // After its full rectangle each cell shows the part inside the window, 300 - 240 = 60 for the
    // second. Lists come by rising z index, negative ones first, and a dirty rectangle is shown
    // only where there is one.
    EXPECT_EQ(dump(), "sector map 2 x 1 cells of 240 x 144, scale 1, unit 1, window 300 x 100\n"
                      "dirty (250.00 10.00; 10.00 x 10.00), cells 1,0\n"
                      "cell 0,0 (0 0; 240 x 144) size 240 x 100\n"
                      "  z -1: b\n"
                      "  z 0: window\n"
                      "  z 2: a\n"
                      "cell 1,0 (240 0; 240 x 144) size 60 x 100 dirty (250.00 10.00; 10.00 x 10.00)\n"
                      "  z 0: window\n"
                      "  z 2: a\n");
}

} // namespace
} // namespace zel

namespace zel {
namespace {

using namespace zel::test;

// Uses a suite name of its own because googletest does not allow TEST and TEST_F in one suite.
TEST(SectorMapCheck, DestroyStopsOnAListedViewThatIsGone)
{
    if constexpr (!CView::kTrackLiveViews)
        GTEST_SKIP() << "release builds keep no record of views";
    // In this style the child process runs the test binary anew up to the death statement, instead
    // of going on from a fork in the middle of the test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CSectorMap grid;
    // With no root view the build still makes its single 100 x 100 cell, but lists nothing in it.
    grid.build(nullptr, 100, 100, 1.0);
    auto* view = new CView();
    grid.getCell(0, 0)->views[3].add(view);
    EXPECT_EQ(grid.findDestroyedView().toStdString(), "");
    // The view was put into the cell by hand and never belonged to the tree, so deleting it leaves
    // a dangling pointer in the list.
    delete view;
    EXPECT_EQ(grid.findDestroyedView().toStdString(), "cell 0,0 z 3");
    EXPECT_DEATH(grid.destroy(), "cell 0,0 z 3 lists a view that no longer exists");
    // The death took place in the child process, so the grid here still lists the deleted view.
    // The list is emptied before the grid goes out of scope.
    grid.getCell(0, 0)->views.clear();
}

} // namespace
} // namespace zel
