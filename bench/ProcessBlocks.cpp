// A stereo block through a process's gather and release, beside plain loops
// that do the same sample work on the same blocks, all in one run (targets
// for blocks of 256 frames):
// - gatherOneSource: the channels are read straight from the producer's
//   blocks, so the cost must not grow with the block: under 50 ns a block
//   (vs_copy, a plain copy of both channels, only for scale);
// - gatherTwoSummed: two sources summed per channel, at most 1.2x a plain add
//   of the same two blocks into the blocks the sums use (vs_add);
// - gatherAligned584: one channel aligned by a delay of 584 against one of
//   latency 584, the producers handing on their only references so that the
//   delay runs in place; delayLine584: the delay line alone. Both at most
//   1.5x a plain ring-buffer delay of one channel by block copies (vs_ring).
//
// A round is one block: the producers deliver, the consumer gathers and
// releases. Rows add ns_per_block and the ratio to their reference, each
// timed back to back (bench/BestSpan.h) after the row's own loop.

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CDSPModDelay.h"
#include "BestSpan.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace zel;

namespace {

constexpr int32_t kChannels = 2;
constexpr int32_t kAlignDelay = 584;
constexpr double kRate = 44100.0;

// What a source does with its blocks each round.
enum class EHandOver {
    // The same filled blocks, with a reference of its own kept: nothing is
    // filled or allocated on its side, and the consumer's blocks are shared.
    KeepOwnBlocks,
    // A new pooled block per channel and its only reference, as a producer
    // hands on its output; its samples are left as the pool gives them.
    NewBlockEachRound,
};

class CBenchSource : public CAudioProcessBase {
public:
    CBenchSource(CAudioBufferPool& pool, std::vector<CFormatEntry> channels, int32_t frames, EHandOver handOver)
        : frames_(frames)
        , handOver_(handOver)
    {
        CSetup setup;
        setup.pool = &pool;
        configure(setup);
        setOutputFormat(channels.data(), int32_t(channels.size()), kRate);
        for (const CFormatEntry& e : channels) {
            auto* block = static_cast<double*>(pool.alloc(frames * int32_t(sizeof(double))));
            for (int32_t i = 0; i < frames; ++i)
                block[i] = std::sin(0.01 * double(i + e.id));
            blocks_.push_back({e.id, block});
        }
    }
    ~CBenchSource() override
    {
        for (const auto& [id, block] : blocks_)
            CAudioBufferPool::release(block);
    }
    void process() override
    {
        for (const auto& [id, block] : blocks_) {
            if (handOver_ == EHandOver::KeepOwnBlocks) {
                CAudioBufferPool::addRef(block);
                deliverBlock(id, block);
            } else {
                deliverBlock(id, static_cast<double*>(getPool()->alloc(frames_ * int32_t(sizeof(double)))));
            }
        }
        setOutputBlockLength(frames_);
    }
    const double* block(int32_t k) const { return blocks_[size_t(k)].second; }

private:
    int32_t frames_;
    EHandOver handOver_;
    std::vector<std::pair<int32_t, double*>> blocks_;
};

std::vector<CAudioFormatEntry> stereo(int32_t latency)
{
    return {{0, 0, latency}, {1, 0, latency}};
}

// Producers feeding one consumer's port 0; a round is one block.
struct CGraph {
    CAudioBufferPool pool;
    std::vector<std::unique_ptr<CBenchSource>> sources;
    CAudioProcessBase consumer;

    CGraph(const std::vector<std::vector<CAudioFormatEntry>>& formats, int32_t frames,
           EHandOver handOver = EHandOver::KeepOwnBlocks)
    {
        CAudioProcessBase::CSetup setup;
        setup.pool = &pool;
        consumer.configure(setup);
        for (const auto& channels : formats) {
            sources.push_back(std::make_unique<CBenchSource>(pool, channels, frames, handOver));
            sources.back()->connectOutput(&consumer, 0, 0);
        }
        for (int i = 0; i < 4; ++i) // format evaluation, first ring blocks, pooled results
            round();
    }
    ~CGraph()
    {
        for (auto& s : sources)
            s->disconnect();
    }
    void round()
    {
        for (auto& s : sources)
            s->process();
        consumer.gatherInputs();
        benchmark::DoNotOptimize(consumer.port0()->block(0));
        benchmark::ClobberMemory();
        consumer.releaseBuffers();
    }
};

// The plain references, on the sources' own blocks.
struct CPlainCopy {
    const double* in[kChannels];
    double* out[kChannels];
    int32_t frames;
    void operator()() const
    {
        for (int32_t c = 0; c < kChannels; ++c)
            for (int32_t i = 0; i < frames; ++i)
                out[c][i] = in[c][i];
        benchmark::ClobberMemory();
    }
};

struct CPlainAdd {
    const double* a[kChannels];
    const double* b[kChannels];
    double* out[kChannels];
    int32_t frames;
    void operator()() const
    {
        for (int32_t c = 0; c < kChannels; ++c)
            for (int32_t i = 0; i < frames; ++i)
                out[c][i] = a[c][i] + b[c][i];
        benchmark::ClobberMemory();
    }
};

// A delay by block copies into and out of a power-of-two ring.
struct CPlainRing {
    static constexpr int32_t kSize = 8192;
    const double* in;
    double* out;
    double* ring;
    int32_t* write;
    int32_t frames;

