// Allocation cost of the pooled allocator against the system heap.
#include "Core/CMemPool.h"
#include "Core/CString.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// Each iteration times one allocation and its release, so the pool and malloc rows compare size by
// size; a third row times string building.
static void BM_PoolAllocFree(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    for (auto _ : state) {
        void* p = zel::allocMem(n);
        benchmark::DoNotOptimize(p);
        zel::freeMem(p);
    }
}
BENCHMARK(BM_PoolAllocFree)->Arg(16)->Arg(256)->Arg(4080);

static void BM_SystemMallocFree(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(n);
        // Without this the compiler may drop the unused malloc and free pair.
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_SystemMallocFree)->Arg(16)->Arg(256)->Arg(4080);

static void BM_StringAppend(benchmark::State& state)
{
    for (auto _ : state) {
        // Built anew each iteration, so the timing covers going from empty to 800 characters (100
        // times 8) and the destructor.
        zel::CString s;
        for (int i = 0; i < 100; ++i)
            s.append("abcdefgh");
        benchmark::DoNotOptimize(s.length());
    }
}
BENCHMARK(BM_StringAppend);
