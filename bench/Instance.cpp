// The product instance as a host drives it: CAudioWrapper::processBlock on
// stereo blocks of 512 frames at 48 kHz, with 64-bit and 32-bit host buffers,
// at 1X and at 8X oversampling, the instance's settings otherwise as `start`
// leaves them. Each row prints, in TSC cycles per stereo frame, the whole
// call and the graph alone (the main process's runs inside the same calls,
// timed from the wrapper's runGraph step), and the wrapper's share over the
// graph against the goal of at most 5 %.
//
// Beside it the plain scalar reference of the same stages (ProcessChainPlain.h,
// read from the instance's running graph by ProcessChainReader.h), with the
// host's sample conversions for 32-bit buffers: its cycles per stereo frame
// and its time over the call's, both timed in turn in spans of 40 ms (best
// of five, BestSpan.h; nanoseconds in TSC cycles), against the goal of at
// least 2. Before the timing the instance runs on silence (its graph's input
// zeroed, so that the denormal guard noise stays out of the saturator's
// window) until settled, its filters are reset, and the reference is read;
// then both run the test signal, the reference on the graph's own input,
// and must give the instance's output bit for bit (64-bit buffers: the same
// doubles; 32-bit: the doubles rounded to float), or the program stops.
//
// Start-up: the first lines give the module's start-up (CApplication::
// staticInit with the product's definition, which loads the shared tree) and
// the first instance's init and start; the row "init" times init and start
// of further instances. Goal: start-up and first init under 50 ms.

#include "Audio/Env/CDenormalGuard.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessPorts.h"
#include "Audio/Wrapper/CAudioWrapper.h"
#include "BestSpan.h"
#include "Core/CApplication.h"
#include "Core/CError.h"
#include "ProcessChainReader.h"
#include "ZdrProduct.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <x86intrin.h>

using namespace zel;
using namespace zel::bench;

namespace {

constexpr int32_t kFrames = 512;
constexpr double kRate = 48000.0;
constexpr double kOverheadGoal = 0.05;
constexpr double kReferenceGoal = 2.0;
constexpr int32_t kSettleBlocks = 40; // past the saturator's window at 8X (13286 samples)
constexpr int32_t kCheckBlocks = 200;

// What the graph's input holds when it runs.
enum class EGraphInput {
    kConverted, // the host's samples as the wrapper converted them
    kSilenced,  // zeros (the settling)
    kCaptured,  // converted, and copied for the reference's check
};

// A host binding that ignores what it is told; it times the graph's runs.
class CBenchHost : public CAudioWrapper {
public:
    void setHostParam(uint32_t, double) override {}
    void onProgramChanged() override {}
    void beginHostEdit(uint32_t) override {}
    void endHostEdit(uint32_t) override {}

    uint64_t graphCycles = 0;
    EGraphInput graphInput = EGraphInput::kConverted;
    double captured[2][kFrames] = {};

protected:
    void runGraph() override
    {
        if (graphInput != EGraphInput::kConverted)
            takeInput();
        const uint64_t start = __rdtsc();
        CAudioWrapper::runGraph();
        graphCycles += __rdtsc() - start;
    }

private:
    // One chunk per block: the blocks are never longer than a chunk.
    void takeInput()
    {
        const CAudioProcessConnection* input = inputConnection();
        const int32_t n = std::min(input->blockLength, kFrames);
        for (int32_t c = 0; c < 2; ++c) {
            CAudioProcessChannel* slot = input->descriptorOf(c);
            if (slot == nullptr || slot->block == nullptr)
                continue;
            if (graphInput == EGraphInput::kSilenced)
                std::fill(slot->block, slot->block + n, 0.0);
            else
                std::copy(slot->block, slot->block + n, captured[c]);
        }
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

// TSC ticks per second, over 100 ms of the steady clock.
double tscHz()
{
    static const double hz = [] {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        const uint64_t ticks = __rdtsc();
        while (Clock::now() - start < std::chrono::milliseconds(100)) {}
        const uint64_t spent = __rdtsc() - ticks;
        return double(spent) / std::chrono::duration<double>(Clock::now() - start).count();
    }();
    return hz;
}

// A stereo instance processing at 48 kHz with the oversampling setting
// (1: 1X to 4: 8X) and host buffers of the sample size, and the plain
// reference of its graph.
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
        settle();
        ChainReader(plain, EStageForm::kPlain, kSettleBlocks).visit(w->getMainProcess());
        checkBitIdentical();
    }
    void block() { w->processBlock(inputs, outputs, kFrames); }

