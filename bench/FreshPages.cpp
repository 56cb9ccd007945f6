// Writing a block fresh from the kernel: each page faulted at its first
// write (the plain reference) against all pages populated in one call before
// the write (populateForWriting), for a render tile (256 x 128 pixels) and a
// window's surface (800 x 600). The block is mapped anew each iteration, so
// that no page of it is present.
#include "Core/FreshPages.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <sys/mman.h>

namespace {

enum class FirstWrite { Faulted, Populated };

void writeFresh(benchmark::State& state, FirstWrite how)
{
    const size_t bytes = size_t(state.range(0));
    for (auto _ : state) {
        void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            state.SkipWithError("no memory mapped");
            return;
        }
        if (how == FirstWrite::Populated)
            zel::populateForWriting(block, bytes);
        std::memset(block, 0x5A, bytes);
        benchmark::DoNotOptimize(block);
        state.PauseTiming();
        munmap(block, bytes);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_FreshBlockFaulted(benchmark::State& state)
{
    writeFresh(state, FirstWrite::Faulted);
}

void BM_FreshBlockPopulated(benchmark::State& state)
{
    writeFresh(state, FirstWrite::Populated);
}

constexpr int64_t kTileBytes = 256 * 128 * 4;
constexpr int64_t kSurfaceBytes = 800 * 600 * 4;

} // namespace

BENCHMARK(BM_FreshBlockFaulted)->Arg(kTileBytes)->Arg(kSurfaceBytes)->UseRealTime();
BENCHMARK(BM_FreshBlockPopulated)->Arg(kTileBytes)->Arg(kSurfaceBytes)->UseRealTime();
