// The band chain's routines beside plain scalar loops written from the same
// formulas, on stereo blocks of 256 frames at 48 kHz: the VereVuro side
// filter (type 1), the SatFN input half, the SatFN output half and the IIR
// filter module with a serial chain of three biquads. Each routine's output is
// first checked bit for bit against its plain loop. The counter "ns/frame" is
// the time per stereo frame; compare each routine's row with its "Plain" row
// (targets: VereVuro and the output half at most 0.6x, the IIR module at most
// 1.1x; the input half is a serial recursion and is reported as it is). The
// rows "...Pair" run the two channels together as the graph does for a group
// (one channel in each SSE2 lane). Every row also prints its ratio against
// the plain loops, both timed with their spans in turn (bench/BestSpan.h).

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Env/CDenormalGuard.h"
#include "Audio/Modules/CModFilterIIR.h"
#include "Audio/Modules/CSatFNShaper.h"
#include "Audio/Modules/CVereVuroTube.h"
#include "Audio/VORUD/CDCDAWBiquad.h"
#include "BandChainPlain.h"
#include "BestSpan.h"
#include "ModuleWiring.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

using namespace zel;
using namespace zel::bench;

namespace {

constexpr int32_t kFrames = 256;
constexpr double kRate = 48000.0;

std::vector<double> noise(size_t n, uint32_t seed, double gain)
{
    std::vector<double> s(n);
    for (double& v : s) {
        seed = seed * 1664525u + 1013904223u;
        v = (double(seed >> 8) / double(1 << 24) - 0.5) * 2.0 * gain;
    }
    return s;
}

void requireSame(const std::vector<double>& a, const std::vector<double>& b, const char* what)
{
    if (std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) != 0) {
        std::fprintf(stderr, "%s: routine and plain loop differ\n", what);
        std::exit(1);
    }
}

