// The render loop of a window of 542 x 208 points holding a background and
// 120 small views (12 x 10 views of 40 x 20, bench/trees/RenderLoop.xml),
// on the headless desktop. Rows:
//   full_repaint/<ratio>  the whole window invalidated, ticked and painted
//                         into the desktop's framebuffer at pixel ratio 1
//                         and 2: frames per second beside the frames per
//                         second of a memcpy of the window's bytes in the
//                         same run (memcpy_ratio = frame / memcpy time)
//   idle_tick             a render tick with nothing dirty: microseconds
//                         per tick (the goal is under 20) and the paints it
//                         caused (0)
//   one_view/<ratio>      one 40 x 20 view changing colour every tick:
//                         microseconds per tick and paint, and the cells
//                         each paint rendered
//   repaint_workers/<P>   the full repaint at pixel ratio 1 with the render
//                         loop counting P processors (1, 4, 9: 0, 1 and 3
//                         workers), whatever the process may use: run the
//                         program pinned to one core (taskset -c 0) to see
//                         workers that share the painting thread's core
//                         cost nothing against none (ratio_to_no_workers)
// The render loop counts one processor (no workers) in every row but
// full_repaint_workers, which counts eight, and repaint_workers.

#include "Core/CClassRegistry.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CTimerQueued.h"
#include "Graphics/CColor.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "Platform/CMainLoop.h"
#include "UI/CIntervalTimer.h"
#include "UI/CListItemText.h"
#include "UI/CStdEventBridge.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Params/CValueList.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "UI/Windows/RenderLoopMath.h"

#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace zel;

namespace {

// Fills its frame with its "rgb" ("r g b").
class CFillView : public CView {
public:
    static CObject* create() { return new CFillView(); }

    bool prepareLayers(CTileContext&) override
    {
        int r = 0, g = 0, b = 0;
        std::sscanf(getAttrString(CString("rgb")).narrowCopy().c_str(), "%d %d %d", &r, &g, &b);
        color.buildUniform(CColor::Shade{uint8_t(r), uint8_t(g), uint8_t(b), 255});
        return true;
    }
    void draw(CTileContext& tile) override { CLinearBitmapDC::fillRect(*tile.bitmap, tile.clip, color, 0, 1.0); }

    CColor color;
};

const CCreatorRecord kRenderLoopClasses[] = {
    {"core:object", &CObject::createPlain, &CObject::bindClass},
    {"core:timer", &CTimerQueued::create, &CTimerQueued::bindClass},
    {"ui:ui-event-bridge", &CStdEventBridge::create, &CStdEventBridge::bindClass},
    {CWindowSharedData::kTag, &CWindowSharedData::create, &CObject::bindClass},
    {CDynamicPalette::kTag, &CDynamicPalette::create, &CObject::bindClass},
    {CValueList::kTag, &CValueList::create, &CValueList::bindClass},
    {CWindowRenderer::kTag, &CWindowRenderer::create, &CWindowRenderer::bindClass},
    {CUpdateTimer::kTag, &CUpdateTimer::create, &CUpdateTimer::bindClass},
    {CUpdateTimerGroup::kTag, &CUpdateTimerGroup::create, &CUpdateTimerGroup::bindClass},
    {CIntervalTimer::kTag, &CIntervalTimer::create, &CIntervalTimer::bindClass},
    {"bench:fill-view", &CFillView::create, &CView::bindClass},
    {"", nullptr, nullptr},
};

// A main loop whose clock stands still: timers never fall due, posted work
// (the desktop's paints) runs at each dispatch.
class CStillLoop : public CMainLoop {
public:
    uint64_t nowNs() const override { return 0; }

protected:
    void wakeAt(uint64_t) override {}
};

void check(CError* err)
{
    if (err != nullptr) {
        CError::logAndRelease(err);
        std::abort();
    }
}

// The loaded tree with its window open and painted once.
struct CBenchWindow {
    explicit CBenchWindow(double backingScale, uint32_t processors)
    {
        static bool registered = false;
        if (!registered) {
            registered = true;
            check(CClassRegistry::instance().registerCreators(kRenderLoopClasses));
            startupListItemTexts();
        }
        RenderLoopMath::setProcessorCountOverride(processors);
        previousLoop = CMainLoop::setInstance(&loop);
        previousUI = CPlatformUI::setInstance(&desktop);
        desktop.setScreens({CScreenInfo{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, backingScale}});
        shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
        root = CObject::createPlain();
        root->makeRoot(new CNotifyServer());
        std::ifstream in(std::string(ZEL_BENCH_TREES) + "/RenderLoop.xml", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.empty())
            std::abort();
        check(CObject::loadCompiledData(root, CString("RenderLoop.xml"), reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size(), false, false));
        window = dynamic_cast<CWindowRenderer*>(root->findObject(CString("ui.main-window.window-renderer")));
        if (window == nullptr || !window->isOpen())
            std::abort();
        loop.dispatch();
        if (window->getPaintCount() != 1)
            std::abort();
    }
    ~CBenchWindow()
    {
        CObject::destroy(root);
        CObject::setSharedObject(nullptr);
        CObject::destroy(shared);
        loop.dispatch();
        CPlatformUI::setInstance(previousUI);
        CMainLoop::setInstance(previousLoop);
        RenderLoopMath::setProcessorCountOverride(0);
    }

