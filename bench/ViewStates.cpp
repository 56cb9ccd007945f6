// View states and commands on the paths that run most often.
//
// Row eventWithoutCommands: nanoseconds per "mouse-move" handler call on a
// view that has a state record but no command for the event, beside a plain
// reference in the same run: one lookup of the event name in an ordered map
// of the same size (ratio vs_plain; it should stay near 1).
//
// Row applyStates: nanoseconds per application (a state of one plain
// attribute set, then unset; two applications a round), beside the plain
// reference of what each application must at least do: the three attribute
// writes of the merged values ("inner-spread", "duration",
// "morph-duration"). heap_allocs counts the system-heap calls of 100 further
// rounds (-1 where the hook cannot count, as under the sanitizers): 0, the
// working maps of the record are reused.

#include "Core/CObject.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"
#include "UI/Windows/CWindowSharedData.h"

#include "BenchViewTree.h"
#include "BestSpan.h"
#include "SystemHeapHook.h"

#include <benchmark/benchmark.h>

using namespace zel;
using zel::bench::bestInTurn;
using zel::bench::CBenchViewTree;

namespace {

const CCreatorRecord kStateBenchClasses[] = {
    {"bench:object", &CObject::createPlain, &CObject::bindClass},
    {"bench:palette", &CDynamicPalette::create, &CObject::bindClass},
    {"bench:view", &CView::create, &CView::bindClass},
    {"bench:view-command", &CViewCommand::create, &CObject::bindClass},
    {"bench:view-state", &CViewState::create, &CObject::bindClass},
    {"bench:window-shared-data", &CWindowSharedData::create, &CObject::bindClass},
    {"", nullptr, nullptr},
};


// "ui" with the shared window data and a palette, a root view and a button
// with a state "pressed" (one plain attribute) and commands of two other
// events.
struct CStateWindow {
    CStateWindow()
    {
        using Tree = CBenchViewTree;
        button = static_cast<CView*>(Tree::make(window, "bench:view", "button", {{"placement", "overlay"}}));
        Tree::make(button, "bench:view-state", "pressed",
             {{"state-name", "pressed"}, {"state-attrs", "inner-spread"}, {"inner-spread", "1"}});
        Tree::make(button, "bench:view-command", "press", {{"on-event", "mouse-press"}, {"set-state", "pressed"}});
        Tree::make(button, "bench:view-command", "release", {{"on-event", "mouse-release"}, {"unset-state", "pressed"}});
    }

    CBenchViewTree tree{kStateBenchClasses, "bench:view", 1.0};
    CView* window = tree.window;
    CView* button = nullptr;
};

void eventWithoutCommands(benchmark::State& state)
{
    CStateWindow tree;
    CView* button = tree.button;
    CAttrMap args;
    args.get("x").setInt(3);
    auto round = [&] { CError::logAndRelease(button->onMouseMove(args)); };
    CTreeMap<CString, int32_t> plain;
    plain[CString("mouse-press")] = 1;
    plain[CString("mouse-release")] = 2;
    auto reference = [&] {
        CTreeMap<CString, int32_t>* map = &plain;
        benchmark::DoNotOptimize(map);
        benchmark::DoNotOptimize(map->lookup(CString("mouse-move")));
    };
    zel::bench::CBestPair best;
    for (auto _ : state)
        best = bestInTurn(round, reference, 1);
    state.counters["ns_per_event"] = best.runNs;
    state.counters["plain_ns"] = best.referenceNs;
    state.counters["vs_plain"] = best.ratio();
    state.counters["heap_allocs"] = heapCallsOf(round, 100);
}
BENCHMARK(eventWithoutCommands)->Unit(benchmark::kMicrosecond)->Iterations(1);

void applyStates(benchmark::State& state)
{
    CStateWindow tree;
    CView* button = tree.button;
    const CString pressed("pressed");
    auto round = [&] {
        CError::logAndRelease(button->setState(pressed, false));
        CError::logAndRelease(button->unsetState(pressed, false));
    };
    const CString names[] = {CString("inner-spread"), CString("duration"), CString("morph-duration")};
    const CString values[] = {CString("1"), CString("0"), CString("0")};
    auto reference = [&] {
        for (int i = 0; i < 3; ++i)
            CError::logAndRelease(button->setAttribute(names[i], values[i]));
        for (int i = 0; i < 3; ++i)
            CError::logAndRelease(button->setAttribute(names[i], values[i]));
    };
    round();
    zel::bench::CBestPair best;
    for (auto _ : state)
        best = bestInTurn(round, reference, 2);
    state.counters["ns_per_application"] = best.runNs;
    state.counters["plain_ns"] = best.referenceNs;
    state.counters["vs_plain"] = best.ratio();
    state.counters["heap_allocs"] = heapCallsOf(round, 100);
}
BENCHMARK(applyStates)->Unit(benchmark::kMicrosecond)->Iterations(1);

} // namespace
