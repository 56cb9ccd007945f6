#pragma once
// Main thread only (placement, invalidation, the render tick, mouse input,
// the paint handler); no lock. Render workers take cells from the render
// queue under its lock and then touch only the cells they took: the tile,
// the static cache and cached list, the working storage and the dirty
// rectangle; never the view lists or the dirty set.
//
// The tile grid of a window: the window cut into cells, each listing the
// views that cover it by z-index, owning a drawing context as its tile and a
// dirty rectangle. The map keeps the set of dirty cells and one dirty
// rectangle for the whole window, so that invalidation and hit testing touch
// only the cells under a rectangle or a point.
//
// Coordinates are window device pixels. A rectangle is empty when its width
// or height is below 1e-5 (or any of its numbers is not a number); empty
// rectangles and an empty grid are ignored. Cells are sized in multiples of
// the grid unit g (scale 1 -> 1, 2 -> 2, 1.5 -> 15, 1.25 -> 125), so tile
// borders fall on whole view points.
//
// The root view owns the map; the window renderer builds it for the window's
// size and scale, paints the dirty cells and then clears their dirty state.

#include "Core/CArray.h"
#include "Core/CMemPool.h"
#include "Core/CShortLock.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Graphics/CLinearBitmap.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/CPixelRect.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CViewRect.h"

#include <cstdint>

namespace zel {

class CView;

class CSectorMap : public CZelMemAllocator {
public:
    // The cell size before the first build.
    static constexpr int32_t kInitialCellWidth = 256;
    static constexpr int32_t kInitialCellHeight = 128;
    // The base cell (long side x short side), turned upright in a window
    // taller than wide.
    static constexpr int32_t kBaseCellLong = 240;
    static constexpr int32_t kBaseCellShort = 144;
    // What build accepts: a window of 1 to this many pixels each way (the
    // cell key keeps the column in 16 bits) and a scale whose hundredths
    // round to 1 .. kMaxScaleHundredths.
    static constexpr double kMaxWindowSide = 65535.0;
    static constexpr int32_t kMaxScaleHundredths = 1000;

    // Views of one z-index in one cell, in the order they were added.
    using CViewList = CArray<CView*, 8>;
    using CViewLists = CTreeMap<int32_t, CViewList>;
    // Cell key (row << 16 | column) -> 1.
    using CDirtyCells = CTreeMap<int32_t, int32_t>;

    // Columns and rows of cells, inclusive; empty when a last is below its
    // first.
    struct CCellRange {
        int32_t firstColumn = 0;
        int32_t lastColumn = -1;
        int32_t firstRow = 0;
        int32_t lastRow = -1;

        bool isEmpty() const { return lastColumn < firstColumn || lastRow < firstRow; }
        bool contains(int32_t column, int32_t row) const
        {
            return column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow;
        }
        // An empty range lies inside nothing.
        bool contains(const CCellRange& r) const
        {
            return !r.isEmpty() && contains(r.firstColumn, r.firstRow) && contains(r.lastColumn, r.lastRow);
        }
        bool operator==(const CCellRange&) const = default;
    };

    class CCell : public CZelMemAllocator {
    public:
        // The tile is sized to the nominal cell size (scale 1, grid unit 1
        // until build sets them); a refused resize leaves it empty.
        CCell(int32_t nominalWidth, int32_t nominalHeight);
        CCell(const CCell&) = delete;
        CCell& operator=(const CCell&) = delete;

        int32_t key() const { return row << 16 | column; }
        // True when the view is not dynamic and in the cached list.
        bool cachedListHolds(const CView* view) const;
        // The cache must be drawn again.
        void dropCachedList() { cachedList.clear(); }
        // The list for that z-index, or null when the cell has no entry.
        CViewList* findList(int32_t zIndex) const { return views.lookup(zIndex); }

        int32_t nominalWidth = 0;
        int32_t nominalHeight = 0;
        int32_t column = 0;
        int32_t row = 0;
        // 0, 0 and the cell's real size (smaller in the last column and row).
        CPixelRect localRect;
        // Column x cell width, row x cell height, the nominal size.
        CPixelRect windowRect;
        // Set by the window renderer.
        CPixelRect renderRegion;
        CLinearBitmapDC tile;