    // The reference's block from the host buffers to the host buffers, with
    // the wrapper's conversions for 32-bit samples.
    void referenceBlock()
    {
        for (int32_t c = 0; c < 2; ++c) {
            if (is64) {
                plain[c].process(in64[c].data(), out64[c].data(), kFrames);
                continue;
            }
            for (int32_t i = 0; i < kFrames; ++i)
                wide[i] = double(in32[c][size_t(i)]);
            plain[c].process(wide, result, kFrames);
            for (int32_t i = 0; i < kFrames; ++i)
                out32[c][size_t(i)] = float(result[i]);
        }
    }

    // Silence until every part of the graph exists and every change has
    // faded in, then a reset: the filters start from zero like the
    // reference's. The saturator's window keeps its silence state, which the
    // reference's input half takes over.
    void settle()
    {
        w->graphInput = EGraphInput::kSilenced;
        for (int32_t b = 0; b < kSettleBlocks; ++b)
            block();
        w->getMainProcess()->reset();
        w->graphInput = EGraphInput::kConverted;
    }
    void checkBitIdentical()
    {
        CDenormalGuard guard; // as inside processBlock
        w->graphInput = EGraphInput::kCaptured;
        for (int32_t b = 0; b < kCheckBlocks; ++b) {
            block();
            for (int32_t c = 0; c < 2; ++c) {
                plain[c].process(w->captured[c], result, kFrames);
                for (int32_t i = 0; i < kFrames; ++i)
                    compare(b, c, i, result[i]);
            }
        }
        w->graphInput = EGraphInput::kConverted;
    }
    void compare(int32_t b, int32_t c, int32_t i, double reference) const
    {
        const double got = is64 ? out64[c][size_t(i)] : double(out32[c][size_t(i)]);
        const double expected = is64 ? reference : double(float(reference));
        if (std::memcmp(&got, &expected, sizeof got) != 0)
            fail("block " + std::to_string(b) + " channel " + std::to_string(c) + " frame " + std::to_string(i) +
                 ": instance " + std::to_string(got) + ", plain reference " + std::to_string(expected));
    }

    bool is64;
    std::unique_ptr<CBenchHost> w;
    PlainChannel plain[2];
    std::vector<double> in64[2], out64[2];
    std::vector<float> in32[2], out32[2];
    double wide[kFrames] = {};
    double result[kFrames] = {};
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
    CBestPair inTurn;
    {
        CDenormalGuard guard; // the reference runs as the graph does
        inTurn = bestInTurn([&] { r.block(); }, [&] { r.referenceBlock(); }, kFrames);
    }
    const double reference = inTurn.referenceNs * 1e-9 * tscHz();
    const double referenceRatio = inTurn.referenceNs / inTurn.runNs;
    state.counters["cycles/frame"] = call;
    state.counters["graph cycles/frame"] = graph;
    state.counters["wrapper share"] = (call - graph) / graph;
    state.counters["goal met"] = (call - graph) / graph <= kOverheadGoal ? 1 : 0;
    state.counters["reference cycles/frame"] = reference;
    state.counters["reference/call"] = referenceRatio;
    state.counters["2x goal met"] = referenceRatio >= kReferenceGoal ? 1 : 0;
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
