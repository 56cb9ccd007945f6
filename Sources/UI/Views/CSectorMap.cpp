/*
 * Cuts a window into a grid of cells, lists in the cells the views lying over them, and uses these
 * lists to find what must be redrawn and what lies under a point. build sets the grid and fills
 * the lists from the view tree; afterwards moveView and invalidateView keep them current, one
 * rectangle at a time. They and the other invalidate calls turn rectangles into cell indices with
 * getCellRange and record damage in the dirty set and the dirty rectangles. Hit tests read the
 * same lists, then check the exact geometry of the views. build and destroy settle late render
 * work first, because both may free cells.
 */
#include "UI/Views/CSectorMap.h"

#include "Core/CError.h"
#include "Core/CLateWork.h"
#include "Graphics/RoundHalfAway.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zel {

namespace {

// Opacity counts as zero when |o| is not above |o| x this.
constexpr double kOpacityEpsilon = 2.2204461e-16;
// Coordinates are clamped to this before they become integers; far beyond
// any window, so the clamping to the grid decides as before.
constexpr double kCoordinateLimit = 1.0e9;

int32_t roundUpTo(int32_t value, int32_t unit)
{
    // Integer division drops the remainder, so adding unit - 1 first rounds up: 144 with unit 15
    // gives 158 / 15 = 10, hence 150. A multiple of the unit stays as it is.
    return (value + unit - 1) / unit * unit;
}

// Truncating division of a whole-numbered double by the cell size, clamped
// to 0 .. count - 1.
int32_t cellIndex(double whole, int32_t cellSize, int32_t count)
{
    // The clamp has to come before the cast, since converting a double outside the range of
    // int64_t is undefined.
    const auto v = int64_t(std::clamp(whole, -kCoordinateLimit, kCoordinateLimit));
    return int32_t(std::clamp<int64_t>(v / cellSize, 0, count - 1));
}

bool hasHint(const CView* view)
{
    return !view->getHint().isEmpty();
}

bool holds(const CViewRect& r, double x, double y)
{
    // Half-open on both axes, so a point on the border shared by two adjacent views belongs to
    // just one of them. A NaN fails the comparisons.
    return r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height;
}

// A scrolled area itself (its frame is all its content) or a view in one.
bool inScrolledArea(const CView* view)
{
    for (const CView* v = view; v != nullptr; v = v->getParentView())
        if (v->getArea() != nullptr && v->getArea()->isScrollable())
            return true;
    return false;
}

// A visible, not transparent view that holds the point (left and top edges
// in), unless it is click-through and those are passed over. A scrolled
// area and the views in it keep their frames where the scrolling put them,
// also over what lies around the area: they hold the point only where they
// are shown.
bool takesPoint(const CView* view, bool skipClickThrough, double x, double y)
{
    if (skipClickThrough && view->isClickThrough())
        return false;
    if (!holds(view->getPlacedRect(), x, y))
        return false;
    // Only a view with an area of its own is tested against a clip rectangle; the others pass on
    // their placed rectangle alone.
    if (const CViewArea* area = view->getArea();
        area != nullptr && inScrolledArea(view) && !holds(area->getClipRect(), x, y))
        return false;
    // The test is relative to the value itself, so a tiny opacity such as 1e-12 still passes,
    // while 0 and NaN fail. The sign does not matter.
    const double o = std::fabs(view->getCumulativeOpacity());
    return o > o * kOpacityEpsilon && view->isEffectivelyVisible();
}

// In hint mode: the first of the view and its ancestors with a hint; a
// decorative view counts only with a hint of its own.
CView* hintedFrom(CView* view)
{
    if (view->isDecorative() && !hasHint(view))
        return nullptr;
    for (CView* v = view; v != nullptr; v = v->getParentView())
        if (hasHint(v))
            return v;
    return nullptr;
}

} // namespace

// --- cells

CSectorMap::CCell::CCell(int32_t width, int32_t height) : nominalWidth(width), nominalHeight(height)
{
    // New pixels are left uncleared, so the tile means nothing until the cell is drawn whole; the
    // empty cached list of a new cell asks for that.
    CError::release(tile.resize(width, height, CLinearBitmap::NewPixels::Uncleared));
}

