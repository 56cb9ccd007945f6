// The product's main window ("UserInterface.xml" as the plug-in builds it
// in) attached to a fresh instance through the shared attach function, on
// the headless desktop with a virtual clock. Rows:
//   full_repaint/<ratio>  the whole main window invalidated, ticked and
//                         painted at pixel ratio 1 and 2: frames per second
//                         beside the frames per second of a memcpy of the
//                         window's bytes in the same run (memcpy_ratio =
//                         frame / memcpy time) and the cells a frame renders
//   idle_40fps            10 s of virtual time at 40 frames per second with
//                         nothing changing, every timer of the tree running:
//                         the cells rendered (goal 0), the paints, and the
//                         processor time it took (cpu_ms, all threads) as a
//                         share of one core over the 10 s (core_percent,
//                         goal under 1)
//   repaint_workers/<P>   the full repaint at pixel ratio 2 with the render
//                         loop counting P processors (1, 4, 9: at most 0,
//                         1 and 3 workers), its spans taken in turn with
//                         the same repaint counting one (no workers):
//                         ms per frame (best span) beside no_workers_ms,
//                         and the process's processor time per frame over
//                         every span (cpu_ms, all threads: spinning shows
//                         here), and the render workers the process has
//                         started so far (worker_threads; the first
//                         paint's count too). Run it pinned to one core
//                         (taskset -c 6) and to four (taskset -c 4-7): on
//                         one core, workers must cost nothing against none.

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/CApplication.h"
#include "Core/CError.h"
#include "Core/CResourceDirectory.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "ProductResources.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CEditorAttach.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/RenderLoopMath.h"
#include "Vst3Host.h"
#include "ZdrProduct.h"
#include "support/CTestMainLoop.h"

#include "BenchProductEditor.h"
#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace zel;
using zel::bench::check;
using zel::bench::fail;

namespace {

constexpr double kIdleSeconds = 10.0;
constexpr double kIdleFps = 40.0;

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A fresh instance with the product's main window open and painted once.
struct CProductWindow : bench::CBenchProductEditor {
    using CBenchProductEditor::CBenchProductEditor;
    CHeadlessPlatformUI::CFramebuffer framebuffer() const
    {
        return desktop.framebuffer(renderer->getContentView());
    }
    int32_t cellsOfLastPaint() const { return int32_t(renderer->getSectorMap()->renderedList().count()); }
};

CView* mainWindowView(const CProductWindow& w)
{
    auto* root = dynamic_cast<CView*>(w.tree.uiRoot->findObject(zel::CString("ui.main-window")));
    if (root == nullptr)
        fail("no main window view");
    return root;
}

void full_repaint(benchmark::State& state)
{
    CProductWindow w(double(state.range(0)));
    CView* root = mainWindowView(w);
    const CHeadlessPlatformUI::CFramebuffer fb = w.framebuffer();
    const size_t bytes = size_t(fb.stride) * size_t(fb.height);
    std::vector<uint8_t> from(bytes, 40), to(bytes);
    auto frame = [&] {
        root->invalidate();
        w.tick();
    };
    auto copy = [&] {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::ClobberMemory();
    };
    const int32_t paintsBefore = w.renderer->getPaintCount();
    bench::CBestPair best;
    for (auto _ : state)
        best = bench::bestInTurn(frame, copy, 1);
    if (w.renderer->getPaintCount() == paintsBefore)
        fail("the frames painted nothing");
    state.counters["fps"] = 1e9 / best.runNs;
    state.counters["memcpy_fps"] = 1e9 / best.referenceNs;
    state.counters["memcpy_ratio"] = best.ratio();
    state.counters["cells"] = double(w.cellsOfLastPaint());
    state.counters["width_px"] = double(fb.width);
    state.counters["height_px"] = double(fb.height);
}

void idle_40fps(benchmark::State& state)
{
    for (auto _ : state) {
        CProductWindow w(1.0);
        // Whatever settles after the first paint (deferred work, a second
        // paint) is not idle yet.
        w.loop.advance(1.0);
        int64_t cells = 0;
        int32_t paints = 0;
        const int32_t ticks = int32_t(kIdleSeconds * kIdleFps);
        zel::CWindowRenderer* renderer = w.renderer;
        const double cpuBefore = processSeconds();
        for (int32_t i = 0; i < ticks; ++i) {
            const int32_t before = renderer->getPaintCount();
            w.loop.advance(1.0 / kIdleFps);
            if (renderer->getPaintCount() != before) {
                paints += renderer->getPaintCount() - before;
                cells += w.cellsOfLastPaint();
            }
        }
        const double cpu = processSeconds() - cpuBefore;
        state.counters["cells"] = double(cells);
        state.counters["paints"] = double(paints);
        state.counters["cpu_ms"] = cpu * 1e3;
        state.counters["core_percent"] = cpu / kIdleSeconds * 100.0;
        state.counters["fps_setting"] =
            std::atof(renderer->getAttrString(zel::CString("fps")).narrowCopy().c_str());
    }
}

// One side of a timing taken in turn: the best span's wall time per item
// and the process's processor time per item over every span.
struct CSpanSide {
    double bestNs = 0.0;
    double cpuNs = 0.0;
    double items = 0.0;
    int spans = 0;
    template <typename Round>
    void span(const Round& run)
    {
        int64_t count = 0;
        auto counted = [&] {
            run();
            ++count;
        };
        const double cpu0 = processSeconds();
        const double ns = bench::spanNsPerItem(counted, 1);
        cpuNs += (processSeconds() - cpu0) * 1e9;
        items += double(count);
        bestNs = spans++ == 0 || ns < bestNs ? ns : bestNs;
    }
    double cpuNsPerItem() const { return cpuNs / items; }
};

// The process's threads named "worker-thread" (the render workers, which
// stay for the process once started).
int32_t workerThreads()
{
    int32_t count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "worker-thread" ? 1 : 0;
    }
    return count;
}

void repaint_workers(benchmark::State& state)
{
    const uint32_t processors = uint32_t(state.range(0));
    CProductWindow w(2.0);
    CView* root = mainWindowView(w);
    auto frame = [&](uint32_t counted) {
        return [&w, root, counted] {
            RenderLoopMath::setProcessorCountOverride(counted);
            root->invalidate();
            w.tick();
        };
    };
    CSpanSide with, none;
    for (auto _ : state) {
        for (int span = 0; span < bench::kSpans; ++span) {
            with.span(frame(processors));
            none.span(frame(1));
        }
    }
    RenderLoopMath::setProcessorCountOverride(0);
    state.counters["max_workers"] = double(RenderLoopMath::maxExtraThreads(processors));
    state.counters["ms"] = with.bestNs * 1e-6;
    state.counters["no_workers_ms"] = none.bestNs * 1e-6;
    state.counters["ratio_to_no_workers"] = with.bestNs / none.bestNs;
    state.counters["cpu_ms"] = with.cpuNsPerItem() * 1e-6;
    state.counters["no_workers_cpu_ms"] = none.cpuNsPerItem() * 1e-6;
    state.counters["cpu_ratio"] = with.cpuNsPerItem() / none.cpuNsPerItem();
    state.counters["cells"] = double(w.cellsOfLastPaint());
    state.counters["worker_threads"] = double(workerThreads());
}

} // namespace

BENCHMARK(full_repaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(idle_40fps)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(repaint_workers)->Arg(1)->Arg(4)->Arg(9)->Unit(benchmark::kMillisecond)->Iterations(1);
