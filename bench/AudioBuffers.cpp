// The audio buffer pool in steady state: each round takes a graph block's
// worth of 4096-byte blocks (512 double samples) and gives them back.
// Measured beside two plain references in the same run: an array used as a
// stack of ready blocks (the least a free list can cost; target: the pool
// within 2x of it) and malloc/free (target: the pool faster).
//
// The pool's rows add ns_per_pair (one alloc and one release) and the ratios
// vs_stack and vs_malloc, each timed after the row's own loop as the best of
// five 40 ms spans of the pool and of the reference, taken in turn. Rows of
// the references follow for comparison. Each round's calls reach their pool,
// stack or list through a copy of its pointer, so that the loop reloads
// nothing of the benchmark's own after each clobber.
//
// A floor row shows what the pool's design costs by itself: a bare free list
// linked through the blocks' first 8 bytes (no header, count or owner), so
// that each pop waits for the link it reads from the block it takes, where
// the array stack reads nothing from its blocks. The pool's rows add
// vs_linked (pool / that list) and the floor row its own vs_stack.

#include "Audio/Env/CAudioBufferPool.h"

#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace zel;
using zel::bench::bestInTurn;
using zel::bench::CBestPair;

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

// The floor: the free list through the blocks themselves. Its blocks are a
// pool's, so that the links lie where the pool's do.
class CLinkedList {
public:
    CLinkedList()
    {
        for (int i = 0; i < kMaxBlocks; ++i)
            push(source_.alloc(kBlockBytes));
    }
    ~CLinkedList()
    {
        while (head_ != nullptr)
            CAudioBufferPool::release(pop());
    }
    void* pop()
    {
        void* block = head_;
        head_ = *static_cast<void**>(block);
        return block;
    }
    void push(void* block)
    {
        *static_cast<void**>(block) = head_;
        head_ = block;
    }

private:
    CAudioBufferPool source_;
    void* head_ = nullptr;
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
        takeAndGiveBack(count, [p = pool] { return p->alloc(kBlockBytes); }, [](void* b) { CAudioBufferPool::release(b); });
    }
};

struct CStackRound {
    CArrayStack* stack;
    int count;
    void operator()() const
    {
        takeAndGiveBack(count, [s = stack] { return s->pop(); }, [s = stack](void* b) { s->push(b); });
    }
};

struct CLinkedRound {
    CLinkedList* list;
    int count;
    void operator()() const
    {
        takeAndGiveBack(count, [l = list] { return l->pop(); }, [l = list](void* b) { l->push(b); });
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
    CLinkedList linked;
    const CPoolRound run{&pool, count};
    run(); // the first round fills the free list from the heap
    measure(state, run, count);

    const CBestPair vsStack = bestInTurn(run, CStackRound{&stack, count}, count);
    state.counters["ns_per_pair"] = vsStack.runNs;
    state.counters["vs_stack"] = vsStack.ratio();
    state.counters["vs_malloc"] = bestInTurn(run, CMallocRound{count}, count).ratio();
    state.counters["vs_linked"] = bestInTurn(run, CLinkedRound{&linked, count}, count).ratio();
}

void floorLinkedList(benchmark::State& state)
{
    const int count = int(state.range(0));
    CLinkedList linked;
    CArrayStack stack;
    const CLinkedRound run{&linked, count};
    measure(state, run, count);

    const CBestPair vsStack = bestInTurn(run, CStackRound{&stack, count}, count);
    state.counters["ns_per_pair"] = vsStack.runNs;
    state.counters["vs_stack"] = vsStack.ratio();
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
BENCHMARK(floorLinkedList)->Arg(1)->Arg(8)->Arg(16)->Arg(64);