bool CSectorMap::CCell::cachedListHolds(const CView* view) const
{
    // A dynamic view gives false even when it is listed. The const_cast only serves the lookup, as
    // the list stores non-const pointers.
    return view != nullptr && !view->isDynamic() && cachedList.indexOf(const_cast<CView*>(view)) >= 0;
}

// --- the map

CSectorMap::CSectorMap() = default;

CSectorMap::~CSectorMap()
{
    destroy();
}

bool CSectorMap::isEmptyRect(const CViewRect& r)
{
    // Written so that a rectangle holding a NaN is empty as well.
    return !(r.width >= CViewRect::kEmptyBelow && r.height >= CViewRect::kEmptyBelow && !std::isnan(r.x) &&
             !std::isnan(r.y));
}

void CSectorMap::uniteRect(CViewRect& target, const CViewRect& r)
{
    // Testing r first means that two empty rectangles leave the target untouched.
    if (isEmptyRect(r))
        return;
    // An empty target is replaced, not united: a default rectangle at 0, 0 would otherwise stretch
    // the box to the window's corner.
    if (isEmptyRect(target)) {
        target = r;
        return;
    }
    // The box is built from edges and turned back into a size: {0, 0, 10, 10} with {20, 5, 10, 10}
    // gives {0, 0, 30, 15}.
    const double left = std::min(target.x, r.x), top = std::min(target.y, r.y);
    const double right = std::max(target.x + target.width, r.x + r.width);
    const double bottom = std::max(target.y + target.height, r.y + r.height);
    target = CViewRect{left, top, right - left, bottom - top};
}

CSectorMap::CCell* CSectorMap::getCell(int32_t column, int32_t row) const
{
    // The column needs its own check: column == columns_ would otherwise index the first cell of
    // the next row.
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_ || cells_.isEmpty())
        return nullptr;
    return cells_[row * columns_ + column];
}

CSectorMap::CCellRange CSectorMap::getCellRange(const CViewRect& r) const
{
    // Has to return before the clamping, which would put an empty rectangle into a border cell
    // and, with no columns or rows, would get an upper bound of -1 below its lower bound of 0.
    if (isEmptyRect(r) || columns_ <= 0 || rows_ <= 0)
        return CCellRange{};
    CCellRange range;
    range.firstColumn = cellIndex(std::floor(r.x), cellWidth_, columns_);
    // The right edge is exclusive, hence the - 1. With cells 240 wide, x 230 and width 10 end at
    // 240, giving 239 / 240 = column 0; width 20 gives 249 / 240 = column 1.
    range.lastColumn = cellIndex(std::ceil(r.x + r.width) - 1.0, cellWidth_, columns_);
    range.firstRow = cellIndex(std::floor(r.y), cellHeight_, rows_);
    range.lastRow = cellIndex(std::ceil(r.y + r.height) - 1.0, cellHeight_, rows_);
    return range;
}

// --- building