    void copyIn(const double* from, int32_t at, int32_t n) const
    {
        const int32_t first = std::min(n, kSize - at);
        std::memcpy(ring + at, from, size_t(first) * sizeof(double));
        std::memcpy(ring, from + first, size_t(n - first) * sizeof(double));
    }
    void copyOut(double* to, int32_t at, int32_t n) const
    {
        const int32_t first = std::min(n, kSize - at);
        std::memcpy(to, ring + at, size_t(first) * sizeof(double));
        std::memcpy(to + first, ring, size_t(n - first) * sizeof(double));
    }
    void operator()() const
    {
        copyIn(in, *write, frames);
        copyOut(out, (*write - kAlignDelay + kSize) & (kSize - 1), frames);
        *write = (*write + frames) & (kSize - 1);
        benchmark::ClobberMemory();
    }
};

// Time per round (one block) of `run`.
template<typename Round>
double nsPerRound(const Round& run)
{
    return bench::bestNsPerItem(run, 1);
}

// The graph's own loop, then its time per block and the ratio to the
// reference, timed back to back.
template<typename Reference>
void measure(benchmark::State& state, CGraph& graph, const Reference& reference, const char* ratioName)
{
    for (auto _ : state)
        graph.round();
    state.SetItemsProcessed(state.iterations());
    const double ns = nsPerRound([&graph] { graph.round(); });
    state.counters["ns_per_block"] = ns;
    state.counters[ratioName] = ns / nsPerRound(reference);
}

// The blocks the graph's last round made for its consumer (its combined or
// delayed channels), taken off the pool's free list while a reference writes
// into them, so that both write to the same memory.
struct CResultBlocks {
    CAudioBufferPool& pool;
    double* blocks[kChannels] = {};
    int32_t count;

    CResultBlocks(CAudioBufferPool& p, int32_t n, int32_t frames)
        : pool(p)
        , count(n)
    {
        for (int32_t k = count - 1; k >= 0; --k) // the last one released comes first
            blocks[k] = static_cast<double*>(pool.alloc(frames * int32_t(sizeof(double))));
    }
    ~CResultBlocks()
    {
        for (int32_t k = 0; k < count; ++k)
            CAudioBufferPool::release(blocks[k]);
    }
};

void gatherOneSource(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    CGraph graph({stereo(0)}, frames);
    std::vector<double> out(static_cast<size_t>(kChannels * frames));
    const CBenchSource& s = *graph.sources[0];
    measure(state, graph, CPlainCopy{{s.block(0), s.block(1)}, {out.data(), out.data() + frames}, frames}, "vs_copy");
}

void gatherTwoSummed(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    CGraph graph({stereo(0), stereo(0)}, frames);
    const CBenchSource& a = *graph.sources[0];
    const CBenchSource& b = *graph.sources[1];
    for (auto _ : state)
        graph.round();
    state.SetItemsProcessed(state.iterations());
    const double ns = nsPerRound([&graph] { graph.round(); });
    const CResultBlocks out(graph.pool, kChannels, frames);
    state.counters["ns_per_block"] = ns;
    state.counters["vs_add"] =
        ns / nsPerRound(CPlainAdd{{a.block(0), a.block(1)}, {b.block(0), b.block(1)}, {out.blocks[0], out.blocks[1]}, frames});
}

// The producers hand on their only references, so the delay runs in place.
void gatherAligned584(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    CGraph graph({{{0, 0, 0}}, {{1, 0, kAlignDelay}}}, frames, EHandOver::NewBlockEachRound);
    std::vector<double> block(static_cast<size_t>(frames), 0.0);
    std::vector<double> ring(CPlainRing::kSize, 0.0);
    int32_t write = 0;
    measure(state, graph, CPlainRing{block.data(), block.data(), ring.data(), &write, frames}, "vs_ring");
}

// The delay line alone, in place, against the same plain ring.
void delayLine584(benchmark::State& state)
{
    const int32_t frames = int32_t(state.range(0));
    CAudioBufferPool pool;
    CDSPModDelay line;
    line.init(&pool, CDSPModDelay::alignment(kRate, CDSPModDelay::EFill::Zero));
    line.setDelay(kAlignDelay);
    std::vector<double> block(static_cast<size_t>(frames), 0.5);
    const auto run = [&] {
        line.process(block.data(), block.data(), frames);
        benchmark::ClobberMemory();
    };
    for (int i = 0; i < 16; ++i) // the ring's blocks are taken
        run();
    for (auto _ : state)
        run();
    state.SetItemsProcessed(state.iterations());
    std::vector<double> ring(CPlainRing::kSize, 0.0);
    int32_t write = 0;
    const double ns = nsPerRound(run);
    state.counters["ns_per_block"] = ns;
    state.counters["vs_ring"] = ns / nsPerRound(CPlainRing{block.data(), block.data(), ring.data(), &write, frames});
}

} // namespace

BENCHMARK(gatherOneSource)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096);
BENCHMARK(gatherTwoSummed)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(gatherAligned584)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(delayLine584)->Arg(64)->Arg(256)->Arg(1024);
