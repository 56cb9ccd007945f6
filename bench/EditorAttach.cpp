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
// Row first_attach_fresh/huge:H/busy:B, each figure the median of
// kFreshProcesses processes of their own (the process's first moments: the
// module's start, the effect's initialisation, the view created and at once
// attached, as a host opening a plug-in's editor does), on a library of
// 4 x 8 shared presets (H 0) or 8 x 3,750 (H 1), with the processors idle
// (B 0) or each spun by a thread of the parent (B 1):
//   attach_cpu_ms   `attached`: the host thread's processor time; the goal
//                   is one frame, 25 ms
//   attach_sleep_ms the time it slept inside the call: off the processor
//                   and not runnable (a lock, a join, the kernel's memory
//                   work); the goal is none
//   attach_run_delay_ms  the time it was runnable and waited for a
//                   processor (a busy machine)
//   attach_voluntary, attach_involuntary  its context switches: it blocked,
//                   it was preempted
//   attach_ms, attach_faults  wall time, page faults
//   paint_...       the same for the first render tick and its paint
//   frame_cpu_ms, frame_sleep_ms  the attach and the first paint together,
//                   each process's sum: the goal is one frame, 25 ms, and
//                   no sleep
//   ref_cpu_ms      a plain reference in each process before the module
//                   starts: a fixed integer loop's processor time
//   slept_runs, paint_slept_runs  processes whose attach, whose first
//                   paint slept more than a millisecond
//   load            the machine's load (one-minute average) as the row ends
//   prepared_used_kb  what the attach and the first paint took of the
//                   memory mapped ahead for them (CPreparedMemory)
//   resident_mb     the process's resident memory after the first paint
// with _min and _max beside the medians of the processor and sleep times.
// Row first_attach_fresh/.../pinned:1 runs each process on one processor
// (its workers share it with the host's thread). While a process attaches
// and paints, its thread is named "attach" and "paint": the names an
// off-processor profile (perf record -e sched:sched_switch) shows.
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Audio/VST/CVST3EditorWindowing.h"
#include "Core/CApplication.h"
#include "Core/CError.h"
#include "Core/CResourceDirectory.h"
#include "Platform/CHeadlessPlatformUI.h"
#include "Platform/CMainLoop.h"
#include "Platform/CPreparedMemory.h"
#include "ProductResources.h"
#include "UI/Windows/CEditorAttach.h"
#include "UI/Windows/CWindowRenderer.h"
#include "Vst3Host.h"
#include "ZdrProduct.h"

#include "BestSpan.h"
#include "FreshProcess.h"
#include "Median.h"
#include "TemporarySettings.h"
#include "ThreadWaits.h"
#include "support/SharedBankFixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <fstream>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern const zel::CResourceEntry zelBenchEditorTree[];

namespace {
constexpr char kSmallTree[] = "BenchEditorAttach.xml";
// Names the file a process started for first_attach_fresh writes its
// figures to; set, the process runs first_attach_child alone.
constexpr char kFreshOutEnv[] = "ZEL_BENCH_ATTACH_FIGURES";
// Set (to a processor's number), that process runs on that processor alone.
constexpr char kFreshCpuEnv[] = "ZEL_BENCH_ATTACH_CPU";
constexpr int kFreshProcesses = 11;
} // namespace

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
        startProcess();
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
    // The module's start, once: the settings in a temporary folder (the
    // defaults, never the real home's), which a process started for
    // first_attach_fresh takes from its parent.
    static void startProcess()
    {
        static bool started = false;
        if (started)
            return;
        started = true;
        if (std::getenv(kFreshOutEnv) == nullptr && !zel::bench::useTemporarySettingsFolder("bench-attach"))
            fail("no temporary settings folder");
        CApplication::staticInit(productDefinition());
        CResourceDirectory::registerDirectory(zelProductResources);
        CResourceDirectory::registerDirectory(zelBenchEditorTree);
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

// A fixed integer loop's processor time: the plain reference of a process.
double plainWorkCpuMs()
{
    const double start = bench::markThread().cpuMs;
    unsigned x = 1;
    for (int i = 0; i < 4'000'000; ++i)
        x = x * 1103515245u + 12345u;
    benchmark::DoNotOptimize(x);
    return bench::markThread().cpuMs - start;
}

void addSpan(bench::CFigureMap& figures, const std::string& prefix, const bench::CThreadSpan& span)
{
    figures[prefix + "ms"] = span.wallMs;
    figures[prefix + "cpu_ms"] = span.cpuMs;
    figures[prefix + "sleep_ms"] = span.sleepMs;
    figures[prefix + "run_delay_ms"] = span.runDelayMs;
    figures[prefix + "voluntary"] = double(span.voluntary);
    figures[prefix + "involuntary"] = double(span.involuntary);
    figures[prefix + "faults"] = double(span.faults);
}

// The calling thread's name, as profiles show it.
void nameThread(const char* name)
{
    prctl(PR_SET_NAME, name, 0, 0, 0);
}

// The processor the parent names, before any thread is started.
void pinToNamedProcessor()
{
    const char* cpu = std::getenv(kFreshCpuEnv);
    if (cpu == nullptr)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(std::atoi(cpu), &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        fail("not pinned");
}

// The first processor this process may run on.
int firstAllowedProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &set))
            return i;
    return 0;
}

