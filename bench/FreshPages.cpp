// Writing a block fresh from the kernel: each page faulted at its first
// write (the plain reference) against all pages populated in one call before
// the write (populateForWriting), for a render tile (256 x 128 pixels) and a
// window's surface (800 x 600). The block is mapped anew each iteration, so
// that no page of it is present. The Written rows write a block that was
// written before, as one the heap hands out again, plainly and after the
// call (which finds its pages there and leaves them).
#include "Platform/FreshPages.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <sys/mman.h>
#include <vector>

namespace {

enum class FirstWrite { Plain, Populated };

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

void writeWritten(benchmark::State& state, FirstWrite how)
{
    std::vector<unsigned char> block(size_t(state.range(0)), 1);
    for (auto _ : state) {
        if (how == FirstWrite::Populated)
            zel::populateForWriting(block.data(), block.size());
        std::memset(block.data(), 0x5A, block.size());
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}

void BM_FreshBlockFaulted(benchmark::State& state)
{
    writeFresh(state, FirstWrite::Plain);
}

void BM_FreshBlockPopulated(benchmark::State& state)
{
    writeFresh(state, FirstWrite::Populated);
}

void BM_WrittenBlockPlain(benchmark::State& state)
{
    writeWritten(state, FirstWrite::Plain);
}

void BM_WrittenBlockPopulated(benchmark::State& state)
{
    writeWritten(state, FirstWrite::Populated);
}

constexpr int64_t kTileBytes = 256 * 128 * 4;
constexpr int64_t kSurfaceBytes = 800 * 600 * 4;

} // namespace

BENCHMARK(BM_FreshBlockFaulted)->Arg(kTileBytes)->Arg(kSurfaceBytes)->UseRealTime();
BENCHMARK(BM_FreshBlockPopulated)->Arg(kTileBytes)->Arg(kSurfaceBytes)->UseRealTime();
BENCHMARK(BM_WrittenBlockPlain)->Arg(kTileBytes)->Arg(kSurfaceBytes)->UseRealTime();
BENCHMARK(BM_WrittenBlockPopulated)->Arg(kTileBytes)->Arg(kSurfaceBytes)->UseRealTime();