    CView* view(const char* path) const { return dynamic_cast<CView*>(root->findObject(CString(path))); }
    // One render tick and the paint it asked for.
    void tick()
    {
        check(window->runEvent(CString("render-timer")));
        loop.dispatch();
    }
    size_t windowBytes() const
    {
        const CHeadlessPlatformUI::CFramebuffer fb = desktop.framebuffer(window->getContentView());
        return size_t(fb.stride) * size_t(fb.height);
    }

    CStillLoop loop;
    CHeadlessPlatformUI desktop;
    CMainLoop* previousLoop = nullptr;
    CPlatformUI* previousUI = nullptr;
    CObject* shared = nullptr;
    CObject* root = nullptr;
    CWindowRenderer* window = nullptr;
    std::vector<char> bytes;
};

// Nanoseconds of one full repaint (best span) and of a memcpy of the
// window's bytes, at the backing scale with the render loop counting
// `processors`.
struct CRepaintTimes {
    double frameNs = 0.0;
    double copyNs = 0.0;
    double cells = 0.0;
};

CRepaintTimes timeFullRepaint(double backingScale, uint32_t processors)
{
    CBenchWindow w(backingScale, processors);
    CView* background = w.view("ui.main-window");
    std::vector<uint8_t> from(w.windowBytes(), 40), to(w.windowBytes());
    auto frame = [&] {
        background->invalidate();
        w.tick();
    };
    auto copy = [&] {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::ClobberMemory();
    };
    const int paintsBefore = w.desktop.paintCount();
    CRepaintTimes t;
    for (int span = 0; span < zel::bench::kSpans; ++span) {
        const double f = zel::bench::spanNsPerItem(frame, 1);
        const double c = zel::bench::spanNsPerItem(copy, 1);
        t.frameNs = span == 0 || f < t.frameNs ? f : t.frameNs;
        t.copyNs = span == 0 || c < t.copyNs ? c : t.copyNs;
    }
    if (w.desktop.paintCount() == paintsBefore)
        std::abort();
    t.cells = double(w.window->getSectorMap()->renderedList().count());
    return t;
}

void fullRepaint(benchmark::State& state, uint32_t processors)
{
    CRepaintTimes t;
    for (auto _ : state)
        t = timeFullRepaint(double(state.range(0)), processors);
    state.counters["fps"] = 1e9 / t.frameNs;
    state.counters["memcpy_fps"] = 1e9 / t.copyNs;
    state.counters["memcpy_ratio"] = t.frameNs / t.copyNs;
    state.counters["cells"] = t.cells;
}

void full_repaint(benchmark::State& state)
{
    fullRepaint(state, 1);
}
void full_repaint_workers(benchmark::State& state)
{
    fullRepaint(state, 8);
}

void repaint_workers(benchmark::State& state)
{
    const uint32_t processors = uint32_t(state.range(0));
    CRepaintTimes none, with;
    for (auto _ : state) {
        none = timeFullRepaint(1.0, 1);
        with = timeFullRepaint(1.0, processors);
    }
    state.counters["workers"] = double(RenderLoopMath::maxExtraThreads(processors));
    state.counters["ms"] = with.frameNs * 1e-6;
    state.counters["no_workers_ms"] = none.frameNs * 1e-6;
    state.counters["ratio_to_no_workers"] = with.frameNs / none.frameNs;
}

void idle_tick(benchmark::State& state)
{
    CBenchWindow w(1.0, 1);
    const int paintsBefore = w.desktop.paintCount();
    auto tick = [&] { w.tick(); };
    double ns = 0.0;
    for (auto _ : state)
        ns = zel::bench::bestNsPerItem(tick, 1);
    state.counters["us_per_tick"] = ns * 1e-3;
    state.counters["paints"] = double(w.desktop.paintCount() - paintsBefore);
}

void one_view(benchmark::State& state)
{
    CBenchWindow w(double(state.range(0)), 1);
    CView* changing = w.view("ui.main-window.v3-5");
    bool flip = false;
    auto tick = [&] {
        flip = !flip;
        check(changing->setAttribute(CString("rgb"), CString(flip ? "250 0 0" : "0 0 250")));
        changing->invalidate();
        w.tick();
    };
    double ns = 0.0;
    for (auto _ : state)
        ns = zel::bench::bestNsPerItem(tick, 1);
    state.counters["us_per_tick"] = ns * 1e-3;
    state.counters["cells"] = double(w.window->getSectorMap()->renderedList().count());
}

} // namespace

BENCHMARK(full_repaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(full_repaint_workers)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(repaint_workers)->Arg(1)->Arg(4)->Arg(9)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(idle_tick)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(one_view)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
