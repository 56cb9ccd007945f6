// The product instance as a host drives it: CAudioWrapper::processBlock on
// stereo blocks of 512 frames at 48 kHz, with 64-bit and 32-bit host buffers,
// at 1X and at 8X oversampling, the instance's settings otherwise as `start`
// leaves them. Each row prints, in TSC cycles per stereo frame, the whole
// call and the graph alone (the main process's runs inside the same calls,
// timed from the wrapper's runGraph step), and the wrapper's share over the
// graph against the goal of at most 5 %.
//
// Start-up: the first lines give the module's start-up (CApplication::
// staticInit with the product's definition, which loads the shared tree) and
// the first instance's init and start; the row "init" times init and start
// of further instances. Goal: start-up and first init under 50 ms.

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CApplication.h"
#include "Core/CError.h"
#include "ZdrProduct.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <x86intrin.h>

using namespace zel;

namespace {

constexpr int32_t kFrames = 512;
constexpr double kRate = 48000.0;
constexpr double kOverheadGoal = 0.05;

// A host binding that ignores what it is told; it times the graph's runs.
class CBenchHost : public CAudioWrapper {
public:
    void setHostParam(uint32_t, double) override {}
    void onProgramChanged() override {}
    void beginHostEdit(uint32_t) override {}
    void endHostEdit(uint32_t) override {}

    uint64_t graphCycles = 0;

protected:
    void runGraph() override
    {
        const uint64_t start = __rdtsc();
        CAudioWrapper::runGraph();
        graphCycles += __rdtsc() - start;
    }
};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_Instance: %s\n", what.c_str());
    std::exit(1);
}

std::unique_ptr<CBenchHost> newInstance()
{
    auto w = std::make_unique<CBenchHost>();
    if (CError* e = w->init())
        fail(e->message().toStdString());
    w->start();
    return w;
}

// A stereo instance processing at 48 kHz with the oversampling setting
// (1: 1X to 4: 8X) and host buffers of the sample size.
struct Running {
    Running(int32_t oversampling, bool is64Bit) : is64(is64Bit)
    {
        w = newInstance();
        w->getParamCollector()
            ->getSharedParam(CString("plugin.modMain.oversampling"))
            ->setValue(0, double(oversampling), nullptr, nullptr);
        w->setSampleRate(kRate);
        w->setChannelCounts({2, 0, 2});
        w->setBusFormats({{is64, false}, {}, {is64, false}});
        w->resume();
        for (int32_t c = 0; c < 2; ++c) {
            in64[c].resize(kFrames);
            out64[c].resize(kFrames);
            in32[c].resize(kFrames);
            out32[c].resize(kFrames);
            for (int32_t i = 0; i < kFrames; ++i) {
                in64[c][size_t(i)] = 0.25 * std::sin(2 * M_PI * (110.0 + 7.0 * c) * i / kRate) +
                                     0.08 * std::sin(2 * M_PI * 3100.0 * i / kRate);
                in32[c][size_t(i)] = float(in64[c][size_t(i)]);
            }
            inputs[c] = is64 ? static_cast<const void*>(in64[c].data()) : in32[c].data();
            outputs[c] = is64 ? static_cast<void*>(out64[c].data()) : out32[c].data();
        }
        for (int b = 0; b < 50; ++b) // settles
            block();
    }
    void block() { w->processBlock(inputs, outputs, kFrames); }

    bool is64;
    std::unique_ptr<CBenchHost> w;
    std::vector<double> in64[2], out64[2];
    std::vector<float> in32[2], out32[2];
    const void* inputs[2] = {};
    void* outputs[2] = {};
};

void BM_ProcessBlock(benchmark::State& state)
{
    Running r(int32_t(state.range(0)), state.range(1) != 0);
    r.w->graphCycles = 0;
    uint64_t total = 0;
    int64_t blocks = 0;
    for (auto _ : state) {
        const uint64_t start = __rdtsc();
        r.block();
        total += __rdtsc() - start;
        ++blocks;
    }
    const double frames = double(blocks) * kFrames;
    const double call = double(total) / frames;
    const double graph = double(r.w->graphCycles) / frames;
    state.counters["cycles/frame"] = call;
    state.counters["graph cycles/frame"] = graph;
    state.counters["wrapper share"] = (call - graph) / graph;
    state.counters["goal met"] = (call - graph) / graph <= kOverheadGoal ? 1 : 0;
    state.SetLabel(std::string(state.range(1) ? "64-bit" : "32-bit") + " host buffers, " +
                   (state.range(0) == 1 ? "1X" : "8X"));
}
BENCHMARK(BM_ProcessBlock)->Args({1, 1})->Args({1, 0})->Args({4, 1})->Args({4, 0})->Unit(benchmark::kMicrosecond);

void BM_Init(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(newInstance());
}
BENCHMARK(BM_Init)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    using Clock = std::chrono::steady_clock;
    const auto loaded = Clock::now();
    CApplication::staticInit(productDefinition());
    const auto started = Clock::now();
    {
        const std::unique_ptr<CBenchHost> first = newInstance();
        const auto ready = Clock::now();
        const double startup = std::chrono::duration<double>(started - loaded).count() * 1e3;
        const double init = std::chrono::duration<double>(ready - started).count() * 1e3;
        std::printf("start-up %.2f ms, first init and start %.2f ms, together %.2f ms (goal: under 50 ms)\n", startup,
                    init, startup + init);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CApplication::staticExit();
    return 0;
}