// The process's resident memory.
double residentMb()
{
    std::ifstream in("/proc/self/statm");
    double pages = 0.0, resident = 0.0;
    in >> pages >> resident;
    return resident * double(sysconf(_SC_PAGESIZE)) / double(1 << 20);
}

// The machine's one-minute load average.
double loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0.0;
    in >> load;
    return load;
}

// A process of first_attach_fresh: the view created and attached at once,
// its first paint.
void first_attach_child(benchmark::State& state)
{
    pinToNamedProcessor();
    bench::CFigureMap figures;
    figures["ref_cpu_ms"] = plainWorkCpuMs();
    CBenchEditor bench;
    const bench::CThreadMark before = bench::markThread();
    nameThread("attach");
    bench.attach();
    const bench::CThreadMark attached = bench::markThread();
    nameThread("paint");
    bench.firstPaint(bench.view->getWindowRenderer());
    const bench::CThreadMark painted = bench::markThread();
    nameThread("attached");
    addSpan(figures, "attach_", bench::threadSpan(before, attached));
    addSpan(figures, "paint_", bench::threadSpan(attached, painted));
    const bench::CThreadSpan frame = bench::threadSpan(before, painted);
    figures["frame_cpu_ms"] = frame.cpuMs;
    figures["frame_sleep_ms"] = frame.sleepMs;
    figures["prepared_used_kb"] = double(CPreparedMemory::usedBytes()) / 1024.0;
    figures["resident_mb"] = residentMb();
    bench.remove();
    for (auto _ : state) {
    }
    if (!bench::writeFigures(kFreshOutEnv, figures))
        fail("figures not written");
}

const bool freshChild = [] {
    if (std::getenv(kFreshOutEnv) != nullptr)
        benchmark::RegisterBenchmark("first_attach_child", first_attach_child)->Iterations(1);
    return true;
}();

void first_attach_fresh(benchmark::State& state)
{
    const bool huge = state.range(0) == 1;
    const bool busy = state.range(1) == 1;
    const bool pinned = state.range(2) == 1;
    CBenchEditor::startProcess();
    std::vector<std::pair<std::string, int32_t>> banks;
    for (char c = 'A'; c < 'A' + (huge ? 8 : 4); ++c)
        banks.emplace_back(std::string("Bank ") + c, huge ? 3750 : 8);
    if (CError* err = test::writeSharedBanks(banks)) {
        CError::logAndRelease(err);
        fail("no banks written");
    }
    // Past the store's settle window: a record of an earlier session.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const std::string out = std::string(std::getenv("XDG_CONFIG_HOME")) + "/first-attach-figures";
    std::map<std::string, std::vector<double>> runs;
    std::vector<std::pair<std::string, std::string>> env;
    if (pinned)
        env.emplace_back(kFreshCpuEnv, std::to_string(firstAllowedProcessor()));
    for (auto _ : state) {
        std::optional<bench::CBusyProcessors> spinning;
        if (busy)
            spinning.emplace();
        for (int i = 0; i < kFreshProcesses; ++i) {
            const bench::CFigureMap figures = bench::runFreshProcess("^first_attach_child/", kFreshOutEnv, out, env);
            if (figures.empty())
                fail("a first attach's process failed");
            for (const auto& [name, value] : figures)
                runs[name].push_back(value);
        }
    }
    for (const auto& [name, values] : runs) {
        state.counters[name] = bench::median(values);
        if (name == "attach_cpu_ms" || name == "attach_sleep_ms" || name == "paint_cpu_ms" ||
            name == "paint_sleep_ms" || name == "paint_ms" || name == "frame_cpu_ms" || name == "frame_sleep_ms") {
            state.counters[name + "_min"] = *std::min_element(values.begin(), values.end());
            state.counters[name + "_max"] = *std::max_element(values.begin(), values.end());
        }
    }
    auto sleptRuns = [](const std::vector<double>& slept) {
        return double(std::count_if(slept.begin(), slept.end(), [](double ms) { return ms > 1.0; }));
    };
    state.counters["slept_runs"] = sleptRuns(runs["attach_sleep_ms"]);
    state.counters["paint_slept_runs"] = sleptRuns(runs["paint_sleep_ms"]);
    state.counters["load"] = loadAverage();
}

} // namespace

BENCHMARK(attach_paint_remove)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(first_attach_fresh)
        ->ArgNames({"huge", "busy", "pinned"})
        ->Args({0, 0, 0})
        ->Args({1, 0, 0})
        ->Args({0, 1, 0})
        ->Args({1, 1, 0})
        ->Args({0, 0, 1})
        ->Args({1, 1, 1})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
