#pragma once
// Main thread only, like the layout engine.
//
// The layout driver brings the geometry of a view tree up to date from the
// pending lists of the tree's layout engine:
//   1. structure: rebuilds the passes of every listed area, last queued first
//      (so inner areas, queued later, go before their ancestors);
//   2. area updates: turns each listed area's variables into its frame and
//      clip rectangles, first queued first, and reports those that changed to
//      the area's handler (then queues it for repaint); new updates queued
//      meanwhile are done by a nested run;
//   3. measure: asks each listed view to measure its content, then runs once
//      more for what that changed.
// The driver keeps no state of its own beyond the nesting depth on the
// engine: everything is on the engine's lists and in the areas' marks. A
// tick with nothing queued costs three empty-list checks.
//
// A handler's error ends the run; the areas left in the list that was taken
// go back on the engine's list of that kind, so their work is not lost. Runs
// nest at most kMaxNestedRuns deep: deeper, the driver writes "Layout did not
// settle" once and leaves the remaining lists for the next call.

#include "Core/CError.h"
#include "UI/Views/CViewRect.h"

#include <cstdint>

namespace zel {

class CViewArea;

class CLayoutDriver {
public:
    static constexpr int32_t kMaxNestedRuns = 64;

    // Runs the driver on the tree of `area` (any area of the tree).
    static CError* updateLayoutNow(CViewArea* area);
    // The driver proper; `start` gives the tree.
    static CError* processLayoutLists(CViewArea* start);
    // The layout passes of one area, in order.
    static void layoutArea(CViewArea* area);
    // Computes one area's rectangles and reports them when they changed.
    static CError* updateArea(CViewArea* start, CViewArea* area);
    // Cut `r` by the ancestors of `area` as its unclip level says; `updated`
    // is set when an ancestor had to be updated first.
    static CError* clipToAncestors(CViewArea* area, CViewRect& r, int32_t depth, bool& updated);
    static CError* clipToScrollAncestors(CViewArea* area, CViewRect& r, bool& updated);
    // r := r cut by q; an empty result keeps r's x and y with width and height 0.
    static void intersect(CViewRect& r, const CViewRect& q);

private:
    static CError* runLists(CViewArea* start);
    static CError* runStructure(CViewArea* start);
    static CError* runAreaUpdates(CViewArea* start, bool& done);
    static CError* runMeasure(CViewArea* start);
    static void computeRects(CViewArea* area, CViewRect& frame, CViewRect& clip);
    // Steps 1 to 3 of both walks: a window overlay is cut by the window only
    // (returns true: the walk ends); an ancestor still waiting for its own
    // update is updated first.
    static bool windowOverlayOrParent(CViewArea* area, CViewRect& r, CViewArea*& parent, bool& updated, CError*& error);
    static void cutByParent(const CViewArea* area, const CViewArea* parent, CViewRect& r);
};

} // namespace zel