void setFrameCounter(benchmark::State& state)
{
    state.counters["ns/frame"] = benchmark::Counter(double(kFrames) * 1e-9,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// The row's loop over `routine` (one stereo block), then the best time per
// stereo frame of the routine and of its plain loop, their spans taken in
// turn, and their ratio.
template <typename Routine, typename Plain>
void measureInTurn(benchmark::State& state, const Routine& routine, const Plain& plain)
{
    for (auto _ : state)
        routine();
    setFrameCounter(state);
    const bench::CBestPair best = bench::bestInTurn(routine, plain, kFrames);
    state.counters["best_ns/frame"] = best.runNs;
    state.counters["plain_ns/frame"] = best.referenceNs;
    state.counters["vs_plain"] = best.ratio();
}

// ---------------------------------------------------------------- VereVuro

CVereVuroTube productTube()
{
    CVereVuroTube tube;
    CVereVuroSettings& p = tube.settings;
    p.ratioA = 1.0 / 1.05;
    p.ratioB = 1.0 / 1.1;
    p.kneeA = 3.5;
    p.kneeB = 4.8;
    p.biasI = -1.8;
    p.biasV = 0.5;
    p.gainI = 1.0;
    p.gainV = 0.15;
    p.autoGainPoint = 1.009;
    p.feedFreq = 50.0;
    p.type = 1;
    tube.setup(kRate);
    return tube;
}

struct StereoBlock {
    std::vector<double> x[2] = {noise(kFrames, 1, 3.0), noise(kFrames, 2, 3.0)};
    std::vector<double> out[2] = {std::vector<double>(kFrames), std::vector<double>(kFrames)};
};

// The plain loop on both channels of a stereo block.
struct PlainVereVuro {
    const CVereVuroTube tube = productTube();
    double st[2] = {0.0, 0.0};
    void operator()(StereoBlock& s)
    {
        for (int c = 0; c < 2; ++c)
            plainSideFilter(tube, st[c], s.x[c].data(), s.x[c].data(), s.out[c].data(), kFrames);
        benchmark::DoNotOptimize(s.out[0].data());
        benchmark::DoNotOptimize(s.out[1].data());
    }
};

void BM_VereVuroSideFilter(benchmark::State& state)
{
    StereoBlock s;
    CVereVuroTube tube[2] = {productTube(), productTube()};
    {
        CVereVuroTube check = productTube();
        double plainState = 0.0;
        std::vector<double> want(kFrames);
        check.processSideFilter(s.x[0].data(), s.x[0].data(), s.out[0].data(), kFrames);
        plainSideFilter(check, plainState, s.x[0].data(), s.x[0].data(), want.data(), kFrames);
        requireSame(s.out[0], want, "VereVuro");
    }
    StereoBlock p;
    PlainVereVuro plain;
    measureInTurn(
        state,
        [&] {
            for (int c = 0; c < 2; ++c)
                tube[c].processSideFilter(s.x[c].data(), s.x[c].data(), s.out[c].data(), kFrames);
            benchmark::DoNotOptimize(s.out[0].data());
            benchmark::DoNotOptimize(s.out[1].data());
        },
        [&] { plain(p); });
}

void BM_VereVuroSideFilterPair(benchmark::State& state)
{
    StereoBlock s;
    CVereVuroTube left = productTube(), right = productTube();
    const double* in[2] = {s.x[0].data(), s.x[1].data()};
    double* out[2] = {s.out[0].data(), s.out[1].data()};
    {
        CVereVuroTube l = productTube(), r = productTube();
        PlainVereVuro check;
        StereoBlock want;
        l.processSideFilterPair(r, in, in, out, kFrames);
        check(want);
        requireSame(s.out[0], want.out[0], "VereVuro pair, left");
        requireSame(s.out[1], want.out[1], "VereVuro pair, right");
    }
    StereoBlock p;
    PlainVereVuro plain;
    measureInTurn(
        state,
        [&] {
            left.processSideFilterPair(right, in, in, out, kFrames);
            benchmark::DoNotOptimize(s.out[0].data());
            benchmark::DoNotOptimize(s.out[1].data());
        },
        [&] { plain(p); });
}

void BM_VereVuroPlain(benchmark::State& state)
{
    StereoBlock s;
    PlainVereVuro plain;
    for (auto _ : state)
        plain(s);
    setFrameCounter(state);
}

// ---------------------------------------------------------------- SatFN

CSatFNSettings productSatFN()
{
    auto db = [](double v) { return std::pow(10.0, v / 20.0); };
    CSatFNSettings p;
    p.drive = db(6.0);
    p.biasGain = db(-5.3245);
    p.biasGain2 = db(-38.25);
    p.makeupGain = db(-0.81);
    p.makeupCorr = -0.055;
    p.curveGain = db(7.5);
    p.curvature = 112201.84375;
    p.shift = 1184.2407227;
    p.constBias = -0.00001;
    p.rmsTime = 0.0346;
    return p;
}

struct SatHalf {
    SatHalf()
    {
        shaper.settings = productSatFN();
        const int32_t n = CSatFNShaper::windowLength(shaper.settings.rmsTime, kRate);
        buffer.assign(size_t(n), 0.0);
        shaper.setup(n, buffer.data());
    }
    CSatFNShaper shaper;
    std::vector<double> buffer;
};

struct SatBlock : StereoBlock {
    std::vector<double> rms[2] = {std::vector<double>(kFrames), std::vector<double>(kFrames)};
};

// The plain input half on both channels of a stereo block.
struct PlainInputPair {
    SatHalf half[2];
    PlainInput plain[2] = {PlainInput(half[0].shaper), PlainInput(half[1].shaper)};
    void operator()(SatBlock& s)
    {
        for (int c = 0; c < 2; ++c)
            plain[c].run(s.x[c].data(), s.out[c].data(), s.rms[c].data(), kFrames);
        benchmark::DoNotOptimize(s.out[0].data());
        benchmark::DoNotOptimize(s.out[1].data());
    }
};

void BM_SatFNInput(benchmark::State& state)
{
    SatBlock s;
    SatHalf half[2];
    {
        SatHalf check;
        PlainInput plain(check.shaper);
        std::vector<double> want(kFrames), wantRms(kFrames);
        for (int b = 0; b < 20; ++b) { // past the window's filling
            check.shaper.processInput(s.x[0].data(), s.out[0].data(), s.rms[0].data(), kFrames);
            plain.run(s.x[0].data(), want.data(), wantRms.data(), kFrames);
            requireSame(s.out[0], want, "SatFN input half");
            requireSame(s.rms[0], wantRms, "SatFN input half RMS");
        }
    }
    SatBlock p;
    PlainInputPair plain;
    measureInTurn(
        state,
        [&] {
            for (int c = 0; c < 2; ++c)
                half[c].shaper.processInput(s.x[c].data(), s.out[c].data(), s.rms[c].data(), kFrames);
            benchmark::DoNotOptimize(s.out[0].data());
            benchmark::DoNotOptimize(s.out[1].data());
        },
        [&] { plain(p); });
}

// Both channels' input halves in one pass (what the graph runs for a group).
void BM_SatFNInputPair(benchmark::State& state)
{
    SatBlock s;
    SatHalf half[2];
    const double* const in[2] = {s.x[0].data(), s.x[1].data()};
    double* const out[2] = {s.out[0].data(), s.out[1].data()};
    double* const rms[2] = {s.rms[0].data(), s.rms[1].data()};
    {
        SatHalf check[2];
        PlainInputPair plain;
        SatBlock want;
        for (int b = 0; b < 20; ++b) { // past the window's filling
            check[0].shaper.processInputPair(check[1].shaper, in, out, rms, kFrames);
            plain(want);
            for (int c = 0; c < 2; ++c) {
                requireSame(s.out[c], want.out[c], "SatFN input half pair");
                requireSame(s.rms[c], want.rms[c], "SatFN input half pair RMS");
            }
        }
    }
    SatBlock p;
    PlainInputPair plain;
    measureInTurn(
        state,
        [&] {
            half[0].shaper.processInputPair(half[1].shaper, in, out, rms, kFrames);
            benchmark::DoNotOptimize(s.out[0].data());
            benchmark::DoNotOptimize(s.out[1].data());
        },
        [&] { plain(p); });
}

void BM_SatFNInputPlain(benchmark::State& state)
{
    SatBlock s;
    PlainInputPair plain;
    for (auto _ : state)
        plain(s);
    setFrameCounter(state);
}

// The output half on the input half's own output and RMS track.
SatBlock outputHalfInput(SatHalf half[2])
{
    SatBlock s;
    for (int c = 0; c < 2; ++c) {
        std::vector<double> mid(kFrames);
        for (int b = 0; b < 10; ++b)
            half[c].shaper.processInput(s.x[c].data(), mid.data(), s.rms[c].data(), kFrames);
        s.x[c] = mid;
    }
    return s;
}

// The plain output half on both channels of a stereo block.
struct PlainOutputPair {
    SatHalf in[2], out[2];
    SatBlock s = outputHalfInput(in);
    void operator()()
    {
        for (int c = 0; c < 2; ++c)
            plainOutput(out[c].shaper, s.x[c].data(), s.rms[c].data(), s.out[c].data(), kFrames);
        benchmark::DoNotOptimize(s.out[0].data());
        benchmark::DoNotOptimize(s.out[1].data());
    }
};

void BM_SatFNOutput(benchmark::State& state)
{
    SatHalf in[2], out[2];
    SatBlock s = outputHalfInput(in);
    {
        std::vector<double> want(kFrames);
        out[0].shaper.processOutput(s.x[0].data(), s.rms[0].data(), s.out[0].data(), kFrames);
        plainOutput(out[0].shaper, s.x[0].data(), s.rms[0].data(), want.data(), kFrames);
        requireSame(s.out[0], want, "SatFN output half");
    }
    PlainOutputPair plain;
    measureInTurn(
        state,
        [&] {
            for (int c = 0; c < 2; ++c)
                out[c].shaper.processOutput(s.x[c].data(), s.rms[c].data(), s.out[c].data(), kFrames);
            benchmark::DoNotOptimize(s.out[0].data());
            benchmark::DoNotOptimize(s.out[1].data());
        },
        [&] { plain(); });
}

void BM_SatFNOutputPlain(benchmark::State& state)
{
    PlainOutputPair plain;
    for (auto _ : state)
        plain();
    setFrameCounter(state);
}

// ---------------------------------------------------------------- IIR module

constexpr int32_t kStages = 3;

// A peaking section (+6 dB, Q 1) at `freq`.
BiquadSection peakingSection(double freq)
{
    const double a = std::pow(10.0, 6.0 / 40.0);
    const double w = 2.0 * std::numbers::pi * freq / kRate;
    const double alpha = std::sin(w) / 2.0;
    const double a0 = 1.0 + alpha / a;
    return {(1.0 + alpha * a) / a0, -2.0 * std::cos(w) / a0, (1.0 - alpha * a) / a0, -2.0 * std::cos(w) / a0,
            (1.0 - alpha / a) / a0};
}

const BiquadSection kSections[kStages] = {peakingSection(126.0), peakingSection(700.0), peakingSection(4900.0)};

struct CBenchIIR : CModFilterIIRModule {
    using CModFilterIIRModule::applyStage;
    using CModFilterIIRModule::processPair;
};

// One IIR module per channel, wired as its terminal would wire it, running
// the three sections from silence.
struct IIRChannel {
    CAudioBufferPool& pool;
    CAudioProcessChannel record;
    CAudioProcessChannel* reference = &record;
    CBenchIIR module;

    IIRChannel(CAudioBufferPool& p, const std::vector<double>& input) : pool(p)
    {
        auto* block = static_cast<double*>(pool.alloc(kFrames * int32_t(sizeof(double))));
        std::memcpy(block, input.data(), size_t(kFrames) * sizeof(double));
        record.block = block;
        CBenchIIR& m = module;
        wireOneChannel(m, pool, &reference, kRate, kFrames);
        for (int32_t k = 0; k < kStages; ++k) {
            CAudioFilterStage stage;
            stage.opSet = &biquadOpSet(CDCDAWBiquadForm::kGeneral);
            for (int32_t j = 0; j < 3; ++j)
                stage.numerator.add(kSections[k][size_t(j)]);
            stage.denominator.add(kSections[k][3]);
            stage.denominator.add(kSections[k][4]);
            m.applyStage(stage, k);
        }
    }
    ~IIRChannel() { CAudioBufferPool::release(record.block); }
    // One block; the output is copied out when asked.
    void round(double* copy = nullptr)
    {
        module.process();
        takeOutput(copy);
    }
    // One block of this channel and `other` together, as a terminal pairs
    // them (the partner's own process then only takes its mark down).
    void roundPair(IIRChannel& other, double* copy = nullptr, double* otherCopy = nullptr)
    {
        module.processPair(other.module, record.block);
        other.module.process();
        takeOutput(copy);
        other.takeOutput(otherCopy);
    }
    void takeOutput(double* copy)
    {
        double* out = module.outputs[0].block;
        if (copy != nullptr)
            std::memcpy(copy, out, size_t(kFrames) * sizeof(double));
        benchmark::DoNotOptimize(out[kFrames - 1]);
        CAudioBufferPool::releaseAndClear(module.outputs[0].block);
    }
};

void BM_IIRModuleChain(benchmark::State& state)
{
    const CDenormalGuard denormals;
    StereoBlock s;
    CAudioBufferPool pool;
    {
        IIRChannel check(pool, s.x[0]);
        PlainChain<kStages> plain(kSections, kFrames);
        std::vector<double> got(kFrames), want(kFrames);
        for (int b = 0; b < 8; ++b) {
            check.round(got.data());
            plain.run(s.x[0].data(), want.data(), kFrames);
            requireSame(got, want, "IIR module");
        }
    }
    IIRChannel left(pool, s.x[0]), right(pool, s.x[1]);
    PlainChain<kStages> plain[2] = {PlainChain<kStages>(kSections, kFrames), PlainChain<kStages>(kSections, kFrames)};
    const auto module = [&] {
        left.round();
        right.round();
    };
    const auto reference = [&] {
        for (int c = 0; c < 2; ++c) {
            plain[c].run(s.x[c].data(), s.out[c].data(), kFrames);
            benchmark::DoNotOptimize(s.out[c][kFrames - 1]);
        }
        benchmark::ClobberMemory();
    };
    measureInTurn(state, module, reference);
}

// The two channels' modules paired, as the graph runs a group.
void BM_IIRModuleChainPair(benchmark::State& state)
{
    const CDenormalGuard denormals;
    StereoBlock s;
    CAudioBufferPool pool;
    {
        IIRChannel l(pool, s.x[0]), r(pool, s.x[1]);
        PlainChain<kStages> plain[2] = {PlainChain<kStages>(kSections, kFrames),
                                        PlainChain<kStages>(kSections, kFrames)};
        std::vector<double> got[2] = {std::vector<double>(kFrames), std::vector<double>(kFrames)};
        std::vector<double> want(kFrames);
        for (int b = 0; b < 8; ++b) {
            l.roundPair(r, got[0].data(), got[1].data());
            for (int c = 0; c < 2; ++c) {
                plain[c].run(s.x[c].data(), want.data(), kFrames);
                requireSame(got[c], want, "IIR module pair");
            }
        }
    }
    IIRChannel left(pool, s.x[0]), right(pool, s.x[1]);
    PlainChain<kStages> plain[2] = {PlainChain<kStages>(kSections, kFrames), PlainChain<kStages>(kSections, kFrames)};
    const auto reference = [&] {
        for (int c = 0; c < 2; ++c) {
            plain[c].run(s.x[c].data(), s.out[c].data(), kFrames);
            benchmark::DoNotOptimize(s.out[c][kFrames - 1]);
        }
        benchmark::ClobberMemory();
    };
    measureInTurn(state, [&] { left.roundPair(right); }, reference);
}

void BM_IIRModuleChainPlain(benchmark::State& state)
{
    const CDenormalGuard denormals;
    StereoBlock s;
    PlainChain<kStages> plain[2] = {PlainChain<kStages>(kSections, kFrames), PlainChain<kStages>(kSections, kFrames)};
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            plain[c].run(s.x[c].data(), s.out[c].data(), kFrames);
        benchmark::DoNotOptimize(s.out[0].data());
        benchmark::DoNotOptimize(s.out[1].data());
    }
    setFrameCounter(state);
}

} // namespace

BENCHMARK(BM_VereVuroSideFilter);
BENCHMARK(BM_VereVuroSideFilterPair);
BENCHMARK(BM_VereVuroPlain);
BENCHMARK(BM_SatFNInput);
BENCHMARK(BM_SatFNInputPair);
BENCHMARK(BM_SatFNInputPlain);
BENCHMARK(BM_SatFNOutput);
BENCHMARK(BM_SatFNOutputPlain);
BENCHMARK(BM_IIRModuleChain);
BENCHMARK(BM_IIRModuleChainPair);
BENCHMARK(BM_IIRModuleChainPlain);