void CSectorMap::build(CView* root, double width, double height, double scale)
{
    // A render worker of a paint may still draw the cells.
    CLateWork::settleAll();
    // The negated tests also turn NaN away.
    if (!(width >= 1.0 && height >= 1.0 && width <= kMaxWindowSide && height <= kMaxWindowSide))
        return;
    if (!(std::isfinite(scale) && scale > 0.0))
        return;
    // The cap keeps the product at 1e8 or less, which fits an int32_t, so a huge scale reaches the
    // range test below and is turned away there. A scale of 0.004 rounds to 0 and is refused too.
    const int32_t s = roundHalfAway(std::min(scale, 1.0e6) * 100.0);
    if (s < 1 || s > kMaxScaleHundredths)
        return;

    // Every refusal lies above this point, so a rejected size or scale leaves the members as they
    // were.
    scale_ = scale;
    // g device pixels make 1, 10 or 100 whole view points: 2 / 2 = 1, 15 / 1.5 = 10, 125 / 1.25 =
    // 100. A cell side that is a multiple of g is therefore whole in view points as well.
    gridUnit_ = s % 100 == 0 ? s / 100 : (s % 10 == 0 ? s / 10 : s);
    const int32_t g = gridUnit_;
    const bool upright = height > width;
    // Unit 15 turns 240 x 144 into 240 x 150, and unit 125 into 250 x 250. Units 1 and 2 both
    // leave 240 x 144, so going from scale 1 to 2 can keep the cells.
    const int32_t cellWidth = roundUpTo(upright ? kBaseCellShort : kBaseCellLong, g);
    const int32_t cellHeight = roundUpTo(upright ? kBaseCellLong : kBaseCellShort, g);
    const int32_t windowWidth = roundHalfAway(width), windowHeight = roundHalfAway(height);
    // Rounded up, so a partly covered last column gets cells: a width of 1000 with cells of 240
    // gives 1239 / 240 = 5 columns. The accepted sizes make this at least 1.
    const int32_t columns = (windowWidth + cellWidth - 1) / cellWidth;
    const int32_t rows = (windowHeight + cellHeight - 1) / cellHeight;

    windowDC_.scale = scale;
    windowDC_.gridUnit = g;
    windowDC_.tile = CPixelRect{0, 0, roundUpTo(windowWidth, g), roundUpTo(windowHeight, g)};

    const bool sameCellSize = cellWidth == cellWidth_ && cellHeight == cellHeight_;
    if (sameCellSize && columns == columns_ && rows == rows_) {
        if (cells_.isEmpty())
            return;
        // The tree is not walked on this path; the view lists stay as the move and invalidate
        // calls have left them.
        updateEdges(windowWidth, windowHeight);
        // One cell can answer for all, because the scale and unit are only ever set here for the
        // whole grid at once.
        const CLinearBitmapDC& first = cells_[0]->tile;
        if (first.scale != scale || first.gridUnit != g)
            setTileScales();
        return;
    }

    // The old cells by position: taken over where the same place exists.
    CArray<CCell*, 8> old;
    // The old counts are needed to index the old cells once the members hold the new ones.
    const int32_t oldColumns = columns_, oldRows = rows_;
    // With a new cell size no tile or spare bitmap fits any more. Freeing them here leaves `old`
    // empty, so the loop below creates every cell.
    if (!sameCellSize) {
        destroyCells(cells_);
        emptyTilePool();
    } else {
        old = cells_;
    }
    cellWidth_ = cellWidth;
    cellHeight_ = cellHeight;
    columns_ = columns;
    rows_ = rows;

    dirtyRect_ = CViewRect{0.0, 0.0, width, height};
    // Old keys may name cells beyond the new grid; the loop marks every remaining cell again.
    dirtyCells_.clear();
    cells_.resize(columns * rows);
    // The last column takes what the full ones leave: 1000 - 240 * 4 = 40. Rounding the count up
    // keeps this between 1 and the full cell width.
    const int32_t lastWidth = windowWidth - cellWidth * (columns - 1);
    const int32_t lastHeight = windowHeight - cellHeight * (rows - 1);
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            CCell* cell = nullptr;
            if (!old.isEmpty() && row < oldRows && column < oldColumns) {
                cell = old[row * oldColumns + column];
                // Clearing the slot hands the cell over to the new grid. Without it,
                // destroyCells(old) below would delete a cell still in use.
                old[row * oldColumns + column] = nullptr;
            } else {
                cell = new CCell(cellWidth, cellHeight);
            }
            // Column and row come before markDirty, which builds the cell's key from them.
            cell->column = column;
            cell->row = row;
            cell->localRect = CPixelRect{0, 0, column == columns - 1 ? lastWidth : cellWidth,
                                         row == rows - 1 ? lastHeight : cellHeight};
            cell->windowRect = CPixelRect{column * cellWidth, row * cellHeight, cellWidth, cellHeight};
            cell->tile.scale = scale;
            cell->tile.gridUnit = g;
            cell->tile.tile = cell->windowRect;
            cell->dropCachedList();
            // Emptied even for a kept cell, as the tree walk below lists its views afresh and
            // would otherwise add them twice.
            cell->views.clear();
            markDirty(*cell);
            cells_[row * columns + column] = cell;
        }
    }
    // One walk of the tree lists every view in all its cells, in the same
    // order as a walk per cell would.
    if (root != nullptr)
        fillFromTree(root);
    // Only the cells that have no place in the new grid are left here; the taken slots are null,
    // and deleting null does nothing.
    destroyCells(old);
    sizeCellFlags();
}

