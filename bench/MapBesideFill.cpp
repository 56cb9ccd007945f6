// What a worker making memory present costs another thread that changes the
// memory map meanwhile (the host's thread growing or shrinking its heap while
// the editor's first attach allocates): the thread maps a 256 KiB block,
// writes a byte of it and unmaps it, kRounds times, beside
//   /0  nothing (the plain reference)
//   /1  a worker filling the pool's reserve (CMemReserve::fill, 16 MiB, then
//       the slabs freed, again and again)
//   /2  a worker making fresh 8 MiB blocks present (populateForWriting), as
//       a decoder's bitmaps are
// Counters: longest_ms the longest round; sleep_ms the time the thread slept
// in all rounds (off the processor, not runnable: waiting for the map's
// lock), voluntary its context switches, us_per_round.
#include "Core/CMemReserve.h"
#include "Platform/FreshPages.h"

#include "ThreadWaits.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sys/mman.h>
#include <thread>

namespace {

constexpr int kRounds = 3000;
constexpr size_t kMappedBytes = size_t(256) << 10;
constexpr size_t kFillBytes = size_t(16) << 20;
constexpr size_t kPopulatedBytes = size_t(8) << 20;

enum class Beside { Nothing, ReserveFill, Populate };

void besideWork(Beside work, const std::atomic<bool>& stop)
{
    while (!stop.load(std::memory_order_relaxed)) {
        if (work == Beside::ReserveFill) {
            zel::CMemReserve::fill(kFillBytes);
            zel::CMemReserve::release();
        } else {
            void* block = mmap(nullptr, kPopulatedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED)
                return;
            zel::populateForWriting(block, kPopulatedBytes);
            munmap(block, kPopulatedBytes);
        }
    }
}

void map_beside_fill(benchmark::State& state)
{
    const auto work = Beside(state.range(0));
    std::atomic<bool> stop{false};
    std::thread worker;
    if (work != Beside::Nothing)
        worker = std::thread(besideWork, work, std::cref(stop));
    double longestMs = 0.0;
    zel::bench::CThreadSpan all;
    for (auto _ : state) {
        const zel::bench::CThreadMark start = zel::bench::markThread();
        for (int i = 0; i < kRounds; ++i) {
            const auto before = std::chrono::steady_clock::now();
            void* block = mmap(nullptr, kMappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED) {
                state.SkipWithError("no memory mapped");
                break;
            }
            static_cast<volatile char*>(block)[0] = 1;
            munmap(block, kMappedBytes);
            longestMs = std::max(
                    longestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
        }
        all = zel::bench::threadSpan(start, zel::bench::markThread());
    }
    stop.store(true, std::memory_order_relaxed);
    if (worker.joinable())
        worker.join();
    state.counters["longest_ms"] = longestMs;
    state.counters["sleep_ms"] = all.sleepMs;
    state.counters["voluntary"] = double(all.voluntary);
    state.counters["us_per_round"] = all.wallMs * 1e3 / kRounds;
}

} // namespace

BENCHMARK(map_beside_fill)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
