// What the first file dialog of a process costs the host's GUI thread when
// no desktop portal answers and the fallback chooser runs: the chooser of
// the X11 backend on a select() loop host (standing in for the host's loop),
// a stand-in zenity on the search path that answers a dialog at once and
// whose help ("--help-general") takes `help_ms` to print. A round is a new
// program file (its options not known yet) and a new chooser, as the first
// dialog after the editor opened: the press (`open`) and every callback the
// loop runs until the dialog's answer came are timed on the GUI thread; the
// time the loop sleeps between them is not (the host's loop would serve
// other work then). The reference is the same round with a help that
// prints at once (help_ms 0), in the same run. Counters:
//   block_ms     the longest the GUI thread was blocked at once (the press
//                or one callback); the goal is at most one frame at 40 Hz,
//                25 ms, whatever the help takes
//   press_ms     the press alone
//   answer_ms    from the press until the dialog's answer arrived
//   attached     1 when the dialog was given its parent (--attach): the
//                options were known for it
//   next_attached  the same for a second dialog of the same chooser, right
//                after the first one's answer
//   later_block_ms  the longest block of that second dialog

#include "Platform/CLinuxMainLoop.h"
#include "Platform/CSelectLoopHost.h"
#include "Platform/Portal/CFallbackFileChooser.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>

using namespace zel;

namespace {

constexpr int kRounds = 2;
// A dialog's answer comes within this, or the round fails.
constexpr int kAnswerWaitMs = 60000;
constexpr uint32_t kParentWindow = 0x3a0001e;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench: %s\n", what);
    std::exit(1);
}

// The loop host, timing each callback it runs on the calling thread.
class CTimedLoopHost : public CSelectLoopHost {
public:
    WatchId watchFd(int fd, Callback onReadable) override
    {
        return CSelectLoopHost::watchFd(fd, [this, onReadable = std::move(onReadable)] {
            const auto start = std::chrono::steady_clock::now();
            onReadable();
            longestMs = std::max(longestMs, msSince(start));
        });
    }
    static double msSince(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    double longestMs = 0.0;
};

// The stand-in zenity's folder, as the whole search path.
class CStandIn {
public:
    CStandIn()
    {
        char pattern[] = "/tmp/bench-chooser-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            fail("no temporary folder");
        folder_ = pattern;
        const char* path = std::getenv("PATH");
        savedPath_ = path != nullptr ? path : "";
        ::setenv("PATH", folder_.c_str(), 1);
    }
    ~CStandIn()
    {
        ::setenv("PATH", savedPath_.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // A new program file whose help takes `helpMs`; it notes each dialog's
    // arguments.
    void install(int helpMs)
    {
        const std::string program = folder_ + "/zenity";
        std::filesystem::remove(program);
        std::ofstream out(program);
        out << "#!/bin/sh\ncase \"$1\" in\n--help-general)\n";
        if (helpMs > 0)
            out << "  /bin/sleep " << helpMs / 1000 << "." << (helpMs % 1000) / 100 << "\n";
        out << "  printf '%s\\n' '  --modal   Set the modal hint' '  --attach=WINDOW   Set the parent'\n"
            << "  exit 0\n  ;;\nesac\nprintf '%s\\n' \"$@\" > '" << folder_ << "/arguments'\n"
            << "printf '%s\\n' /tmp/chosen.cpf\n";
        out.close();
        ::chmod(program.c_str(), 0755);
    }
    bool attached() const
    {
        std::ifstream in(folder_ + "/arguments");
        std::stringstream text;
        text << in.rdbuf();
        return text.str().find("--attach=") != std::string::npos;
    }

private:
    std::string folder_;
    std::string savedPath_;
};

struct CDialogCost {
    double blockMs = 0.0;
    double pressMs = 0.0;
    double answerMs = 0.0;
    bool attached = false;
};

CDialogCost runDialog(CTimedLoopHost& host, CFallbackFileChooser& chooser, const CStandIn& standIn)
{
    CFileDialogRequest request;
    request.kind = CFileDialogRequest::Kind::Open;
    request.parentWindow = kParentWindow;
    bool done = false;
    host.longestMs = 0.0;
    CDialogCost cost;
    const auto start = std::chrono::steady_clock::now();
    if (chooser.open(request, [&done](const CFileDialogResult&) { done = true; }) !=
        CFallbackFileChooser::Start::Started)
        fail("the stand-in did not start");
    cost.pressMs = CTimedLoopHost::msSince(start);
    if (!host.runUntil([&done] { return done; }, kAnswerWaitMs))
        fail("the dialog did not answer");
    cost.answerMs = CTimedLoopHost::msSince(start);
    cost.blockMs = std::max(cost.pressMs, host.longestMs);
    cost.attached = standIn.attached();
    return cost;
}

void first_dialog(benchmark::State& state)
{
    const int helpMs = int(state.range(0));
    CLinuxMainLoop loop;
    CMainLoop* previous = CMainLoop::setInstance(&loop);
    CTimedLoopHost host;
    host.watchMainLoop(loop);
    CStandIn standIn;
    CDialogCost worst, next;
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round) {
            standIn.install(helpMs);
            CFallbackFileChooser chooser(host);
            const CDialogCost cost = runDialog(host, chooser, standIn);
            if (round == 0 || cost.blockMs > worst.blockMs)
                worst = cost;
            const CDialogCost again = runDialog(host, chooser, standIn);
            if (round == 0 || again.blockMs > next.blockMs)
                next = again;
        }
    CMainLoop::setInstance(previous);
    state.counters["block_ms"] = worst.blockMs;
    state.counters["press_ms"] = worst.pressMs;
    state.counters["answer_ms"] = worst.answerMs;
    state.counters["attached"] = worst.attached ? 1 : 0;
    state.counters["next_attached"] = next.attached ? 1 : 0;
    state.counters["later_block_ms"] = next.blockMs;
}

} // namespace

BENCHMARK(first_dialog)->ArgName("help_ms")->Arg(0)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);
