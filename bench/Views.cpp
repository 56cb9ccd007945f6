// Repaint requests of a view: a knob under a panel of a window's view tree
// asks for two rectangles and for the whole view, and the window renderer
// takes the repaint list and clears the requests, as on every render tick.
//
// Row invalidate: nanoseconds per request (three per round, the taking of
// the list included), beside a plain reference in the same run: the same
// flag writes and appends into a two-slot array and a one-entry queue with
// no view (ratio vs_plain). heap_allocs counts the system-heap calls of 100
// further rounds (-1 where the hook cannot count, as under the sanitizers):
// the first two rectangles are held inline, so it is 0.

#include "Core/CObject.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowSharedData.h"

#include "BenchViewTree.h"
#include "BestSpan.h"
#include "SystemHeapHook.h"

#include <benchmark/benchmark.h>

using namespace zel;
using zel::bench::bestInTurn;
using zel::bench::CBenchViewTree;

namespace {

const CCreatorRecord kViewBenchClasses[] = {
    {"bench:object", &CObject::createPlain, &CObject::bindClass},
    {"bench:view", &CView::create, &CView::bindClass},
    {"bench:window-shared-data", &CWindowSharedData::create, &CObject::bindClass},
    {"bench:palette", &CDynamicPalette::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};

// A window's view tree: "ui" with the shared window data and a palette, a
// root view, a panel and a knob.
struct CViewWindow {
    CViewWindow()
    {
        CObject* panel = CBenchViewTree::make(window, "bench:view", "panel", {{"placement", "overlay"}});
        knob = static_cast<CView*>(CBenchViewTree::make(panel, "bench:view", "knob",
                                                        {{"placement", "overlay"}, {"width", "40"}, {"height", "40"}}));
        CError::logAndRelease(window->updateLayout());
    }

    // What the render tick does with the repaint list.
    void takeRepaints()
    {
        CLayoutEngine* engine = window->getArea()->getEngine();
        CAreaList* list = engine->takeList(CLayoutEngine::PendingList::Repaint);
        if (list == nullptr)
            return;
        for (CViewArea* area : *list)
            static_cast<CView*>(area->getHandler())->clearDirty();
        poolDelete(list);
    }

    CBenchViewTree tree{kViewBenchClasses, "bench:view", 1.0};
    CView* window = tree.window;
    CView* knob = nullptr;
};

// The least the requests do: flags, two inline rectangles, one queue entry.
struct CPlainRequests {
    CViewRect rects[2];
    int32_t rectCount = 0;
    bool whole = false;
    int32_t stamp = 0;
    void* queue[1] = {};
    int32_t queued = 0;
};

void invalidate(benchmark::State& state)
{
    CViewWindow tree;
    CView* knob = tree.knob;
    auto round = [&] {
        knob->invalidateRect({1, 1, 4, 4});
        knob->invalidateRect({9, 9, 4, 4});
        knob->invalidate();
        tree.takeRepaints();
    };
    CPlainRequests plain;
    auto reference = [&] {
        CPlainRequests* p = &plain;
        benchmark::DoNotOptimize(p);
        const CViewRect& frame = knob->getArea()->getFrameRect();
        for (const CViewRect& r : {CViewRect{1, 1, 4, 4}, CViewRect{9, 9, 4, 4}}) {
            if (p->stamp < 0 || p->whole || r.isEmpty())
                continue;
            p->stamp = 0;
            p->rects[p->rectCount++] = CViewRect{r.x + frame.x, r.y + frame.y, r.width, r.height};
            if (p->queued == 0)
                p->queue[p->queued++] = p;
        }
        p->whole = true;
        p->queued = 0;
        p->rectCount = 0;
        p->whole = false;
        benchmark::ClobberMemory();
    };
    zel::bench::CBestPair best;
    for (auto _ : state)
        best = bestInTurn(round, reference, 3);
    state.counters["ns_per_request"] = best.runNs;
    state.counters["plain_ns"] = best.referenceNs;
    state.counters["vs_plain"] = best.ratio();
    state.counters["heap_allocs"] = heapCallsOf(round, 100);
}
BENCHMARK(invalidate)->Unit(benchmark::kMicrosecond)->Iterations(1);

// Colour lookups of a clean colour record, as drawing code does them: the
// knob's colour 0 and slot colour 0 in its current state, the record
// resolved before. Row colorLookup: nanoseconds per lookup, beside a plain
// reference in the same run: the same two reads from a table of colour
// pointers by state and index (ratio vs_plain). heap_allocs counts the
// system-heap calls of 100 further rounds: a clean lookup takes no lock and
// allocates nothing, so it is 0.
void colorLookup(benchmark::State& state)
{
    CViewWindow tree;
    CView* knob = tree.knob;
    const CColor* seen = knob->getColor(0);
    auto round = [&] {
        seen = knob->getColor(0);
        benchmark::DoNotOptimize(seen);
        seen = knob->getSlotColor(0);
        benchmark::DoNotOptimize(seen);
    };
    const CColor* table[2] = {seen, seen};
    int32_t current = 0;
    auto reference = [&] {
        const int32_t* at = &current;
        benchmark::DoNotOptimize(at);
        seen = table[*at * 2];
        benchmark::DoNotOptimize(seen);
        seen = table[*at * 2 + 1];
        benchmark::DoNotOptimize(seen);
    };
    zel::bench::CBestPair best;
    for (auto _ : state)
        best = bestInTurn(round, reference, 2);
    state.counters["ns_per_lookup"] = best.runNs;
    state.counters["plain_ns"] = best.referenceNs;
    state.counters["vs_plain"] = best.ratio();
    state.counters["heap_allocs"] = heapCallsOf(round, 100);
}
BENCHMARK(colorLookup)->Unit(benchmark::kMicrosecond)->Iterations(1);

} // namespace