void CSectorMap::updateEdges(int32_t windowWidth, int32_t windowHeight)
{
    // Holds only while cell size and counts are unchanged. If the window grows from 1000 to 1010
    // with 5 columns of 240, the last width goes from 40 to 50.
    const int32_t lastWidth = windowWidth - cellWidth_ * (columns_ - 1);
    const int32_t lastHeight = windowHeight - cellHeight_ * (rows_ - 1);
    auto takeSize = [this](CCell& cell, int32_t w, int32_t h) {
        cell.localRect.width = w;
        cell.localRect.height = h;
        cell.dropCachedList();
        if (w >= 1 && h >= 1)
            uniteRect(dirtyRect_, CViewRect{double(cell.windowRect.x), double(cell.windowRect.y), double(w), double(h)});
        markDirty(cell);
    };
    // The cells of the last column share one width, so the top one tells whether it changed. The
    // corner cell gets its height from the second loop.
    if (cells_[columns_ - 1]->localRect.width != lastWidth) {
        for (int32_t row = 0; row < rows_; ++row) {
            CCell& cell = *cells_[row * columns_ + columns_ - 1];
            takeSize(cell, lastWidth, cell.localRect.height);
        }
    }
    if (cells_[(rows_ - 1) * columns_]->localRect.height != lastHeight) {
        for (int32_t column = 0; column < columns_; ++column) {
            CCell& cell = *cells_[(rows_ - 1) * columns_ + column];
            takeSize(cell, cell.localRect.width, lastHeight);
        }
    }
}

void CSectorMap::setTileScales()
{
    for (CCell* cell : cells_) {
        cell->tile.scale = scale_;
        cell->tile.gridUnit = gridUnit_;
    }
}

void CSectorMap::fillFromTree(CView* view)
{
    // A view that is not shown is left out of the lists, but its children are still visited.
    // Parents are added before their children, so within one z-index a child comes later and hit
    // tests meet it first.
    if (view->isEffectivelyVisible()) {
        const CCellRange range = getCellRange(view->getPlacedRect());
        for (int32_t row = range.firstRow; row <= range.lastRow; ++row)
            for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column)
                cells_[row * columns_ + column]->views[view->getZIndex()].add(view);
    }
    // The root of another window (a popup opened from this one) has a
    // grid of its own.
    for (CObject* child : view->getChildren())
        if (auto* childView = dynamic_cast<CView*>(child); childView != nullptr && !childView->isRootView())
            fillFromTree(childView);
}

void CSectorMap::sizeCellFlags()
{
    CCellFlagGrid& grid = cellFlags_;
    grid.columns = columns_;
    grid.rows = rows_;
    grid.flags.resize(columns_ * rows_);
    std::fill(grid.flags.begin(), grid.flags.end(), uint8_t(0));
    grid.rowStarts.resize(rows_);
    // These are raw pointers into the flag array, so they must be set again after its resize,
    // which may move the storage.
    for (int32_t row = 0; row < rows_; ++row)
        grid.rowStarts[row] = grid.flags.data() + row * columns_;
    grid.rowValues.resize(rows_);
    std::fill(grid.rowValues.begin(), grid.rowValues.end(), 0);
}

// --- invalidation

void CSectorMap::removeFromCell(CCell& cell, const CView* view)
{
    // Looks under the view's present z-index, so the view must still have the one it was listed
    // with. A list that becomes empty keeps its entry.
    CViewList* list = cell.findList(view->getZIndex());
    if (list == nullptr)
        return;
    const int32_t at = list->indexOf(const_cast<CView*>(view));
    if (at >= 0)
        list->removeAt(at);
}

