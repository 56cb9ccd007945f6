// The tile grid under a random script: views are added, moved, hidden,
// re-stacked, invalidated, cached and destroyed with their subtrees, and the
// window is rebuilt at other sizes and scales. After every step the grid is
// compared with a brute-force model that knows only the geometry of the
// cells: which views each cell lists per z-index (in order), the cached
// lists, the dirty set and rectangles, and what a hit test finds at random
// points (many of them on view edges).

#include "Graphics/RoundHalfAway.h"
#include "UI/Views/ViewTreeFixture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace zel {
namespace {

using namespace zel::test;

// The script takes a different width as the sign of a different window, so each size in the table
// below has its own width.
struct CWindowSize {
    double width, height, scale;
};
// Every two differ in cell size or in the numbers of columns and rows.
const CWindowSize kWindowSizes[] = {
    {542, 208, 1.0}, {1084, 416, 2.0}, {813, 312, 1.5}, {800, 208, 1.0}, {677.5, 260, 1.25},
};

// The grid as the model sees it: cells by geometry only.
class CGridModel {
public:
    // A cell as the model keeps it. Within one z-index the views stand in the order they were
    // added, and the last one is on top for a hit test.
    struct CCell {
        // An entry stays when its last view leaves. The comparison covers the keys too, so the
        // grid has to keep its empty lists in the same way.
        std::map<int32_t, std::vector<CView*>> lists;
        std::vector<CView*> cached;
        CViewRect dirty;
    };

    // Gives every cell a fresh state but leaves the window's dirty rectangle alone; rebuild() sets
    // that afterwards.
    void reset(int32_t cellWidth, int32_t cellHeight, int32_t columns, int32_t rows)
    {
        cw = cellWidth;
        ch = cellHeight;
        cols = columns;
        rowCount = rows;
        cells.assign(size_t(columns * rows), CCell{});
        dirtyKeys.clear();
    }

    // The union rule itself is checked case by case in SectorMapTest.
    static bool empty(const CViewRect& r) { return CSectorMap::isEmptyRect(r); }
    static void unite(CViewRect& target, const CViewRect& r) { CSectorMap::uniteRect(target, r); }
    // Whether the pixel span [floor(from), ceil(to)) meets cell i of size s,
    // the border cells also taking what lies beyond them.
    static bool spans(double from, double to, int32_t i, int32_t s, int32_t count)
    {
        // The span is widened to whole pixels and then treated as half open. With cells of 100
        // pixels, 99.5 to 100.2 becomes 99 to 101 and meets cells 0 and 1, while 0 to 100 meets
        // cell 0 alone.
        const double lo = std::floor(from), hi = std::ceil(to);
        // A span that lies wholly before the window belongs to the first cell, and one wholly
        // behind it to the last, so a view outside the window is still listed in a border cell.
        if (i == 0 && hi <= 0.0)
            return true;
        if (i == count - 1 && lo >= double(count) * s)
            return true;
        return double(i) * s < hi && lo < double(i + 1) * s;
    }
    // The test for emptiness has to come first: a rectangle of no width at 99.5 would widen to a
    // full pixel and meet a cell. A rectangle beyond a corner meets the corner cell.
    bool covers(const CViewRect& r, int32_t column, int32_t row) const
    {
        return !empty(r) && spans(r.x, r.x + r.width, column, cw, cols) &&
               spans(r.y, r.y + r.height, row, ch, rowCount);
    }
    CCell& at(int32_t column, int32_t row) { return cells[size_t(row * cols + column)]; }
    // The key must be built just like the grid's, as compare() puts both sets side by side. It
    // holds for column numbers below 65536.
    void mark(int32_t column, int32_t row) { dirtyKeys.insert(row << 16 | column); }
    // The dynamic flag is read now, not when the cell was cached. A view that turned dynamic since
    // then may still be in the cached list, but no longer counts as held.
    static bool cacheHolds(const CCell& cell, const CView* view)
    {
        return view != nullptr && !view->isDynamic() &&
               std::find(cell.cached.begin(), cell.cached.end(), view) != cell.cached.end();
    }
    // Takes out one entry and does nothing when there is none, so the callers need not check.
    static void removeFirst(std::vector<CView*>& list, const CView* view)
    {
        auto it = std::find(list.begin(), list.end(), view);
        if (it != list.end())
            list.erase(it);
    }

