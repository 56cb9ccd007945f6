// The main loop's idle cost in a host whose run loop calls every registered
// descriptor handler on each turn, readable or not, about 2,300 turns a
// second, beside a host that calls it only when the descriptor is readable
// (poll). The loop holds one timer at the editor's frame rate (30 Hz) whose
// tick does nothing. Rows (each a run of one second):
//   busy_cpu_ms_per_s    CPU time of the thread per second, busy host
//   poll_cpu_ms_per_s    the same with the poll host: the reference;
//                        ratio = busy over poll
//   host_only_cpu_ms_per_s  the busy host's turns without our handler: what
//                        the host's loop costs by itself
//   busy_timer_sets_per_s  how often the busy host made the loop re-arm its
//                        timer descriptor
#include "Platform/CLinuxMainLoop.h"

#include "ThreadCpu.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <poll.h>
#include <time.h>
#include <unistd.h>

using namespace zel;
using zel::bench::threadCpuMs;

namespace {

constexpr double kFrameSeconds = 1.0 / 30.0;
constexpr auto kTurn = std::chrono::microseconds(435); // about 2,300 turns a second

class CCountingLoop : public CLinuxMainLoop {
public:
    long sets = 0;

protected:
    void wakeAt(uint64_t dueNs) override
    {
        ++sets;
        CLinuxMainLoop::wakeAt(dueNs);
    }
};

enum class HostLoop { Busy, BusyWithoutHandler, Poll };

// CPU milliseconds of this thread during one second of the host's loop.
double runOneSecond(HostLoop kind, long& sets)
{
    CCountingLoop loop;
    CMainLoop::TimerId id = 0;
    loop.addTimer(kFrameSeconds, [] {}, id);
    loop.sets = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    const double cpuStart = threadCpuMs();
    while (std::chrono::steady_clock::now() < end) {
        if (kind != HostLoop::Poll) {
            // Every handler on each turn, then the host's own pause.
            if (kind == HostLoop::Busy)
                loop.onReadable();
            struct timespec pause = {0, long(std::chrono::nanoseconds(kTurn).count())};
            nanosleep(&pause, nullptr);
        } else {
            struct pollfd p = {loop.fd(), POLLIN, 0};
            if (poll(&p, 1, 50) > 0)
                loop.onReadable();
        }
    }
    const double cpu = threadCpuMs() - cpuStart;
    sets = loop.sets;
    loop.removeTimer(id);
    return cpu;
}

void idleCost(benchmark::State& state)
{
    double busy = 0, reference = 0, hostOnly = 0;
    long busySets = 0, pollSets = 0, hostOnlySets = 0;
    for (auto _ : state) {
        reference = runOneSecond(HostLoop::Poll, pollSets);
        hostOnly = runOneSecond(HostLoop::BusyWithoutHandler, hostOnlySets);
        busy = runOneSecond(HostLoop::Busy, busySets);
    }
    state.counters["host_only_cpu_ms_per_s"] = hostOnly;
    state.counters["busy_cpu_ms_per_s"] = busy;
    state.counters["poll_cpu_ms_per_s"] = reference;
    state.counters["ratio"] = busy / reference;
    state.counters["busy_timer_sets_per_s"] = double(busySets);
    state.counters["poll_timer_sets_per_s"] = double(pollSets);
}
BENCHMARK(idleCost)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
