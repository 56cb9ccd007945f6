// The band chain's coloration routines beside plain scalar loops written from
// the same formulas, on stereo blocks of 256 frames at 48 kHz: the VereVuro
// side filter (type 1), the SatFN input half and the SatFN output half. Each
// routine's output is first checked bit for bit against its plain loop. The
// counter "ns/frame" is the time per stereo frame; compare each routine's row
// with its "Plain" row (targets: VereVuro and the output half at most 0.6x,
// the input half is a serial recursion and is reported as it is).

#include "Audio/Modules/CSatFNShaper.h"
#include "Audio/Modules/CVereVuroTube.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zel;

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

struct PlainKnee {
    double s, h, t, q, e;
    double c(double u) const
    {
        if (!(u > h))
            return u;
        if (u >= e)
            return s * u;
        return t + u + std::sqrt(q - (u - h) * (u - h));
    }
};

void plainSideFilter(const CVereVuroTube& tube, double& state, const double* x, const double* v, double* out,
                     int32_t n)
{
    const CVereVuroKnee& ka = tube.kneeA();
    const CVereVuroKnee& kb = tube.kneeB();
    const PlainKnee a{ka.s, ka.h, ka.t, ka.q, ka.e};
    const PlainKnee b{kb.s, kb.h, kb.t, kb.q, kb.e};
    const CVereVuroSettings& p = tube.settings;
    const double k = std::fabs(tube.k());
    const double o = tube.offset();
    for (int32_t i = 0; i < n; ++i) {
        const double u = p.gainI * x[i] + p.biasI;
        const double ca = a.c(u);
        const double cb = b.c(u);
        state = (v[i] - state) * k + state;
        const double w = (state - v[i]) * p.gainV + p.biasV;
        out[i] = (ca - o + w * (cb - ca)) * p.makeupGain;
    }
}

struct StereoBlock {
    std::vector<double> x[2] = {noise(kFrames, 1, 3.0), noise(kFrames, 2, 3.0)};
    std::vector<double> out[2] = {std::vector<double>(kFrames), std::vector<double>(kFrames)};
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
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            tube[c].processSideFilter(s.x[c].data(), s.x[c].data(), s.out[c].data(), kFrames);
        benchmark::DoNotOptimize(s.out[0].data());
        benchmark::DoNotOptimize(s.out[1].data());
    }
    setFrameCounter(state);
}

void BM_VereVuroSideFilterPair(benchmark::State& state)
{
    StereoBlock s;
    CVereVuroTube left = productTube(), right = productTube();
    const double* in[2] = {s.x[0].data(), s.x[1].data()};
    double* out[2] = {s.out[0].data(), s.out[1].data()};
    for (auto _ : state) {
        left.processSideFilterPair(right, in, in, out, kFrames);
        benchmark::DoNotOptimize(s.out[0].data());
        benchmark::DoNotOptimize(s.out[1].data());
    }
    setFrameCounter(state);
}

void BM_VereVuroPlain(benchmark::State& state)
{
    StereoBlock s;
    const CVereVuroTube tube = productTube();
    double st[2] = {0.0, 0.0};
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            plainSideFilter(tube, st[c], s.x[c].data(), s.x[c].data(), s.out[c].data(), kFrames);
        benchmark::DoNotOptimize(s.out[0].data());
        benchmark::DoNotOptimize(s.out[1].data());
    }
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

double plainBend(const CSatFNSettings& p, double u, double r)
{
    if (!(u > 0.0))
        return u;
    const double a = p.curvature / (1.0 + p.curveGain * r);
    const double g = a * (-1.0 / (p.shift * p.shift));
    const double t = u - p.shift;
    const double y = (g + 1.0) * u + (t * t * g + a);
    if (t > 0.0)
        return y;
    return (t * (1.0 / p.shift)) * (t * (1.0 / p.shift)) * (u - y) + y;
}

struct PlainInput {
    explicit PlainInput(const CSatFNShaper& s) : shaper(s), window(size_t(s.window()), 0.0) {}
    void run(const double* x, double* out, double* rms, int32_t n)
    {
        const CSatFNSettings& p = shaper.settings;
        const double bc = p.drive * p.constBias;
        const double invN = 1.0 / double(window.size());
        for (int32_t i = 0; i < n; ++i) {
            const double held = sum > 0.0 ? sum : 0.0;
            double r;
            if (filled) {
                r = std::sqrt(held * invN + 0.00001);
                sum = sum - window[pos];
            } else {
                r = std::sqrt(held / double(pos + 1) + 0.00001);
            }
            rms[i] = r;
            const double u = plainBend(p, (r * p.biasGain + x[i] * p.drive) + bc + (p.biasGain2 * r) * (p.biasGain2 * r), r);
            window[pos] = u * u;
            sum += u * u;
            if (++pos == window.size()) {
                pos = 0;
                filled = true;
            }
            out[i] = (shaper.offsetIn() + u) * shaper.kOut();
        }
    }
    const CSatFNShaper& shaper;
    std::vector<double> window;
    double sum = 0.0;
    size_t pos = 0;
    bool filled = false;
};

void plainOutput(const CSatFNShaper& s, const double* x, const double* rms, double* out, int32_t n)
{
    const CSatFNSettings& p = s.settings;
    const double bc = p.drive * p.constBias;
    for (int32_t i = 0; i < n; ++i) {
        const double u = plainBend(p, s.kIn() * x[i] + (p.biasGain * rms[i] + bc) + s.offsetIn(), rms[i]);
        out[i] = (u + s.offsetOut()) * s.kOut();
    }
}

struct SatBlock : StereoBlock {
    std::vector<double> rms[2] = {std::vector<double>(kFrames), std::vector<double>(kFrames)};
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
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            half[c].shaper.processInput(s.x[c].data(), s.out[c].data(), s.rms[c].data(), kFrames);
        benchmark::DoNotOptimize(s.out[0].data());
        benchmark::DoNotOptimize(s.out[1].data());
    }
    setFrameCounter(state);
}

void BM_SatFNInputPlain(benchmark::State& state)
{
    SatBlock s;
    SatHalf half[2];
    PlainInput plain[2] = {PlainInput(half[0].shaper), PlainInput(half[1].shaper)};
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            plain[c].run(s.x[c].data(), s.out[c].data(), s.rms[c].data(), kFrames);
        benchmark::DoNotOptimize(s.out[0].data());
        benchmark::DoNotOptimize(s.out[1].data());
    }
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
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            out[c].shaper.processOutput(s.x[c].data(), s.rms[c].data(), s.out[c].data(), kFrames);
        benchmark::DoNotOptimize(s.out[0].data());
        benchmark::DoNotOptimize(s.out[1].data());
    }
    setFrameCounter(state);
}

void BM_SatFNOutputPlain(benchmark::State& state)
{
    SatHalf in[2], out[2];
    SatBlock s = outputHalfInput(in);
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            plainOutput(out[c].shaper, s.x[c].data(), s.rms[c].data(), s.out[c].data(), kFrames);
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
BENCHMARK(BM_SatFNInputPlain);
BENCHMARK(BM_SatFNOutput);
BENCHMARK(BM_SatFNOutputPlain);