    // --- the operations, cell by cell
    void fill(CView* view)
    {
        // A view is entered before its children, so at an equal z-index the children are found
        // first. Hidden views are left out here, although moving or hiding a view later does not
        // look at visibility.
        for (int32_t row = 0; row < rowCount; ++row)
            for (int32_t column = 0; column < cols; ++column)
                if (view->isEffectivelyVisible() && covers(view->getPlacedRect(), column, row))
                    at(column, row).lists[view->getZIndex()].push_back(view);
        // Children that are no views are skipped together with everything below them.
        for (CObject* child : view->getChildren())
            if (auto* v = dynamic_cast<CView*>(child))
                fill(v);
    }
    void invalidateCells(const CViewRect& r, const CView* view)
    {
        // Marks cells without giving them a dirty rectangle. The search for the view ignores the
        // dynamic flag, unlike cacheHolds(), and a null view matches no cached list, so it only
        // marks.
        forCells(r, [&](int32_t column, int32_t row, CCell& cell) {
            if (std::find(cell.cached.begin(), cell.cached.end(), view) != cell.cached.end())
                cell.cached.clear();
            mark(column, row);
        });
    }
    void invalidateRect(const CViewRect& r, const CView* view)
    {
        if (empty(r))
            return;
        unite(dirty, r);
        forCells(r, [&](int32_t column, int32_t row, CCell& cell) {
            // Here the cache is dropped and the rectangle is added as well; invalidateView() does
            // just one of the two.
            if (cacheHolds(cell, view))
                cell.cached.clear();
            unite(cell.dirty, r);
            mark(column, row);
        });
    }
    // Also takes the view out of the lists of the cells touched. Its own rectangle stays as it is,
    // so afterwards it can be missing from cells it covers.
    void invalidateView(const CView* view, const CViewRect& r)
    {
        unite(dirty, r);
        forCells(r, [&](int32_t column, int32_t row, CCell& cell) {
            // Looks under the view's present z-index, so this has to run before the z-index
            // changes. A cell without that entry is left alone, but an entry whose list is empty
            // still gets the cell marked.
            auto entry = cell.lists.find(view->getZIndex());
            if (entry == cell.lists.end())
                return;
            if (cacheHolds(cell, view))
                cell.cached.clear();
            else
                unite(cell.dirty, r);
            mark(column, row);
            removeFirst(entry->second, view);
        });
    }
    // Each cell falls into one of three cases. Entered: it gets the new rectangle and the view at
    // the end of its list. Left: it gets the old rectangle and loses the view. In both: it gets
    // the old rectangle only, and the view keeps its place in the order.
    void moveView(CView* view, const CViewRect& from, const CViewRect& to)
    {
        unite(dirty, from);
        unite(dirty, to);
        for (int32_t row = 0; row < rowCount; ++row) {
            for (int32_t column = 0; column < cols; ++column) {
                CCell& cell = at(column, row);
                const bool inFrom = covers(from, column, row), inTo = covers(to, column, row);
                if (inTo && !inFrom) {
                    unite(cell.dirty, to);
                    std::vector<CView*>& list = cell.lists[view->getZIndex()];
                    // A second entry would stay behind when the view leaves, because leaving
                    // removes just one.
                    if (std::find(list.begin(), list.end(), view) == list.end())
                        list.push_back(view);
                    mark(column, row);
                }
                if (inFrom) {
                    unite(cell.dirty, from);
                    mark(column, row);
                    if (!inTo) {
                        // The cached list is dropped only in a cell the view leaves. A cell that
                        // it enters or stays in keeps its cache.
                        if (cacheHolds(cell, view))
                            cell.cached.clear();
                        auto entry = cell.lists.find(view->getZIndex());
                        if (entry != cell.lists.end())
                            removeFirst(entry->second, view);
                    }
                }
            }
        }
    }
    CView* findViewAt(bool hintMode, bool skipClickThrough, double x, double y)
    {
        // Has to come before the rounding, since an infinity or a NaN has no integer value.
        if (!std::isfinite(x) || !std::isfinite(y))
            return nullptr;
        const int32_t px = roundHalfAway(x), py = roundHalfAway(y);
        // The signs are tested before dividing, because integer division rounds towards zero and
        // would put -5 into column 0.
        if (px < 0 || py < 0 || px / cw >= cols || py / ch >= rowCount)
            return nullptr;
        // The rounded point chooses the cell, while the exact point is compared with the
        // rectangles. With cells of 100 pixels, x = 99.6 looks in column 1, so a view ending at
        // 99.8 is not found there.
        CCell& cell = at(px / cw, py / ch);
        // Walks from the highest z-index down and, within a list, from the last view added to the
        // first, which is front to back.
        for (auto entry = cell.lists.rbegin(); entry != cell.lists.rend(); ++entry) {
            for (auto it = entry->second.rbegin(); it != entry->second.rend(); ++it) {
                CView* v = *it;
                const CViewRect& r = v->getPlacedRect();
                // A decorative view takes part just in hint mode, and then only with a hint of its
                // own. Rectangles include their left and top edges and exclude the right and
                // bottom ones.
                const bool hinted = !v->getHint().isEmpty();
                if (!v->isEffectivelyVisible() || v->getCumulativeOpacity() == 0.0 ||
                    (v->isDecorative() && !(hintMode && hinted)) || (skipClickThrough && v->isClickThrough()) ||
                    !(r.x <= x && x < r.x + r.width && r.y <= y && y < r.y + r.height))
                    continue;
                if (!hintMode)
                    return v;
                // In hint mode the answer is the nearest view with a hint, going up from the one
                // that was hit. If there is none up to the root, the search goes on with the views
                // behind.
                for (CView* up = v; up != nullptr; up = up->getParentView())
                    if (!up->getHint().isEmpty())
                        return up;
            }
        }
        return nullptr;
    }