        // Working storage of the window renderer and of the views drawing
        // into the cell: rectangles, the scratch bitmaps of a tile context
        // (reduced opacity, look cross-fades) and the draw list of the
        // current paint: the views in drawing order with their draw and
        // opaque rectangles (relative to the cell; an empty opaque rectangle
        // is all zero).
        CArray<CPixelRect, 8> rects;
        CLinearBitmapDC layers[CTileContext::kScratchCount];
        CArray<CView*, 8> drawViews;
        CArray<CPixelRect, 8> drawRects;
        CArray<CPixelRect, 8> drawOpaqueRects;
        // What is left of a draw rectangle while later opaque rectangles are
        // cut out of it, and the list the next cut fills.
        CArray<CPixelRect, 4> occlusionRects[2];

        CViewLists views;
        // The pixels of the non-dynamic views listed in cachedList; an empty
        // cached list means the whole cell must be drawn again.
        CLinearBitmap staticCache;
        CViewList cachedList;
        // Window coordinates; cleared by the window renderer after drawing.
        CViewRect dirtyRect;
    };

    // The window renderer's per-cell flags: one byte per cell, a pointer to
    // each row's first byte and one value per row.
    struct CCellFlagGrid {
        int32_t columns = 0;
        int32_t rows = 0;
        CArray<uint8_t> flags;
        CArray<uint8_t*> rowStarts;
        CArray<int32_t> rowValues;
    };

    CSectorMap();
    ~CSectorMap();
    CSectorMap(const CSectorMap&) = delete;
    CSectorMap& operator=(const CSectorMap&) = delete;

    // Sets the grid up for a window of width x height device pixels at that
    // scale, listing the views of root's tree in every new cell. The same
    // cell size and counts keep the cells and only bring the last column's
    // and row's sizes up to date; a new cell size makes every cell anew; new
    // counts keep the cells that stay. A size outside 1 .. kMaxWindowSide or
    // a scale that is not a number whose hundredths round to
    // 1 .. kMaxScaleHundredths changes nothing.
    void build(CView* root, double width, double height, double scale);

    // floor/ceil, truncating division by the cell size, then clamped to the
    // grid: a rectangle wholly outside the window falls on the border cells
    // next to it. Empty for an empty rectangle or grid.
    CCellRange getCellRange(const CViewRect& r) const;

    // Marks the cells under r dirty, dropping the cached list of each that
    // lists the view there (whatever its dynamic flag). Dirty rectangles are
    // not touched. A view is placed under its parent.
    void invalidateCells(const CViewRect& r, const CView* view);
    // Unites r into the map's and the covered cells' dirty rectangles and
    // marks the cells dirty; a non-dynamic view's cached lists are dropped.
    void invalidateRect(const CViewRect& r, const CView* view);
    // Takes the view out of the cells under r that have an entry for its
    // z-index, invalidating r there (the cells whose cache held the view are
    // drawn whole instead); other cells stay clean. A view is detached.
    void invalidateView(const CView* view, const CViewRect& r);
    // Moves the view from the cells under oldRect to those under newRect.
    // Cells under oldRect get oldRect into their dirty rectangle, the other
    // cells under newRect get newRect.
    void moveView(CView* view, const CViewRect& oldRect, const CViewRect& newRect);

    // The view at the point, or null: the cell's z-indices from the highest,
    // each list from its last view; a visible, not transparent view that
    // holds the point (left and top edges in, right and bottom edges out).
    // Decorative views count only in hint mode and with a hint,
    // click-through views not when skipClickThrough. In hint mode the result
    // is the first of the view and its ancestors that has a hint (or the
    // search goes on). Null outside the grid or in a cell without views.
    CView* findViewAt(bool hintMode, bool skipClickThrough, double x, double y) const;
    // Both answers of findViewAt in one pass over the cell: `view` as with
    // hint mode off, `hintView` as with hint mode on.
    void findViewAndHintAt(bool skipClickThrough, double x, double y, CView*& view, CView*& hintView) const;

    // Frees the cells, the tile pool, the arrays, the dirty set and the
    // window's pixels; the map is empty afterwards (a build sets it up
    // again). Debug builds stop with a message when a cell still lists a
    // view that no longer exists.
    void destroy();