void CSectorMap::invalidateCells(const CViewRect& r, const CView* view)
{
    const CCellRange range = getCellRange(r);
    for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column) {
        for (int32_t row = range.firstRow; row <= range.lastRow; ++row) {
            CCell& cell = *cells_[row * columns_ + column];
            // Asks the list directly, because cachedListHolds would say no for a dynamic view.
            if (view != nullptr && cell.cachedList.indexOf(const_cast<CView*>(view)) >= 0)
                cell.dropCachedList();
            markDirty(cell);
        }
    }
}

void CSectorMap::invalidateRect(const CViewRect& r, const CView* view)
{
    if (isEmptyRect(r))
        return;
    uniteRect(dirtyRect_, r);
    const CCellRange range = getCellRange(r);
    for (int32_t row = range.firstRow; row <= range.lastRow; ++row) {
        for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column) {
            CCell& cell = *cells_[row * columns_ + column];
            if (cell.cachedListHolds(view))
                cell.dropCachedList();
            // The whole of r goes in, not just the part inside the cell, so a cell's dirty
            // rectangle can reach beyond the cell.
            uniteRect(cell.dirtyRect, r);
            markDirty(cell);
        }
    }
}

void CSectorMap::invalidateView(const CView* view, const CViewRect& r)
{
    uniteRect(dirtyRect_, r);
    const CCellRange range = getCellRange(r);
    for (int32_t row = range.firstRow; row <= range.lastRow; ++row) {
        for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column) {
            CCell& cell = *cells_[row * columns_ + column];
            // The lookup needs the z-index under which the view was listed; after a change the
            // cells would be passed over and keep the pointer.
            CViewList* list = cell.findList(view->getZIndex());
            if (list == nullptr)
                continue;
            // Without its cached list the cell is drawn whole, so its dirty rectangle need not
            // grow.
            if (cell.cachedListHolds(view))
                cell.dropCachedList();
            else
                uniteRect(cell.dirtyRect, r);
            markDirty(cell);
            const int32_t at = list->indexOf(const_cast<CView*>(view));
            if (at >= 0)
                list->removeAt(at);
        }
    }
}

void CSectorMap::moveView(CView* view, const CViewRect& oldRect, const CViewRect& newRect)
{
    uniteRect(dirtyRect_, oldRect);
    uniteRect(dirtyRect_, newRect);
    const CCellRange from = getCellRange(oldRect);
    const CCellRange to = getCellRange(newRect);
    // When the old cells already include all the new ones, nothing has to be added. With cells 240
    // wide, a view 100 wide moving from x 200 to 300 goes from columns 0..1 to 1..1: column 0
    // loses it and column 1 keeps its entry.
    if (!from.contains(to)) {
        for (int32_t row = to.firstRow; row <= to.lastRow; ++row) {
            for (int32_t column = to.firstColumn; column <= to.lastColumn; ++column) {
                if (from.contains(column, row))
                    continue;
                CCell& cell = *cells_[row * columns_ + column];
                uniteRect(cell.dirtyRect, newRect);
                CViewList& list = cell.views[view->getZIndex()];
                // Guards against a second entry, since the removal takes out just one.
                if (list.indexOf(view) < 0)
                    list.add(view);
                markDirty(cell);
            }
        }
    }
    for (int32_t row = from.firstRow; row <= from.lastRow; ++row) {
        for (int32_t column = from.firstColumn; column <= from.lastColumn; ++column) {
            CCell& cell = *cells_[row * columns_ + column];
            uniteRect(cell.dirtyRect, oldRect);
            markDirty(cell);
            if (to.contains(column, row))
                continue;
            if (cell.cachedListHolds(view))
                cell.dropCachedList();
            removeFromCell(cell, view);
        }
    }
}

// --- hit testing

