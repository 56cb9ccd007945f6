// The VST3 effect's process call as a host makes it, with host automation on
// all six host-exposed parameters: a queue of 1, 4 or 16 evenly spaced
// points on each in every block (the band and output gains ramp; "Bypass"
// and "Oversmp" move within one state, so no crossfade or oversampling change
// runs). Three instances of the product side by side, stereo 32-bit blocks
// of 512 frames at 48 kHz, timed block for block in turn:
// - "binding": the effect's `process` with the automation;
// - "wrapper": the same events queued straight into a bare CAudioWrapper and
//   its `processBlock` (the run without the binding);
// - "still": the effect's `process` without automation.
// Printed in TSC cycles per stereo frame: the binding's cost over the bare
// wrapper's run of the same automation, against the goal of at most 5 %, and
// for comparison what the automation itself costs the graph (filter updates
// and their crossfades) over the still run.

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/Wrapper/CAudioWrapper.h"
#include "Core/CApplication.h"
#include "Core/CError.h"
#include "Vst3Host.h"
#include "ZdrProduct.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <x86intrin.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int32 kFrames = 512;
constexpr double kRate = 48000.0;
constexpr double kOverheadGoal = 0.05;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_VST3Process: %s\n", what);
    std::exit(1);
}

struct CEffect {
    zel::vst3host::CHostApplication host;
    zel::CAudioWrapperVST3* effect = new zel::CAudioWrapperVST3;
    zel::vst3host::CBlock block{2, kFrames, false};

    CEffect()
    {
        if (effect->initialize(&host) != kResultOk)
            fail("initialize failed");
        ProcessSetup setup{kRealtime, kSample32, kFrames, kRate};
        if (effect->setupProcessing(setup) != kResultOk || effect->setProcessing(true) != kResultOk)
            fail("set-up failed");
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < kFrames; ++i)
                block.setIn(c, i, 0.25 * std::sin(2 * M_PI * (110.0 + 7.0 * c) * i / kRate) +
                                      0.08 * std::sin(2 * M_PI * 3100.0 * i / kRate));
    }
    ~CEffect()
    {
        effect->setProcessing(false);
        effect->terminate();
        effect->release();
    }
    uint64_t run(IParameterChanges* changes)
    {
        block.data().inputParameterChanges = changes;
        const uint64_t start = __rdtsc();
        effect->process(block.data());
        return __rdtsc() - start;
    }
};

// The wrapper without a binding: the host is told nothing.
class CBareWrapper : public zel::CAudioWrapper {
public:
    void setHostParam(uint32_t, double) override {}
    void onProgramChanged() override {}
    void beginHostEdit(uint32_t) override {}
    void endHostEdit(uint32_t) override {}
};

struct CBare {
    CBareWrapper wrapper;
    zel::vst3host::CBlock block{2, kFrames, false};
    std::vector<const void*> inputs;
    std::vector<void*> outputs;

    CBare()
    {
        if (zel::CError* e = wrapper.init())
            fail(e->message().toStdString().c_str());
        wrapper.start();
        wrapper.setSampleRate(kRate);
        wrapper.setChannelCounts({2, 0, 2});
        wrapper.setBusFormats({});
        wrapper.resume();
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < kFrames; ++i)
                block.setIn(c, i, 0.25 * std::sin(2 * M_PI * (110.0 + 7.0 * c) * i / kRate) +
                                      0.08 * std::sin(2 * M_PI * 3100.0 * i / kRate));
        AudioBusBuffers& in = block.data().inputs[0];
        AudioBusBuffers& out = block.data().outputs[0];
        inputs.assign(reinterpret_cast<void**>(in.channelBuffers32), reinterpret_cast<void**>(in.channelBuffers32) + 2);
        outputs.assign(reinterpret_cast<void**>(out.channelBuffers32),
                       reinterpret_cast<void**>(out.channelBuffers32) + 2);
    }
    // The events a binding queues for these changes: every point.
    uint64_t run(IParameterChanges* changes)
    {
        const uint64_t start = __rdtsc();
        for (int32 q = 0; q < changes->getParameterCount(); ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            for (int32 k = 0; k < queue->getPointCount(); ++k) {
                int32 offset = 0;
                ParamValue value = 0.0;
                queue->getPoint(k, offset, value);
                wrapper.queueEvent({uint32_t(offset), zel::CAudioWrapper::kEventParamChange, queue->getParameterId(),
                                    value});
            }
        }
        wrapper.processBlock(inputs.data(), outputs.data(), kFrames);
        return __rdtsc() - start;
    }
};

// Block n's automation: every parameter moves a little within its range.
void fillAutomation(zel::vst3host::CParamChanges& changes, int64_t n, int32 points)
{
    struct CRange {
        double centre;
        double depth;
    };
    const CRange ranges[6] = {{0.15, 0.05}, {0.25, 0.03}, {0.5, 0.2}, {0.5, 0.2}, {0.5, 0.2}, {0.5, 0.2}};
    changes.clear();
    for (ParamID id = 0; id < 6; ++id) {
        int32 index = 0;
        IParamValueQueue* queue = changes.addParameterData(id, index);
        for (int32 k = 0; k < points; ++k) {
            const double phase = double(n * points + k) * 0.01 + id;
            queue->addPoint(k * kFrames / points, ranges[id].centre + ranges[id].depth * std::sin(phase), index);
        }
    }
}

void BM_ProcessWithAutomation(benchmark::State& state)
{
    const int32 points = int32(state.range(0));
    CEffect still, automated;
    CBare bare;
    zel::vst3host::CParamChanges changes;
    for (int64_t b = 0; b < 50; ++b) { // settles
        fillAutomation(changes, b, points);
        still.run(nullptr);
        automated.run(&changes);
        bare.run(&changes);
    }
    uint64_t stillCycles = 0, bindingCycles = 0, wrapperCycles = 0;
    int64_t blocks = 0;
    for (auto _ : state) {
        fillAutomation(changes, blocks, points);
        stillCycles += still.run(nullptr);
        bindingCycles += automated.run(&changes);
        wrapperCycles += bare.run(&changes);
        ++blocks;
    }
    const double frames = double(blocks) * kFrames;
    const double stillPerFrame = double(stillCycles) / frames;
    const double bindingPerFrame = double(bindingCycles) / frames;
    const double wrapperPerFrame = double(wrapperCycles) / frames;
    const double bindingShare = (bindingPerFrame - wrapperPerFrame) / wrapperPerFrame;
    const double automationCost = (bindingPerFrame - stillPerFrame) / stillPerFrame;
    state.counters["binding cycles/frame"] = bindingPerFrame;
    state.counters["wrapper cycles/frame"] = wrapperPerFrame;
    state.counters["still cycles/frame"] = stillPerFrame;
    state.counters["binding share"] = bindingShare;
    state.counters["goal met"] = bindingShare <= kOverheadGoal ? 1 : 0;
    std::printf("%2d points per parameter and block: binding %.1f, wrapper %.1f cycles per stereo frame, the binding's "
                "share %+.1f %% (goal: at most %.0f %%); still %.1f, the automation costs the graph %+.1f %%\n",
                points, bindingPerFrame, wrapperPerFrame, bindingShare * 100.0, kOverheadGoal * 100.0, stillPerFrame,
                automationCost * 100.0);
}
BENCHMARK(BM_ProcessWithAutomation)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond)->Iterations(4000);

} // namespace

int main(int argc, char** argv)
{
    zel::CApplication::staticInit(zel::productDefinition());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    zel::CApplication::staticExit();
    return 0;
}