    // Debug text of the whole grid: size, scale, dirty rectangle and set,
    // then per cell its window rectangle, dirty mark and rectangle and its
    // view lists by z-index.
    CString dump() const;
    // Debug builds: the first listed view that no longer exists, as
    // "cell <column>,<row> z <z>" (empty when none). Release builds keep no
    // record of views and always give empty.
    CString findDestroyedView() const;

    // --- state
    double getScale() const { return scale_; }
    int32_t getGridUnit() const { return gridUnit_; }
    int32_t getCellWidth() const { return cellWidth_; }
    int32_t getCellHeight() const { return cellHeight_; }
    int32_t getColumns() const { return columns_; }
    int32_t getRows() const { return rows_; }
    int32_t getCellCount() const { return cells_.count(); }
    // Null outside the grid.
    CCell* getCell(int32_t column, int32_t row) const;
    CCell* getCellAt(int32_t index) const { return cells_[index]; }
    CLinearBitmapDC& getWindowDC() { return windowDC_; }
    const CLinearBitmapDC& getWindowDC() const { return windowDC_; }
    // Filled by the operations above, emptied by the window renderer.
    CViewRect& dirtyRect() { return dirtyRect_; }
    const CViewRect& dirtyRect() const { return dirtyRect_; }
    CDirtyCells& dirtyCells() { return dirtyCells_; }
    const CDirtyCells& dirtyCells() const { return dirtyCells_; }
    bool isCellDirty(int32_t column, int32_t row) const { return dirtyCells_.contains(row << 16 | column); }

    // --- the window renderer's storage
    CShortLock& renderLock() { return renderLock_; }
    // The cells of the current paint waiting to be rendered (taken from the
    // end, under renderLock) and those taken so far, in that order.
    CArray<CCell*, 8>& renderList() { return renderList_; }
    CArray<CCell*, 8>& renderedList() { return renderedList_; }
    // Of the current paint: the area of every draw rectangle (later the
    // work estimate) and the number of view draws.
    uint64_t& pixelTotal() { return pixelTotal_; }
    int32_t& viewDrawTotal() { return viewDrawTotal_; }
    CCellFlagGrid& cellFlags() { return cellFlags_; }
    const CCellFlagGrid& cellFlags() const { return cellFlags_; }
    // Spare bitmaps, owned; emptied when the cell size changes.
    CArray<CLinearBitmap*, 8>& tilePool() { return tilePool_; }
    const CArray<CLinearBitmap*, 8>& tilePool() const { return tilePool_; }

    // Uniting a rectangle into a dirty rectangle: an empty one changes
    // nothing; an empty target becomes it; else the box holding both.
    static void uniteRect(CViewRect& target, const CViewRect& r);
    static bool isEmptyRect(const CViewRect& r);

private:
    // The cell that holds the point when it lists views, else null.
    const CCell* findCellWithViews(double x, double y) const;

    void markDirty(const CCell& cell) { dirtyCells_.findOrInsert(cell.key())->value = 1; }
    // Same cell size and counts: the last column's and row's sizes.
    void updateEdges(int32_t windowWidth, int32_t windowHeight);
    void setTileScales();
    void fillFromTree(CView* view);
    void destroyCells(CArray<CCell*, 8>& cells);
    void emptyTilePool();
    void sizeCellFlags();
    // Removes the first occurrence of the view from the cell's list for its
    // z-index, when there is one.
    static void removeFromCell(CCell& cell, const CView* view);

    double scale_ = 1.0;
    int32_t cellWidth_ = kInitialCellWidth;
    int32_t cellHeight_ = kInitialCellHeight;
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    int32_t gridUnit_ = 1;
    CLinearBitmapDC windowDC_;
    CArray<CCell*, 8> cells_;
    CShortLock renderLock_;
    CArray<CCell*, 8> renderList_;
    CArray<CCell*, 8> renderedList_;
    uint64_t pixelTotal_ = 0;
    int32_t viewDrawTotal_ = 0;
    CViewRect dirtyRect_;
    CDirtyCells dirtyCells_;
    CCellFlagGrid cellFlags_;
    CArray<CLinearBitmap*, 8> tilePool_;
};

} // namespace zel
