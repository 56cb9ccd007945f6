// The whole process chain of one instance: the product's "modMain" through
// the real graph (CGraphRunner) beside a plain scalar reference of the same
// chain written out in ProcessChainPlain.h, stereo, 48 kHz, blocks of 256
// frames, minimum phase at 1X, 2X, 4X and 8X. The setting: the three bands at
// +6, -3 and +6 dB (their default types: low shelf, peak, high shelf), the
// harmonics stage at its default "Very Soft", the saturator at its
// definition defaults (6 dB drive), the output high-pass at its default 6 dB
// per octave at 1 Hz.
//
// The graph first runs on silence until all its parts exist and every change
// has faded in, and is reset; then 400 blocks of a test signal go through
// both, whose outputs must be equal bit for bit (the program stops
// otherwise).
//
// Each row "chain/F" prints, in cycles per stereo frame (CPU time times the
// core clock, which a chain of dependent integer additions measures at the
// start): the graph, the plain reference, the floor the chain's serial
// recursions set (the saturator input half's RMS path with its square root
// and division, the biquads and the one-pole filters, each over the block
// with both channels in one loop, at the oversampled rate), and the ratios
// against the targets: graph at least 2x faster than the reference, within
// 1.5x of the floor, and 8X at most 8.5x the 1X figure. The reference's
// stages are timed one by one and printed above each row.

#include "Audio/Env/CDenormalGuard.h"
#include "BestSpan.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"
#include "Core/CResourceDirectory.h"
#include "ProcessChainFloor.h"
#include "ProcessChainReader.h"
#include "ProductResources.h"
#include "ZdrProduct.h"
#include "fft/CpuDispatch.h"
#include "graph-runner/CGraphRunner.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::bench;

namespace {

constexpr int32_t kFrames = 256;
constexpr double kRate = 48000.0;
constexpr int32_t kCheckBlocks = 400;
constexpr int32_t kSettleBlocks = 80; // past the saturator's window at 8X (13286 samples)
constexpr int32_t kSignalBlocks = 64; // the timing rounds cycle through these
const char* const kBandGains = "1.9952623149688795,0.7079457843841379,1.9952623149688795"; // +6, -3, +6 dB

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_ProcessChain: %s\n", what.c_str());
    std::exit(1);
}

// ------------------------------------------------------------ core clock

// Cycles per second: a chain of dependent register additions runs one a
// cycle. (Additions of an immediate would not do: newer cores fold chains of
// them at renaming, and the clock would read several times too fast.)
double measureCoreClock()
{
    using Clock = std::chrono::steady_clock;
    double best = 0.0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        constexpr int64_t kRounds = 20'000'000; // eight additions each
        uint64_t x = 0;
        const uint64_t one = 1;
        const auto start = Clock::now();
        for (int64_t i = 0; i < kRounds; ++i)
            asm volatile("add %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\t"
                         "add %1, %0\n\tadd %1, %0\n\tadd %1, %0\n\tadd %1, %0"
                         : "+r"(x)
                         : "r"(one));
        const std::chrono::duration<double> spent = Clock::now() - start;
        best = std::max(best, double(8 * kRounds) / spent.count());
    }
    return best;
}

double coreClock()
{
    static const double hz = measureCoreClock();
    return hz;
}

// ------------------------------------------------------------ product and signal

void loadProduct()
{
    static const bool loaded = [] {
        cpuInit(); // the kernels' level, as the product's start-up chooses it
        for (const CCreatorRecord* const* t = productDefinition().creatorTables; *t != nullptr; ++t)
            CError::logAndRelease(CClassRegistry::instance().registerCreators(*t));
        CResourceDirectory::registerDirectory(zelProductResources);
        CObject* shared = CObject::createPlain();
        shared->makeRoot(nullptr);
        CObject::setSharedObject(shared);
        const CResourceBlob* blob = CResourceDirectory::find("SharedData.xml");
        if (blob == nullptr)
            fail("SharedData.xml is not built in");
        if (CError* e = CObject::loadCompiledData(shared, "SharedData.xml", blob->data, blob->size, true, true))
            fail(e->message().toStdString());
        return true;
    }();
    (void)loaded;
}

