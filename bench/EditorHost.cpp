// bench_EditorHost: what an open editor costs the process of a host, in a
// real X window. The program is a small Linux VST3 host: it loads a bundle
// by its path through the public VST3 interfaces only (so it measures an
// older bundle as well as this tree's), creates the first class's
// instance, makes a top-level X window and embeds the editor view in it
// with an IPlugFrame and a Linux IRunLoop that its own poll loop serves.
// Each run measures five phases of `--seconds` each:
//   reference_idle  the host window and loop with no editor attached
//   editor_idle     the editor open, the pointer off it, no audio, nothing
//                   animating
//   editor_hidden   the same with the host's window unmapped, the view
//                   attached (a host that closed its plug-in window)
//   reference_drag  the drag below over the empty host window: the host's
//                   and the pointer driver's own share
//   editor_drag     a knob held with the left button and moved up and down
//                   by XTEST pointer moves at `--rate` events a second
// and reports per second of wall time: the process's processor time
// (getrusage, every thread), its voluntary context switches (getrusage,
// every thread: the wake-ups), those of the main thread alone
// (/proc/self/status), its involuntary ones (the machine's other load),
// the loop's poll returns, handler and timer calls, and during the drags
// the host's performEdit calls. The table ends with min/median/max over
// the runs, after a line with each opening's `attached` call (the first of
// the process, cold, and the later ones: wall time, and the host thread's
// processor time for the first) and the release of the view the host made
// first for its size alone. Run it under Xvfb, pinned:
//   xvfb-run -a -s "-screen 0 1920x1200x24" taskset -c 2
//     build/release/bench/bench_EditorHost build/release/ZDR-330.vst3
// Options: --runs N (5), --seconds S (10), --rate R (60), --scale F (1:
// the host's content scale, given after attaching), --knob X,Y (the knob's
// centre in the view's points; the default is the main window's "Lo"),
// --grab FILE.png (the host's window as the first open shows it, and
// FILE-drag.png at the end of the first drag).

#include "CHostRunLoop.h"
#include "CProbe.h"
#include "EditorHostFigures.h"
#include "Vst3Host.h"
#include "ThreadCpu.h"
#include "common/PngFile.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <map>
#include <sched.h>
#include <string>
#include <vector>

using namespace zel::vst3host;
using namespace zel::bench::editorhost;
using zel::x11check::CProbe;

namespace {

struct COptions {
    std::string bundle;
    int runs = 5;
    double seconds = 10.0;
    double rate = 60.0;
    double scale = 1.0;
    // The "Lo" knob of the product's main window, in points.
    int32_t knobX = 46;
    int32_t knobY = 110;
    std::string grab;
};

// The first open's settle time (fonts and images decoded, first paints
// done) before a phase counts, and the later opens'.
constexpr int kFirstSettleMs = 2000;
constexpr int kSettleMs = 1000;
constexpr int kWindowChangeMs = 5000;
// The drag moves the pointer up and down by this many pixels around the
// knob, kDragStep pixels per event: the knob's value never rests at an end.
constexpr int32_t kDragSpan = 40;
constexpr int32_t kDragStep = 4;
constexpr uint8_t kLeftButton = 1;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_EditorHost: %s\n", what.c_str());
    std::exit(1);
}

enum class Phase { ReferenceIdle, EditorIdle, EditorHidden, ReferenceDrag, EditorDrag };
const char* phaseName(Phase p)
{
    switch (p) {
    case Phase::ReferenceIdle: return "reference_idle";
    case Phase::EditorIdle: return "editor_idle";
    case Phase::EditorHidden: return "editor_hidden";
    case Phase::ReferenceDrag: return "reference_drag";
    case Phase::EditorDrag: return "editor_drag";
    }
    return "?";
}

// The host: the module, one instance, the host's window and its loop.
class CHost {
public:
    CHost(CProbe& probe, const COptions& options) : probe_(probe), options_(options) {}

    // Each opening's `attached` call: wall and host-thread processor time.
    std::vector<double> attachMs;
    std::vector<double> attachCpuMs;
    // The release of the view made only for its size.
    double sizeViewReleaseMs = 0.0;
    ~CHost()
    {
        closeEditor();
        instance_.destroy();
        if (factory_ != nullptr)
            factory_->release();
        module_.unload();
        if (window_ != 0)
            probe_.destroyWindow(window_);
    }

    void start()
    {
        std::string error;
        if (!module_.load(options_.bundle, error))
            fail(error);
        factory_ = module_.factory();
        if (factory_ == nullptr)
            fail("the module gives no factory");
        if (!instance_.create(factory_, &host_, &handler_, error))
            fail(error);
        // The window has the editor's size; the view that tells it goes again.
        IPlugView* view = instance_.controller->createView(ViewType::kEditor);
        if (view == nullptr || view->getSize(&size_) != kResultOk)
            fail("createView(\"editor\") gives no view with a size");
        const auto released = Clock::now();
        view->release();
        sizeViewReleaseMs = std::chrono::duration<double, std::milli>(Clock::now() - released).count();
        window_ = probe_.makeHostWindow(size_.getWidth(), size_.getHeight());
        loop_.onResize = [&](const ViewRect& r) { probe_.resizeWindow(window_, r.getWidth(), r.getHeight()); };
        pointerOff();
    }