const CSectorMap::CCell* CSectorMap::findCellWithViews(double x, double y) const
{
    // Written negated so that NaN is refused as well, before the coordinates are rounded to
    // integers.
    if (!(std::fabs(x) < kCoordinateLimit && std::fabs(y) < kCoordinateLimit))
        return nullptr;
    const int32_t px = roundHalfAway(x), py = roundHalfAway(y);
    // A point left of or above the window is outside the grid, though
    // truncating division would put the first cell's width of them in it.
    if (px < 0 || py < 0)
        return nullptr;
    const CCell* cell = getCell(px / cellWidth_, py / cellHeight_);
    return cell != nullptr && !cell->views.isEmpty() ? cell : nullptr;
}

CView* CSectorMap::findViewAt(bool hintMode, bool skipClickThrough, double x, double y) const
{
    const CCell* cell = findCellWithViews(x, y);
    if (cell == nullptr)
        return nullptr;
    for (auto* entry = cell->views.last(); entry != nullptr; entry = CViewLists::prev(entry)) {
        const CViewList& list = entry->value;
        for (int32_t i = list.count() - 1; i >= 0; --i) {
            CView* view = list[i];
            if (!takesPoint(view, skipClickThrough, x, y))
                continue;
            // A decorative view does not end the search; the views below it still get their turn.
            if (!hintMode) {
                if (!view->isDecorative())
                    return view;
            } else if (CView* hinted = hintedFrom(view)) {
                // This may be an ancestor that does not itself hold the point; only the view that
                // led to it was tested.
                return hinted;
            }
        }
    }
    return nullptr;
}

void CSectorMap::findViewAndHintAt(bool skipClickThrough, double x, double y, CView*& view, CView*& hintView) const
{
    // Set first, so that the early returns leave both answers null.
    view = nullptr;
    hintView = nullptr;
    const CCell* cell = findCellWithViews(x, y);
    if (cell == nullptr)
        return;
    for (auto* entry = cell->views.last(); entry != nullptr; entry = CViewLists::prev(entry)) {
        const CViewList& list = entry->value;
        for (int32_t i = list.count() - 1; i >= 0; --i) {
            CView* candidate = list[i];
            if (!takesPoint(candidate, skipClickThrough, x, y))
                continue;
            // The two answers may come from different views: a decorative view with a hint lying
            // over a plain one gives itself as hintView and the plain one as view.
            if (view == nullptr && !candidate->isDecorative())
                view = candidate;
            if (hintView == nullptr)
                hintView = hintedFrom(candidate);
            if (view != nullptr && hintView != nullptr)
                return;
        }
    }
}

// --- destruction

void CSectorMap::destroyCells(CArray<CCell*, 8>& cells)
{
    for (CCell* cell : cells)
        delete cell;
    cells.clear();
}

void CSectorMap::emptyTilePool()
{
    for (CLinearBitmap* bitmap : tilePool_)
        delete bitmap;
    tilePool_.clear();
}

void CSectorMap::destroy()
{
    // A render worker of a paint may still draw the cells.
    CLateWork::settleAll();
    // Has to run while the cells still exist, as it looks through their view lists.
    const CString destroyedView = findDestroyedView();
    if (!destroyedView.isEmpty()) {
        std::fprintf(stderr, "CSectorMap::destroy: %s lists a view that no longer exists\n",
                     destroyedView.narrowCopy().c_str());
        std::abort();
    }
    destroyCells(cells_);
    cells_ = CArray<CCell*, 8>();
    emptyTilePool();
    tilePool_ = CArray<CLinearBitmap*, 8>();
    // Both lists hold pointers to the cells just deleted, so they must not outlive them.
    renderList_ = CArray<CCell*, 8>();
    renderedList_ = CArray<CCell*, 8>();
    cellFlags_ = CCellFlagGrid();
    dirtyCells_.clear();
    dirtyRect_ = CViewRect{};
    windowDC_.releaseNative();
    // Zero counts make getCell and getCellRange answer with nothing, and they never match the
    // counts of a later build, which therefore creates its cells anew. Cell size and scale keep
    // their last values.
    columns_ = rows_ = 0;
}

} // namespace zel