// Interleaved stereo: two sines and a little noise, different per channel,
// about -10 dBFS, so that the saturator and the shaper work.
std::vector<double> testSignal(int32_t frames)
{
    std::vector<double> s(size_t(2 * frames));
    uint32_t seed = 12345;
    for (int32_t i = 0; i < frames; ++i) {
        for (int32_t c = 0; c < 2; ++c) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (double(seed >> 8) / double(1 << 24) - 0.5) * 0.05;
            const double t = double(i) / kRate;
            s[size_t(2 * i + c)] = 0.25 * std::sin(2 * M_PI * (110.0 + 7.0 * c) * t) +
                                   0.08 * std::sin(2 * M_PI * (3100.0 + 13.0 * c) * t) + noise;
        }
    }
    return s;
}

// ------------------------------------------------------------ one instance, both ways

struct Chain {
    explicit Chain(int32_t factor)
    {
        loadProduct();
        CGraphRunner::COptions options;
        options.sampleRate = kRate;
        options.blockFrames = kFrames;
        runner.addDefinitionRule(CString("plugin"), CString("audio"));
        if (CError* e = runner.build(options))
            fail(e->message().toStdString());
        set("plugin.modMain.modZDR33.eq-params.gain", kBandGains);
        set("plugin.modMain.oversampling", std::to_string(factor)); // 1 to 4: 1X to 8X
        signal = testSignal(kFrames * kSignalBlocks);
        out.resize(size_t(2 * kFrames));
        settle();
        ChainReader(plain, EStageForm::kPlain, kSettleBlocks).visit(runner.getMainProcess());
        ChainReader(kernels, EStageForm::kKernel, kSettleBlocks).visit(runner.getMainProcess());
        checkBitIdentical();
    }
    void set(const char* name, const std::string& values)
    {
        if (CError* e = runner.setParam(name, values))
            fail(e->message().toStdString());
    }
    const double* block(int64_t b) const { return signal.data() + size_t(b % kSignalBlocks) * 2 * kFrames; }

    void runGraph(int64_t b) { runner.processBlock(block(b), out.data(), kFrames); }
    template<typename TTimer> void runPlain(int64_t b, double* result, TTimer&& timer, PlainChannel (&chain)[2])
    {
        const double* in = block(b);
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < kFrames; ++i)
                split[c][size_t(i)] = in[2 * i + c];
        if (&chain == &kernels) {
            // stage by stage, in the graph's channel pairs
            const double* const ins[2] = {split[0], split[1]};
            double* const outs[2] = {merged[0], merged[1]};
            PlainChannel::processPair(chain, ins, outs, kFrames, timer);
        } else {
            for (int32_t c = 0; c < 2; ++c)
                chain[c].process(split[c], merged[c], kFrames, timer);
        }
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < kFrames; ++i)
                result[2 * i + c] = merged[c][size_t(i)];
    }
    void runPlain(int64_t b) { runPlain(b, out.data(), [](size_t, bool) {}, plain); }

    // Silence until every part of the graph exists and every change has
    // faded in, then a reset: the filters start from zero like the plain
    // chain's. The saturator's window is not reset; its silence state is
    // what the plain input half takes over.
    void settle()
    {
        const std::vector<double> silence(size_t(2 * kFrames), 0.0);
        CDenormalGuard guard;
        for (int32_t b = 0; b < kSettleBlocks; ++b)
            runner.processBlock(silence.data(), out.data(), kFrames);
        runner.getMainProcess()->reset();
    }
    // The kernels' chain must give the graph's samples too, or its breakdown
    // would time something else.
    void checkBitIdentical()
    {
        std::vector<double> mine(size_t(2 * kFrames)), theirs(size_t(2 * kFrames));
        CDenormalGuard guard;
        for (int64_t b = 0; b < kCheckBlocks; ++b) {
            runGraph(b);
            runPlain(b, mine.data(), [](size_t, bool) {}, plain);
            runPlain(b, theirs.data(), [](size_t, bool) {}, kernels);
            compare(b, mine, "plain");
            compare(b, theirs, "kernel");
        }
        position = kCheckBlocks;
    }
    void compare(int64_t b, const std::vector<double>& chain, const char* what) const
    {
        for (size_t i = 0; i < chain.size(); ++i)
            if (std::memcmp(&chain[i], &out[i], sizeof(double)) != 0)
                fail("block " + std::to_string(b) + " sample " + std::to_string(i) + ": graph " +
                     std::to_string(out[i]) + ", " + what + " " + std::to_string(chain[i]));
    }

    CGraphRunner runner;
    PlainChannel plain[2];
    PlainChannel kernels[2]; // the graph's kernels, stage by stage
    std::vector<double> signal, out;
    double split[2][kFrames] = {};
    double merged[2][kFrames] = {};
    int64_t position = 0;
};