    void openEditor(int settleMs)
    {
        view_ = instance_.controller->createView(ViewType::kEditor);
        if (view_ == nullptr || view_->setFrame(&loop_) != kResultOk)
            fail("the editor view does not attach");
        const auto at = Clock::now();
        const double cpuAt = zel::bench::threadCpuMs();
        if (view_->attached(reinterpret_cast<void*>(uintptr_t(window_)), kPlatformTypeX11EmbedWindowID) != kResultOk)
            fail("the editor view does not attach");
        attachMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - at).count());
        attachCpuMs.push_back(zel::bench::threadCpuMs() - cpuAt);
        if (!loop_.runUntil([&] { return probe_.childCount(window_) == 1; }, kWindowChangeMs))
            fail("the editor's window does not open in the host's window");
        if (options_.scale != 1.0) {
            IPlugViewContentScaleSupport* scaling = nullptr;
            view_->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling));
            if (scaling == nullptr || scaling->setContentScaleFactor(float(options_.scale)) != kResultTrue)
                fail("the view does not take the content scale");
            scaling->release();
        }
        serve(Clock::now() + std::chrono::milliseconds(settleMs), nullptr);
    }

    void closeEditor()
    {
        if (view_ == nullptr)
            return;
        view_->removed();
        loop_.runUntil([&] { return probe_.childCount(window_) == 0; }, kWindowChangeMs);
        view_->setFrame(nullptr);
        view_->release();
        view_ = nullptr;
        if (options_.scale != 1.0)
            probe_.resizeWindow(window_, size_.getWidth(), size_.getHeight());
    }

    // The host unmaps its window with the editor attached (a host closing
    // its plug-in window and keeping the view), for one idle phase, and
    // maps it again.
    CFigures measureHidden()
    {
        probe_.unmapWindow(window_);
        loop_.runUntil([&] { return !probe_.viewable(window_); }, kWindowChangeMs);
        loop_.runFor(kSettleMs);
        const CFigures f = measure(false);
        probe_.mapWindow(window_);
        loop_.runUntil([&] { return probe_.viewable(window_); }, kWindowChangeMs);
        loop_.runFor(kSettleMs);
        return f;
    }

    // One phase of the options' length; drags hold the knob (or its place
    // in the empty window) and move the pointer at the options' rate.
    CFigures measure(bool drag)
    {
        const auto length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options_.seconds));
        const int32_t x = int32_t(options_.knobX * options_.scale);
        const int32_t y = int32_t(options_.knobY * options_.scale);
        int32_t offset = 0, direction = -1;
        std::function<void()> step;
        if (drag) {
            probe_.moveTo(x, y);
            probe_.button(kLeftButton, true);
            step = [&] {
                if (offset <= -kDragSpan || offset >= kDragSpan)
                    direction = -direction;
                offset += direction * kDragStep;
                probe_.moveTo(x, y + offset);
            };
        }
        const CSample before = sample(loop_.counts(), performedEdits());
        serve(before.wall + length, step);
        const CSample after = sample(loop_.counts(), performedEdits());
        if (drag) {
            probe_.button(kLeftButton, false);
            pointerOff();
        }
        handler_.edits.clear();
        return figures(before, after);
    }

    // Writes the host's window to `path` as a PNG.
    void grab(const std::string& path)
    {
        int32_t width = 0, height = 0;
        std::vector<uint8_t> rgb;
        if (!probe_.grab(window_, width, height, rgb))
            fail("the host's window cannot be grabbed");
        const std::string error = zel::png::writeRgbFile(path, rgb.data(), uint32_t(width), uint32_t(height));
        if (!error.empty())
            fail(error);
    }

private:
    // Serves the loop until `until`; `step`, when given, runs at the
    // options' rate on a fixed grid.
    void serve(Clock::time_point until, const std::function<void()>& step)
    {
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / options_.rate));
        Clock::time_point next = Clock::now() + period;
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (now >= until)
                return;
            if (step && now >= next) {
                step();
                while (next <= now)
                    next += period;
            }
            const Clock::time_point wake = step ? std::min(until, next) : until;
            loop_.runOnce(int(std::chrono::ceil<std::chrono::milliseconds>(wake - now).count()));
        }
    }

    size_t performedEdits() const
    {
        return size_t(std::count_if(handler_.edits.begin(), handler_.edits.end(),
                                    [](const CComponentHandler::CEdit& e) { return e.kind == 'p'; }));
    }

    void pointerOff() { probe_.moveTo(probe_.rootWidth() - 1, probe_.rootHeight() - 1); }

    CProbe& probe_;
    const COptions& options_;
    CModule module_;
    IPluginFactory* factory_ = nullptr;
    CHostRunLoop loop_;
    CRunLoopHostApplication host_{loop_};
    CComponentHandler handler_;
    CInstance instance_;
    IPlugView* view_ = nullptr;
    ViewRect size_;
    uint32_t window_ = 0;
};