    // Asks every cell rather than working out a range of columns and rows, so the model shares no
    // index arithmetic with the grid.
    template<typename F> void forCells(const CViewRect& r, F f)
    {
        for (int32_t row = 0; row < rowCount; ++row)
            for (int32_t column = 0; column < cols; ++column)
                if (covers(r, column, row))
                    f(column, row, at(column, row));
    }

    int32_t cw = 0, ch = 0, cols = 0, rowCount = 0;
    std::vector<CCell> cells;
    std::set<int32_t> dirtyKeys;
    CViewRect dirty;
};

// Every random choice, in the operations as well as in the comparison, comes from one generator.
// Adding, removing or reordering a draw therefore changes all later steps of every seed.
class SectorMapScript : public ViewTreeTest {
protected:
    std::string rectText(const CViewRect& r) { return formatRect(r).toStdString(); }

    // Quarters are exact in binary, so points and edges can be compared without tolerance: 10.37
    // becomes 41 / 4 = 10.25.
    double coordinate(double limit)
    {
        // Quarter pixels, a few outside the window.
        return std::floor(std::uniform_real_distribution<double>(-60.0, limit + 60.0)(rng) * 4.0) / 4.0;
    }
    CViewRect randomRect()
    {
        // One width in twenty is almost zero, to try rectangles at the limit of being empty; the
        // others are whole pixels from 1 to 299. Heights come in half pixels.
        const double w = chance(0.05) ? 0.000009 : std::floor(std::uniform_real_distribution<double>(1, 300)(rng));
        const double h = std::floor(std::uniform_real_distribution<double>(1, 200)(rng) * 2.0) / 2.0;
        // Braces evaluate their values from left to right, which keeps the order of the two draws
        // fixed. Function arguments would not promise that.
        return CViewRect{coordinate(size.width), coordinate(size.height), w, h};
    }
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p; }
    // The list must not be empty, as its size minus one would wrap to a huge index.
    template<typename T> T& pick(std::vector<T>& items)
    {
        return items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(rng)];
    }
    // Just five values for some 200 views, so many views share a z-index and the order within a
    // list matters.
    int32_t randomZ() { return std::uniform_int_distribution<int32_t>(-1, 3)(rng); }

    void styleRandomly(CView* view)
    {
        view->setDecorative(chance(0.1));
        view->setDynamic(chance(0.3));
        view->setClickThrough(chance(0.1));
        // The opacity is 0 once in twenty, which makes a hit test pass through the view, and
        // otherwise 0.5 or 1.
        CError::logAndRelease(
            view->setAttributeDouble(CString("opacity"), chance(0.05) ? 0.0 : 0.5 + 0.5 * chance(0.5)));
        view->setHint(chance(0.2) ? CString("hint") : CString());
    }

    void addRandomView()
    {
        // One view in five hangs directly on the window and the rest go below a random view, which
        // gives subtrees of varied depth.
        CObject* parent = views.empty() || chance(0.2) ? static_cast<CObject*>(window) : pick(views);
        const std::string name = "v" + std::to_string(nextName++);
        CView* view = addView(parent, name.c_str());
        // Set before the view is placed, so that it enters the cells under its final z-index.
        view->setZIndex(randomZ());
        styleRandomly(view);
        const CViewRect frame = randomRect();
        // The model goes first, here and in the other operations, because placing the view changes
        // the sector rectangle that serves as the starting point.
        model.moveView(view, view->getSectorRect(), frame);
        place(view, frame);
        views.push_back(view);
    }

    void rebuild(const CWindowSize& s)
    {
        clearDirty();
        // Random coordinates are drawn from this size, so it has to follow the window.
        size = s;
        map->build(window, s.width, s.height, s.scale);
        // The cell size and the numbers of columns and rows are taken over from the grid; the
        // model checks what the cells hold, not how the window is divided.
        model.reset(map->getCellWidth(), map->getCellHeight(), map->getColumns(), map->getRows());
        // After a build the whole window is dirty and every cell is marked, while the rectangles
        // of the single cells stay empty.
        model.dirty = CViewRect{0, 0, s.width, s.height};
        for (int32_t row = 0; row < model.rowCount; ++row)
            for (int32_t column = 0; column < model.cols; ++column)
                model.mark(column, row);
        model.fill(window);
    }

    void destroyRandomSubtree()
    {
        CView* victim = pick(views);
        std::vector<CView*> gone;
        collect(victim, gone);
        // Has to happen before the destruction, while the views can still be asked for their
        // z-index and rectangle.
        for (CView* v : gone)
            model.invalidateView(v, v->getSectorRect());
        CObject::destroy(victim);
        // The pointers are dangling by now and are compared as addresses only.
        for (CView* v : gone)
            views.erase(std::find(views.begin(), views.end(), v));
    }
    // In the order destruction detaches them (children last to first, then
    // the parent): which view's leaving finds a cell's cache still holding
    // it decides which cells get a dirty rectangle.
    static void collect(CView* view, std::vector<CView*>& out)
    {
        const CArray<CObject*, 8>& children = view->getChildren();
        for (int32_t i = children.count() - 1; i >= 0; --i)
            if (auto* v = dynamic_cast<CView*>(children[i]))
                collect(v, out);
        out.push_back(view);
    }

    // One random operation; returns its description.
    std::string step()
    {
        // The number is a percentage, and the limits below are tested in rising order, so each
        // branch has the share between its limit and the one before: 8 of 100 for adding, 32 for
        // moving, and the last 10 for destroying.
        const int op = std::uniform_int_distribution<int>(0, 99)(rng);
        // Catches the empty tree as well, because every branch after it needs a view to pick.
        if (views.empty() || op < 8) {
            addRandomView();
            return "add " + views.back()->getName().toStdString();
        }
        CView* view = pick(views);
        const std::string name = view->getName().toStdString();
        if (op < 40) {
            // Mostly small moves (a knob dragged), some jumps.
            CViewRect frame = view->getSectorRect();
            // A small move shifts the view by up to 15 pixels each way in half-pixel steps, so it
            // often stays in part of its cells. A view with an empty rectangle gets a new one
            // instead.
            if (chance(0.7) && !model.empty(frame)) {
                frame.x += std::uniform_int_distribution<int>(-30, 30)(rng) * 0.5;
                frame.y += std::uniform_int_distribution<int>(-30, 30)(rng) * 0.5;
            } else {
                frame = randomRect();
            }
            model.moveView(view, view->getSectorRect(), frame);
            place(view, frame);
            return "move " + name + " to " + rectText(frame);
        }
        if (op < 48) {
            const CViewRect r = randomRect();
            model.invalidateRect(r, view);
            map->invalidateRect(r, view);
            return "invalidateRect " + rectText(r) + " " + name;
        }
        if (op < 54) {
            const CViewRect r = randomRect();
            // A null view is allowed here and stands for a change that belongs to no view.
            CView* given = chance(0.2) ? nullptr : view;
            model.invalidateCells(r, given);
            map->invalidateCells(r, given);
            return "invalidateCells " + rectText(r);
        }
        if (op < 58) {
            const CViewRect r = chance(0.5) ? view->getSectorRect() : randomRect();
            model.invalidateView(view, r);
            map->invalidateView(view, r);
            return "invalidateView " + name + " " + rectText(r);
        }
        if (op < 64) {
            const int32_t z = randomZ();
            // The order matters: the view leaves the lists under its old z-index, then changes it,
            // and is entered again under the new one. Moving from an empty rectangle makes every
            // covered cell count as entered, so the view goes to the end of each list.
            if (z != view->getZIndex()) {
                model.invalidateView(view, view->getSectorRect());
                view->setZIndex(z);
                model.moveView(view, CViewRect{}, view->getSectorRect());
            }
            return "z " + name + " " + std::to_string(z);
        }
        if (op < 70) {
            // Switches the area directly and not through the view's attribute. The lists stay as
            // they are, so the model has nothing to do until the next build leaves hidden views
            // out.
            view->getArea()->setVisible(!view->getArea()->getOwnVisibility());
            return "visibility " + name;
        }
        if (op < 76) {
            // The model reads these flags from the view whenever it needs them and keeps no copy,
            // so there is nothing to bring up to date.
            styleRandomly(view);
            return "style " + name;
        }
        if (op < 82) {
            // The renderer caches a cell's views that are not dynamic.
            const int32_t column = std::uniform_int_distribution<int32_t>(0, model.cols - 1)(rng);
            const int32_t row = std::uniform_int_distribution<int32_t>(0, model.rowCount - 1)(rng);
            CSectorMap::CCell& cell = *map->getCell(column, row);
            cell.cachedList.clear();
            model.at(column, row).cached.clear();
            // Both caches are filled from the grid's lists, which the comparison after the step
            // before has found equal to the model's.
            for (auto& entry : cell.views)
                for (CView* v : entry.value)
                    if (!v->isDynamic()) {
                        cell.cachedList.add(v);
                        model.at(column, row).cached.push_back(v);
                    }
            return "cache " + std::to_string(column) + "," + std::to_string(row);
        }
        if (op < 88) {
            // Painting clears the dirty state on both sides but keeps the cached lists, so later
            // steps meet caches that are still filled.
            clearDirty();
            for (CGridModel::CCell& cell : model.cells)
                cell.dirty = CViewRect{};
            model.dirtyKeys.clear();
            model.dirty = CViewRect{};
            return "paint";
        }
        if (op < 90) {
            const CWindowSize* next = &size;
            // Draws again until the width differs. This ends because the table holds several
            // widths, and it leaves the pointer in the table, where it stays valid while rebuild()
            // overwrites the current size.
            while (next->width == size.width)
                next = &pick(sizeChoices);
            rebuild(*next);
            return "build " + std::to_string(next->width);
        }
        destroyRandomSubtree();
        return "destroy " + name;
    }

    // Empty when grid and model agree, else the first difference.
    std::string compare()
    {
        std::ostringstream out;
        for (int32_t row = 0; row < model.rowCount; ++row) {
            for (int32_t column = 0; column < model.cols; ++column) {
                const CSectorMap::CCell& cell = *map->getCell(column, row);
                CGridModel::CCell& expected = model.at(column, row);
                std::map<int32_t, std::vector<CView*>> lists;
                // Copied with their keys and order, empty lists included, so that one comparison
                // covers all three.
                for (auto& entry : cell.views)
                    lists[entry.key] = std::vector<CView*>(entry.value.begin(), entry.value.end());
                if (lists != expected.lists)
                    out << "lists of cell " << column << "," << row << "\n";
                if (std::vector<CView*>(cell.cachedList.begin(), cell.cachedList.end()) != expected.cached)
                    out << "cached list of cell " << column << "," << row << "\n";
                if (!(cell.dirtyRect == expected.dirty))
                    out << "dirty rectangle of cell " << column << "," << row << ": "
                        << rectText(cell.dirtyRect) << ", model " << rectText(expected.dirty) << "\n";
            }
        }
        // A set on both sides, because the order in which cells were marked does not matter.
        std::set<int32_t> keys;
        for (auto& entry : map->dirtyCells())
            keys.insert(entry.key);
        if (keys != model.dirtyKeys)
            out << "dirty set\n";
        if (!(map->dirtyRect() == model.dirty))
            out << "dirty rectangle " << rectText(map->dirtyRect()) << ", model " << rectText(model.dirty) << "\n";
        const std::string gone = map->findDestroyedView().toStdString();
        if (!gone.empty())
            out << gone << " lists a view that is gone\n";
        for (int i = 0; i < 24; ++i) {
            // Drawn even when an edge replaces them below, so the number of draws here does not
            // depend on the branch.
            double x = coordinate(size.width), y = coordinate(size.height);
            if (i % 2 == 0 && !views.empty()) {
                // On an edge of a view.
                const CViewRect r = pick(views)->getPlacedRect();
                // Right and bottom edges lie just outside a view and left edges inside, which is
                // where a wrong comparison or rounding shows first.
                x = chance(0.5) ? r.x : r.x + r.width;
                y = chance(0.5) ? r.y + r.height / 2 : r.y + r.height;
            }
            const bool hintMode = chance(0.3), skip = chance(0.3);
            CView* found = map->findViewAt(hintMode, skip, x, y);
            CView* expected = model.findViewAt(hintMode, skip, x, y);
            if (found != expected)
                out << "findViewAt(" << hintMode << ", " << skip << ", " << x << ", " << y << "): "
                    << (found ? found->getName().toStdString() : "null") << ", model "
                    << (expected ? expected->getName().toStdString() : "null") << "\n";
        }
        return out.str();
    }

    // The next seed starts from a fresh tree.
    void clearTree()
    {
        // A copy, since destroying a child changes the window's own list during the loop.
        const CArray<CObject*, 8> children(window->getChildren());
        for (CObject* child : children)
            CObject::destroy(child);
        // All these pointers are dangling now, and the next script would pick from them. The name
        // counter runs on, so names do not repeat between seeds.
        views.clear();
    }

    // The script of one seed; false at the first difference.
    bool runScript(uint32_t seed, int steps)
    {
        // Seeding at the start makes a script repeatable from its seed alone, without regard to
        // the seeds run before. The standard distributions may differ between library
        // implementations, so the same seed need not give the same steps everywhere.
        rng.seed(seed);
        sizeChoices.assign(std::begin(kWindowSizes), std::end(kWindowSizes));
        // Comes before any view is added, because the model has no cells until it is built.
        rebuild(kWindowSizes[0]);
        // The starting views are not compared one by one; a difference made here shows up after
        // the first step.
        while (views.size() < 200)
            addRandomView();
        for (int i = 0; i < steps; ++i) {
            const std::string what = step();
            const std::string diff = compare();
            if (!diff.empty()) {
                // The seed and the step are enough to repeat the failure. The script ends here,
                // since later steps would mostly report the same difference again.
                ADD_FAILURE() << "seed " << seed << ", step " << i << " (" << what << "):\n" << diff << dump();
                return false;
            }
        }
        return true;
    }

    std::mt19937 rng;
    CWindowSize size{};
    std::vector<CWindowSize> sizeChoices;
    std::vector<CView*> views;
    int nextName = 0;
    CGridModel model;
};

TEST_F(SectorMapScript, RandomStepsMatchTheModel)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        // Stops altogether after a failure instead of going on with a tree and a model that no
        // longer agree.
        if (!runScript(seed, 1000))
            return;
        clearTree();
    }
}

// Opt-in (label ui-long): many seeds, long scripts.
TEST_F(SectorMapScript, DISABLED_LongRandomStepsMatchTheModel)
{
    // The prefix DISABLED_ keeps the framework from running this unless asked to. It covers 300
    // seeds of 2000 steps, which is 600000 comparisons of the whole grid.
    for (uint32_t seed = 100; seed < 400; ++seed) {
        if (!runScript(seed, 2000))
            return;
        clearTree();
    }
}

} // namespace
} // namespace zel
