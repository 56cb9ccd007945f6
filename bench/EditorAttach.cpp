// The editor view's attach as a host makes it, on the headless desktop, with
// the product's own tree ("UserInterface.xml") and, for comparison, the small
// tree bench/trees/EditorAttach.xml built in as "BenchEditorAttach.xml" (a
// main window of 542 x 208 with 40 plain views and the client connector to
// the instance). Row attach_paint_remove, its spans taken in turn:
//   ms_per_cycle    `attached` on the product's effect (the product's tree),
//                   the first render tick and its paint, then `removed`:
//                   milliseconds per cycle; the goal is under 200
//   bare_tree_ms    the same tree built, painted once and destroyed through
//                   the shared attach function without the view (no run
//                   loop, windowing or SDK); ratio = the view's cycle over it
//   small_tree_ms   the small tree through the shared attach function: what
//                   attaching costs before the product's tree adds its own
//   first_ms        the process's first cycle alone (cold: the fonts and
//                   image sets the module's start-up left undecoded are
//                   decoded by it); the goal is under 100
//   first_cpu_ms    the same in processor time of this thread
//   first_attach_ms the first cycle's `attached` alone: the host's wake-up
//                   that opens the editor (the first paint is a render
//                   tick of its own); the goal is one frame, 25 ms
//   first_attach_cpu_ms     the same in processor time of this thread
//   first_attach_faults     the page faults this thread took in it: each
//                   a first write of a page, ten microseconds or more on
//                   a virtual machine
//   first_paint_ms  the first cycle's first render tick and its paint
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/CVST3EditorWindowing.h"
#include "Core/CApplication.h"
#include "Core/CError.h"
#include "Core/CResourceDirectory.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "Platform/CMainLoop.h"
#include "ProductResources.h"
#include "UI/Windows/CEditorAttach.h"
#include "UI/Windows/CWindowRenderer.h"
#include "Vst3Host.h"
#include "ZdrProduct.h"

#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

extern const zel::CResourceEntry zelBenchEditorTree[];

namespace {
constexpr char kSmallTree[] = "BenchEditorAttach.xml";
}

using namespace Steinberg;
using namespace zel;

namespace {

long threadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_EditorAttach: %s\n", what);
    std::exit(1);
}

// A main loop whose clock stands still: the bench runs the render tick
// itself; posted work (the desktop's paints) runs at each dispatch.
class CStillLoop : public CMainLoop {
public:
    uint64_t nowNs() const override { return 0; }

protected:
    void wakeAt(uint64_t) override {}
};

