// The meter against a plain loop of the same per-sample arithmetic (a square,
// the two one-pole updates of integrator and release follower, two maxima),
// measured in the same run on stereo blocks of 512 frames at 48 kHz: the
// plain level meter of the product's output meter (2 ms, 750 ms, 1 s peak
// hold), one meter core per channel with its periods, slots, peak hold and
// one pooled record per period (made and released; no collector). Both must
// end with the same follower, bit for bit; the counters give ns per stereo
// frame of both and their ratio (target: at most 1.5).

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Modules/CMeterCore.h"
#include "Core/CString.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

using namespace zel;

namespace {

constexpr int32_t kFrames = 512;
constexpr int32_t kBatch = 16; // blocks per timed batch
constexpr double kRate = 48000.0;
constexpr double kVizRate = 30.0;

using Clock = std::chrono::steady_clock;

std::vector<double> noise(size_t n, uint32_t seed)
{
    std::vector<double> s(n);
    for (double& v : s) {
        seed = seed * 1664525u + 1013904223u;
        v = double(seed >> 8) / double(1 << 24) - 0.5;
    }
    return s;
}

CMeterSettings outputMeter()
{
    CMeterSettings settings;
    settings.integrationTime = 0.002;
    settings.releaseTime = 0.75;
    settings.peakTime = 1.0;
    return settings;
}

// One channel of the plain loop: the meter's states without its slots.
struct PlainChannel {
    double a = 0.0;
    double r = 0.0;
    double extreme = 0.0;
};

// Called once per block like the meter, not inlined into the timing loop.
__attribute__((noinline)) void plainBlock(PlainChannel (&channels)[2], const double* const (&in)[2], double k1,
                                          double k2)
{
    for (int32_t c = 0; c < 2; ++c) {
        PlainChannel ch = channels[c];
        const double* x = in[c];
        for (int32_t i = 0; i < kFrames; ++i) {
            const double p = x[i] * x[i];
            ch.extreme = std::max(ch.extreme, p);
            ch.a = (p - ch.a) * k1 + ch.a;
            ch.r = ch.a > ch.r ? ch.a : (ch.a - ch.r) * k2 + ch.r;
            ch.extreme = std::max(ch.extreme, ch.r);
        }
        channels[c] = ch;
    }
}

void BM_PlainLevelMeterStereo(benchmark::State& state)
{
    CAudioBufferPool pool;
    CMeterCore meters[2] = {CMeterCore(pool), CMeterCore(pool)};
    for (CMeterCore& m : meters) {
        m.init(CString(), kVizRate, nullptr, {});
        m.reset(kRate, 0.0, outputMeter());
    }
    const double k1 = meters[0].stats().k1();
    const double k2 = meters[0].stats().k2();
    PlainChannel plain[2];
    const std::vector<double> input[2] = {noise(size_t(kFrames * kBatch), 1), noise(size_t(kFrames * kBatch), 2)};

    auto meterBatch = [&] {
        for (int32_t b = 0; b < kBatch; ++b)
            for (int32_t c = 0; c < 2; ++c)
                meters[c].process(&input[c][size_t(b * kFrames)], nullptr, kFrames, kVizRate);
    };
    auto plainBatch = [&] {
        for (int32_t b = 0; b < kBatch; ++b) {
            const double* const in[2] = {&input[0][size_t(b * kFrames)], &input[1][size_t(b * kFrames)]};
            plainBlock(plain, in, k1, k2);
        }
        benchmark::DoNotOptimize(plain);
    };
    auto timed = [](auto& run) {
        const auto t0 = Clock::now();
        run();
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };

    // Same work, same result: the level is the square root of the follower.
    meterBatch();
    plainBatch();
    for (int32_t c = 0; c < 2; ++c)
        if (meters[c].stats().reading().level != std::sqrt(plain[c].r)) {
            state.SkipWithError("the meter's follower differs from the plain loop's");
            return;
        }

    double meterSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        meterSeconds += timed(meterBatch);
        plainSeconds += timed(plainBatch);
    }
    const double frames = double(state.iterations()) * double(kFrames * kBatch);
    state.counters["meter_ns"] = 1e9 * meterSeconds / frames;
    state.counters["plain_ns"] = 1e9 * plainSeconds / frames;
    state.counters["ratio"] = meterSeconds / plainSeconds;
    state.SetItemsProcessed(int64_t(frames));
}
BENCHMARK(BM_PlainLevelMeterStereo);

} // namespace