// Cycles per stereo frame of each stage of `stages` (plain or kernel): the
// best of five passes of 40 blocks, as the totals are best of five spans.
std::vector<std::pair<std::string, double>> stageCycles(Chain& chain, PlainChannel (&stages)[2])
{
    using Clock = std::chrono::steady_clock;
    constexpr int32_t kPasses = 5, kBlocks = 40;
    std::vector<double> best(stages[0].stages.size(), 0.0);
    std::vector<double> result(size_t(2 * kFrames));
    CDenormalGuard guard;
    for (int32_t pass = 0; pass < kPasses; ++pass) {
        std::vector<double> ns(best.size(), 0.0);
        Clock::time_point start;
        for (int32_t b = 0; b < kBlocks; ++b)
            chain.runPlain(
                chain.position++, result.data(),
                [&](size_t k, bool after) {
                    if (!after) {
                        start = Clock::now();
                        return;
                    }
                    ns[k] += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
                },
                stages);
        for (size_t k = 0; k < ns.size(); ++k)
            if (pass == 0 || ns[k] < best[k])
                best[k] = ns[k];
    }
    std::vector<std::pair<std::string, double>> rows;
    for (size_t k = 0; k < best.size(); ++k)
        rows.emplace_back(stages[0].stages[k]->name, best[k] * 1e-9 * coreClock() / double(kBlocks * kFrames));
    return rows;
}

double oneXGraphCycles = 0.0;

void BM_Chain(benchmark::State& state)
{
    const int32_t factorIndex = int32_t(state.range(0)); // 1 to 4
    const int32_t oversampling = 1 << (factorIndex - 1);
    Chain chain(factorIndex);
    CDenormalGuard guard;
    for (auto _ : state) {
        chain.runGraph(chain.position++);
        benchmark::DoNotOptimize(chain.out.data());
    }
    const CBestPair best = bestInTurn([&] { chain.runGraph(chain.position++); },
                                      [&] { chain.runPlain(chain.position++); }, kFrames);
    const double hz = coreClock();
    const double graph = best.runNs * 1e-9 * hz;
    const double reference = best.referenceNs * 1e-9 * hz;
    const FloorFigures floor = measureFloor(oversampling, hz);
    if (factorIndex == 1)
        oneXGraphCycles = graph;

    std::printf("%dX: stages in cycles per stereo frame %26s %9s %9s\n", oversampling, "", "reference", "graph");
    const auto plainRows = stageCycles(chain, chain.plain);
    const auto kernelRows = stageCycles(chain, chain.kernels);
    double kernelSum = 0.0;
    for (size_t k = 0; k < plainRows.size() && k < kernelRows.size(); ++k) {
        std::printf("  %-64s %9.1f %9.1f\n", plainRows[k].first.c_str(), plainRows[k].second, kernelRows[k].second);
        kernelSum += kernelRows[k].second;
    }
    std::printf("  graph beyond its kernels (gathering, blocks, delivery): %.1f\n", graph - kernelSum);
    std::printf("  floor: SatFN RMS path %.1f, biquads %.1f, one-poles %.1f\n", floor.satfn, floor.biquads,
                floor.onePoles);

    state.counters["clock_GHz"] = hz * 1e-9;
    state.counters["graph_cyc"] = graph;
    state.counters["plain_cyc"] = reference;
    state.counters["plain/graph"] = reference / graph; // target >= 2
    state.counters["floor_cyc"] = floor.total();
    state.counters["graph/floor"] = graph / floor.total(); // target <= 1.5
    if (oneXGraphCycles > 0.0)
        state.counters["vs_1X"] = graph / oneXGraphCycles; // target <= factor (8X: 8.5)
}

} // namespace

BENCHMARK(BM_Chain)->Name("chain")->DenseRange(1, 4)->Iterations(2000)->Unit(benchmark::kMicrosecond);