// The host's frame with a run loop that takes every registration.
class CBenchFrame : public IPlugFrame, public Linux::IRunLoop {
public:
    tresult PLUGIN_API resizeView(IPlugView*, ViewRect*) override { return kResultTrue; }
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override { return kResultOk; }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler*) override { return kResultOk; }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler*, Linux::TimerInterval) override { return kResultOk; }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler*) override { return kResultOk; }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
            *obj = static_cast<Linux::IRunLoop*>(this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            *obj = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

struct CBenchEditor {
    CBenchEditor()
    {
        static bool started = false;
        if (!started) {
            started = true;
            CApplication::staticInit(productDefinition());
            CResourceDirectory::registerDirectory(zelProductResources);
            CResourceDirectory::registerDirectory(zelBenchEditorTree);
        }
        CVST3EditorWindowing::setBackend(CVST3EditorWindowing::Backend::Installed);
        previousLoop = CMainLoop::setInstance(&loop);
        previousUI = CPlatformUI::setInstance(&desktop);
        hostWindow = desktop.addHostWindow(CUIRect{0, 0, 542, 208});
        if (effect->initialize(&host) != kResultOk)
            fail("initialize failed");
        view = dynamic_cast<CAudioWrapperVST3Editor*>(effect->createView("editor"));
        if (view == nullptr)
            fail("no editor view");
        view->setFrame(&frame);
    }
    ~CBenchEditor()
    {
        view->release();
        effect->terminate();
        effect->release();
        loop.dispatch();
        CPlatformUI::setInstance(previousUI);
        CMainLoop::setInstance(previousLoop);
    }
    // The first paint of a freshly opened main window.
    void firstPaint(CWindowRenderer* window)
    {
        if (window == nullptr)
            fail("no window");
        if (CError* err = window->runEvent(zel::CString("render-timer"))) {
            CError::logAndRelease(err);
            fail("no render tick");
        }
        loop.dispatch();
        if (window->getPaintCount() != 1)
            fail("no first paint");
    }
    void attach()
    {
        if (view->attached(reinterpret_cast<void*>(uintptr_t(hostWindow)), kPlatformTypeX11EmbedWindowID) != kResultOk)
            fail("attached failed");
    }
    void remove()
    {
        view->removed();
        loop.dispatch();
    }
    void attachPaintRemove()
    {
        attach();
        firstPaint(view->getWindowRenderer());
        remove();
    }
    // A tree through the shared attach function, painted once.
    void bareTree(const char* treeName)
    {
        CEditorAttach::CArgs args;
        args.instanceRoot = effect->getRoot();
        args.parentWindow = hostWindow;
        args.pluginTech = zel::CString("bench");
        args.treeName = zel::CString(treeName);
        CEditorAttach::CTree tree;
        if (CError* err = CEditorAttach::attach(args, tree)) {
            CError::logAndRelease(err);
            fail("attach failed");
        }
        firstPaint(tree.renderer());
        CEditorAttach::detach(tree);
        loop.dispatch();
    }

    CStillLoop loop;
    CHeadlessPlatformUI desktop;
    CMainLoop* previousLoop = nullptr;
    CPlatformUI* previousUI = nullptr;
    uint64_t hostWindow = 0;
    vst3host::CHostApplication host;
    CAudioWrapperVST3* effect = new CAudioWrapperVST3;
    CBenchFrame frame;
    CAudioWrapperVST3Editor* view = nullptr;
};

void attach_paint_remove(benchmark::State& state)
{
    CBenchEditor bench;
    auto view = [&] { bench.attachPaintRemove(); };
    auto bare = [&] { bench.bareTree(CEditorAttach::kTreeName); };
    auto small = [&] { bench.bareTree(kSmallTree); };
    // The first cycle of the process, before any warm-up.
    timespec wall0{}, wallAttached{}, wallPainted{}, wall1{}, cpu0{}, cpuAttached{}, cpu1{};
    const long faults0 = threadFaults();
    clock_gettime(CLOCK_MONOTONIC, &wall0);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    bench.attach();
    clock_gettime(CLOCK_MONOTONIC, &wallAttached);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuAttached);
    const long attachFaults = threadFaults() - faults0;
    bench.firstPaint(bench.view->getWindowRenderer());
    clock_gettime(CLOCK_MONOTONIC, &wallPainted);
    bench.remove();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    clock_gettime(CLOCK_MONOTONIC, &wall1);
    auto ms = [](const timespec& a, const timespec& b) {
        return double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) * 1e-6;
    };
    const double firstMs = ms(wall0, wall1);
    const double firstCpuMs = ms(cpu0, cpu1);
    state.counters["first_attach_ms"] = ms(wall0, wallAttached);
    state.counters["first_attach_cpu_ms"] = ms(cpu0, cpuAttached);
    state.counters["first_attach_faults"] = double(attachFaults);
    state.counters["first_paint_ms"] = ms(wallAttached, wallPainted);
    double viewNs = 0.0, bareNs = 0.0, smallNs = 0.0;
    for (auto _ : state) {
        for (int span = 0; span < bench::kSpans; ++span) {
            const double v = bench::spanNsPerItem(view, 1);
            const double b = bench::spanNsPerItem(bare, 1);
            const double t = bench::spanNsPerItem(small, 1);
            viewNs = span == 0 || v < viewNs ? v : viewNs;
            bareNs = span == 0 || b < bareNs ? b : bareNs;
            smallNs = span == 0 || t < smallNs ? t : smallNs;
        }
    }
    state.counters["ms_per_cycle"] = viewNs * 1e-6;
    state.counters["bare_tree_ms"] = bareNs * 1e-6;
    state.counters["ratio"] = viewNs / bareNs;
    state.counters["small_tree_ms"] = smallNs * 1e-6;
    state.counters["first_ms"] = firstMs;
    state.counters["first_cpu_ms"] = firstCpuMs;
}

} // namespace

BENCHMARK(attach_paint_remove)->Iterations(1)->Unit(benchmark::kMillisecond);
