// The mouse dispatch of a window: the pointer moves across a grid of 100
// views, one "mouse-move" of the window per view (the hit test through the
// tile grid, the view's "mouse-move", the hover chain and the hint in the
// status line change at every step), beside the bare hit tests of the tile
// grid for the same points in the same run.
//
// Rows movesAcrossViews (a new view under the pointer at every move) and
// movesInsideAView (the same view): nanoseconds per move (ns_per_move) and
// per bare findViewAt (findviewat_ns), their ratio (vs_findviewat; the goal
// is at most 3), and heap_allocs: the system-heap calls of 10 further rounds
// of 100 moves (-1 where the hook cannot count, as under the sanitizers), 0
// once warm.

#include "Core/CLog.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CTimerQueued.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "UI/CIntervalTimer.h"
#include "UI/CListItemText.h"
#include "UI/CStdEventBridge.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

#include "BestSpan.h"
#include "SystemHeapHook.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

using namespace zel;
using zel::bench::bestInTurn;

namespace {

const CCreatorRecord kMouseBenchClasses[] = {
    {"core:object", &CObject::createPlain, &CObject::bindClass},
    {"core:timer", &CTimerQueued::create, &CTimerQueued::bindClass},
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CStdEventBridge::bindClass},
    {CWindowSharedData::kTag, &CWindowSharedData::create, &CObject::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
    {CValueList::kTag, &CValueList::create, &CValueList::bindClass},
    {CView::kViewTag, &CView::create, &CView::bindClass},
    {CWindowRenderer::kTag, &CWindowRenderer::create, &CWindowRenderer::bindClass},
    {CUpdateTimer::kTag, &CUpdateTimer::create, &CUpdateTimer::bindClass},
    {CUpdateTimerGroup::kTag, &CUpdateTimerGroup::create, &CUpdateTimerGroup::bindClass},
    {CIntervalTimer::kTag, &CIntervalTimer::create, &CIntervalTimer::bindClass},
    {"", nullptr, nullptr},
};

// A failure is written to standard error before the program stops.
void check(CError* err)
{
    if (err != nullptr) {
        static CStderrConsole console;
        setLogConsole(&console);
        CError::logAndRelease(err);
        std::abort();
    }
}

constexpr CUIRect kHostFrame{100, 50, 200, 200};

// The editor of the benchmark tree, its main window open inside a host's
// view on the headless desktop.
struct CBenchEditor {
    CBenchEditor()
    {
        static const bool registered = [] {
            check(CClassRegistry::instance().registerCreators(kMouseBenchClasses));
            return true;
        }();
        (void)registered;
        startupListItemTexts();
        previousUI = CPlatformUI::setInstance(&desktop);
        std::ifstream in(ZEL_BENCH_TREE, std::ios::binary);
        tree.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (tree.empty())
            std::abort();
        sharedObject = CObject::createPlain();
        sharedObject->makeRoot(nullptr);
        CObject::setSharedObject(sharedObject);
        root = CObject::createPlain();
        root->makeRoot(new CNotifyServer());
        const uint64_t host = desktop.addHostWindow(kHostFrame);
        check(root->setAttributePtr(CString("ParentWindow"), reinterpret_cast<void*>(uintptr_t(host))));
        check(CObject::loadCompiledData(root, CString("MouseDispatch.xml"),
                                        reinterpret_cast<const uint8_t*>(tree.data()), tree.size(), false, false));
        window = dynamic_cast<CWindowRenderer*>(root->findObject(CString("ui.main.window-renderer")));
        if (window == nullptr || !window->isOpen())
            std::abort();
    }
    ~CBenchEditor()
    {
        CObject::destroy(root);
        CObject::setSharedObject(nullptr);
        CObject::destroy(sharedObject);
        CPlatformUI::setInstance(previousUI);
        shutdownListItemTexts();
    }

    CHeadlessPlatformUI desktop;
    CPlatformUI* previousUI = nullptr;
    std::vector<char> tree;
    CObject* sharedObject = nullptr;
    CObject* root = nullptr;
    CWindowRenderer* window = nullptr;
};

// Moves through `points` (global points), each timed beside the bare hit
// test of the tile grid at the same pixel.
void runMoves(benchmark::State& state, const std::vector<CUIPoint>& points)
{
    CBenchEditor editor;
    CWindowRenderer* window = editor.window;
    CSectorMap* map = window->getSectorMap();
    std::vector<CAttrMap> args(points.size());
    std::vector<CUIPoint> pixels;
    for (size_t i = 0; i < points.size(); ++i) {
        for (const char* name : {"is-button-l", "is-button-r", "is-alt", "is-ctrl", "is-shift"})
            args[i].get(name).setInt(0);
        args[i].get("x").setDouble(points[i].x);
        args[i].get("y").setDouble(points[i].y);
        pixels.push_back(CUIPoint{points[i].x - kHostFrame.x, points[i].y - kHostFrame.y});
    }
    auto round = [&] {
        for (CAttrMap& a : args)
            check(window->onMouseMove(a));
    };
    auto reference = [&] {
        for (const CUIPoint& p : pixels) {
            CView* hit = map->findViewAt(false, false, p.x, p.y);
            benchmark::DoNotOptimize(hit);
        }
    };
    round();
    const int items = int(points.size());
    zel::bench::CBestPair best;
    for (auto _ : state)
        best = bestInTurn(round, reference, items);
    state.counters["ns_per_move"] = best.runNs;
    state.counters["findviewat_ns"] = best.referenceNs;
    state.counters["vs_findviewat"] = best.ratio();
    state.counters["heap_allocs"] = heapCallsOf(round, 10);
}

// The centre of each of the 100 views, row by row, back and forth: every
// move changes the hovered view and the hint.
void movesAcrossViews(benchmark::State& state)
{
    std::vector<CUIPoint> points;
    for (int row = 0; row < 10; ++row)
        for (int i = 0; i < 10; ++i) {
            const int column = row % 2 == 0 ? i : 9 - i;
            points.push_back(CUIPoint{kHostFrame.x + column * 20 + 10, kHostFrame.y + row * 20 + 10});
        }
    runMoves(state, points);
}
BENCHMARK(movesAcrossViews)->Unit(benchmark::kMicrosecond)->Iterations(1);

// 100 points inside one view: the hover and the hint stay.
void movesInsideAView(benchmark::State& state)
{
    std::vector<CUIPoint> points;
    for (int i = 0; i < 100; ++i)
        points.push_back(CUIPoint{kHostFrame.x + 41 + (i % 10) * 1.7, kHostFrame.y + 61 + (i / 10) * 1.7});
    runMoves(state, points);
}
BENCHMARK(movesInsideAView)->Unit(benchmark::kMicrosecond)->Iterations(1);

} // namespace