COptions parse(int argc, char** argv)
{
    COptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--runs" && hasValue)
            o.runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--seconds" && hasValue)
            o.seconds = std::max(0.5, std::atof(argv[++i]));
        else if (a == "--rate" && hasValue)
            o.rate = std::clamp(std::atof(argv[++i]), 1.0, 1000.0);
        else if (a == "--scale" && hasValue)
            o.scale = std::clamp(std::atof(argv[++i]), 1.0, 4.0);
        else if (a == "--knob" && hasValue) {
            if (std::sscanf(argv[++i], "%d,%d", &o.knobX, &o.knobY) != 2)
                fail("--knob wants X,Y");
        } else if (a == "--grab" && hasValue)
            o.grab = argv[++i];
        else if (!a.empty() && a[0] != '-' && o.bundle.empty())
            o.bundle = a;
        else
            fail("usage: bench_EditorHost [--runs N] [--seconds S] [--rate R] [--scale F] [--knob X,Y] BUNDLE.vst3");
    }
    if (o.bundle.empty())
        fail("no bundle given");
    return o;
}

// The settings at the product's defaults, in a folder of the run's own.
class CScratchConfig {
public:
    CScratchConfig()
    {
        char pattern[] = "/tmp/bench-editor-host-XXXXXX";
        if (::mkdtemp(pattern) == nullptr || ::setenv("XDG_CONFIG_HOME", pattern, 1) != 0)
            fail("no temporary settings folder");
        folder_ = pattern;
    }
    ~CScratchConfig()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::string folder_;
};

} // namespace

int main(int argc, char** argv)
{
    const COptions options = parse(argc, argv);
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        fail("no X display (run it under xvfb-run -a)");
    CProbe probe(display);
    if (!probe.valid())
        fail(std::string("the X display ") + display + " cannot be opened");
    CScratchConfig config;
    // As in hosts, libdbus stays loaded for the process's life (the module's
    // file chooser links it).
    ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);

    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cores = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : -1;
    std::printf("bench_EditorHost: %s, %d run(s) of %.1f s per phase, drag at %.0f events/s, scale %.2f, "
                "knob at %d,%d; %d core(s) to run on; load %s\n",
                options.bundle.c_str(), options.runs, options.seconds, options.rate, options.scale, options.knobX,
                options.knobY, cores, loadAverage().c_str());

    std::map<Phase, std::vector<CFigures>> results;
    {
        CHost host(probe, options);
        host.start();
        printHeader();
        for (int run = 0; run < options.runs; ++run) {
            auto record = [&](Phase phase, const CFigures& f) {
                results[phase].push_back(f);
                printRow(phaseName(phase), std::to_string(run + 1), f, loadAverage());
            };
            record(Phase::ReferenceIdle, host.measure(false));
            record(Phase::ReferenceDrag, host.measure(true));
            host.openEditor(run == 0 ? kFirstSettleMs : kSettleMs);
            if (run == 0 && !options.grab.empty())
                host.grab(options.grab);
            record(Phase::EditorIdle, host.measure(false));
            record(Phase::EditorHidden, host.measureHidden());
            record(Phase::EditorDrag, host.measure(true));
            if (run == 0 && !options.grab.empty())
                host.grab(options.grab.substr(0, options.grab.rfind(".png")) + "-drag.png");
            host.closeEditor();
        }
        std::printf("attached: the first %.1f ms (%.1f ms of the host thread's processor time)",
                    host.attachMs.front(), host.attachCpuMs.front());
        if (host.attachMs.size() > 1) {
            std::vector<double> later(host.attachMs.begin() + 1, host.attachMs.end());
            std::sort(later.begin(), later.end());
            std::printf(", the later ones %.1f / %.1f / %.1f ms", later.front(), later[later.size() / 2], later.back());
        }
        std::printf("; the release of the view made for its size %.1f ms\n", host.sizeViewReleaseMs);
    }
    std::printf("over %d run(s): min / median / max\n", options.runs);
    for (const auto& [phase, runs] : results)
        printSummary(phaseName(phase), runs);
    const std::vector<CFigures>& drags = results[Phase::EditorDrag];
    if (std::any_of(drags.begin(), drags.end(), [](const CFigures& f) { return f.editsPerS <= 0.0; }))
        fail("a drag reached no knob (no performEdit): give the knob's place with --knob X,Y");
    return 0;
}
