// The audio buffer pool in steady state: each round takes a graph block's
// worth of 4096-byte blocks (512 double samples) and gives them back.
// Measured beside two plain references in the same run: an array used as a
// stack of ready blocks (the least a free list can cost; target: the pool
// within 2x of it) and malloc/free (target: the pool faster).
//
// The pool's rows add ns_per_pair (one alloc and one release) and the ratios
// vs_stack and vs_malloc, each of the three timed back to back (best of five
// 40 ms spans) after the row's own loop. Rows of the references follow for comparison.

#include "Audio/CAudioBufferPool.h"

#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace zel;
using zel::bench::bestNsPerItem;

namespace {

constexpr int32_t kBlockBytes = 4096;
constexpr int kMaxBlocks = 64;

// The plain reference: a fixed array of ready blocks used as a stack.
class CArrayStack {
public:
    CArrayStack()
    {
        for (int i = 0; i < kMaxBlocks; ++i)
            blocks_[i] = std::malloc(kBlockBytes);
        top_ = kMaxBlocks;
    }
    ~CArrayStack()
    {
        for (int i = 0; i < top_; ++i)
            std::free(blocks_[i]);
    }
    void* pop() { return blocks_[--top_]; }
    void push(void* block) { blocks_[top_++] = block; }

private:
    void* blocks_[kMaxBlocks];
    int top_ = 0;
};

// One round: `count` blocks out, then all back (the way a chunk's channels
// take their blocks and drop them after the graph ran).
template <typename Alloc, typename Release>
inline void takeAndGiveBack(int count, Alloc alloc, Release release)
{
    void* held[kMaxBlocks];
    for (int i = 0; i < count; ++i) {
        held[i] = alloc();
        benchmark::DoNotOptimize(held[i]);
    }
    benchmark::ClobberMemory();
    for (int i = count - 1; i >= 0; --i)
        release(held[i]);
}

struct CPoolRound {
    CAudioBufferPool* pool;
    int count;
    void operator()() const
    {
        takeAndGiveBack(count, [this] { return pool->alloc(kBlockBytes); }, [](void* b) { CAudioBufferPool::release(b); });
    }
};

struct CStackRound {
    CArrayStack* stack;
    int count;
    void operator()() const
    {
        takeAndGiveBack(count, [this] { return stack->pop(); }, [this](void* b) { stack->push(b); });
    }
};

struct CMallocRound {
    int count;
    void operator()() const
    {
        takeAndGiveBack(count, [] { return std::malloc(kBlockBytes); }, [](void* b) { std::free(b); });
    }
};

template <typename Round>
void measure(benchmark::State& state, const Round& run, int count)
{
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations() * count);
}

void poolAllocRelease(benchmark::State& state)
{
    const int count = int(state.range(0));
    CAudioBufferPool pool;
    CArrayStack stack;
    const CPoolRound run{&pool, count};
    run(); // the first round fills the free list from the heap
    measure(state, run, count);

    const double poolNs = bestNsPerItem(run, count);
    state.counters["ns_per_pair"] = poolNs;
    state.counters["vs_stack"] = poolNs / bestNsPerItem(CStackRound{&stack, count}, count);
    state.counters["vs_malloc"] = poolNs / bestNsPerItem(CMallocRound{count}, count);
}

void arrayStackPopPush(benchmark::State& state)
{
    const int count = int(state.range(0));
    CArrayStack stack;
    measure(state, CStackRound{&stack, count}, count);
}

void mallocFree(benchmark::State& state)
{
    const int count = int(state.range(0));
    measure(state, CMallocRound{count}, count);
}

} // namespace

// Iterations fixed for the pool rows, which time their references besides.
BENCHMARK(poolAllocRelease)->Arg(1)->Arg(8)->Arg(16)->Arg(64)->Iterations(2000000);
BENCHMARK(arrayStackPopPush)->Arg(1)->Arg(8)->Arg(16)->Arg(64);
BENCHMARK(mallocFree)->Arg(1)->Arg(8)->Arg(16)->Arg(64);
