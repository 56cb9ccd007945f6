// The oversampling chain on the product's real definitions: which stages the
// resamplers build for each factor and host mode and how they change, the
// latencies the graph reports at 48 kHz in both phase modes with the
// uniformer's padding, and the audio through the chain: the passband of the
// 2X pair, the image the steep upsampling filter leaves, and an impulse
// through the whole main process coming out at the reported latency.

#include "Audio/Env/CDenormalGuard.h"
#include "Audio/Modules/CModLatencyUniformer.h"
#include "Audio/ProcessTestKit.h"
#include "Audio/Processes/CAudioProcess.h"
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/Processes/CModResampler.h"
#include "MainGraph.h"
#include "ProductSharedTree.h"
#include "graph-runner/CGraphRunner.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace zel::test {
namespace {

const std::string kTree = std::string(ZEL_TEST_TREES) + "/Resampling.xml";

class ResamplingChain : public ProductSharedTree {
protected:
    void SetUp() override
    {
        ProductSharedTree::SetUp();
        ASSERT_OK(load());
        ASSERT_OK(CObject::loadXMLData(shared, CString::fromUtf8(kTree), true));
    }
    void TearDown() override
    {
        runner.reset();
        ProductSharedTree::TearDown();
    }

    // The product's "modMain", or the bare pair of resamplers ("resample-pair")
    // built where "modMain" stands.
    void build(double rate, const char* definition = "audio.modMain", int32_t block = 256)
    {
        runner = std::make_unique<CGraphRunner>();
        ASSERT_OK(buildMainGraph(*runner, rate, block, definition));
    }
    void set(const char* name, const char* value)
    {
        ASSERT_OK(runner->setParam(std::string("plugin.modMain.") + name, value));
    }
    // `blocks` blocks of silence, or of `signal`(frame) in both channels;
    // channel 0 of the output.
    std::vector<double> run(int32_t blocks, const std::function<double(int64_t)>& signal = nullptr)
    {
        const int32_t n = runner->getOptions().blockFrames;
        std::vector<double> in(size_t(2 * n)), out(size_t(2 * n)), left;
        CDenormalGuard guard;
        for (int32_t b = 0; b < blocks; ++b) {
            for (int32_t i = 0; i < n; ++i)
                in[size_t(2 * i)] = in[size_t(2 * i + 1)] = signal ? signal(int64_t(b) * n + i) : 0.0;
            runner->processBlock(in.data(), out.data(), n);
            for (int32_t i = 0; i < n; ++i)
                left.push_back(out[size_t(2 * i)]);
        }
        return left;
    }
    const CAudioProcess* main() const { return dynamic_cast<const CAudioProcess*>(runner->getMainProcess()); }
    template<typename T> const T* child(const char* name) const
    {
        const CAudioProcess::CChildRecord* record = main()->findRecord(CString(name));
        return record != nullptr ? dynamic_cast<const T*>(record->process) : nullptr;
    }
    // "<name>:<definition>" of every stage, the sequence's name left out.
    std::vector<std::string> stages(const char* resampler) const
    {
        std::vector<std::string> out;
        const auto* seq = child<CModResampler>(resampler);
        if (seq == nullptr)
            return out;
        const std::string prefix = std::string("plugin.modMain.") + resampler + ".";
        for (int32_t i = 0; i < seq->getStageCount(); ++i) {
            std::string name = seq->stageName(i).toStdString();
            if (name.rfind(prefix, 0) == 0)
                name = name.substr(prefix.size());
            const CAudioProcessBase* stage = seq->stageAt(i);
            const char* kind = dynamic_cast<const CModInterpolator*>(stage) ? "interp"
                               : dynamic_cast<const CModDecimator*>(stage) ? "decim"
                               : stage == nullptr ? "none"
                               : stage->getDefinition() == shared->findObject(CString("audio.modUpsamplerFilterSteep"))
                                   ? "steep-up"
                               : stage->getDefinition() == shared->findObject(CString("audio.modDownsamplerFilterSteep"))
                                   ? "steep-down"
                               : stage->getDefinition() == shared->findObject(CString("audio.modResamplerFilterSoft"))
                                   ? "soft"
                                   : "other";
            out.push_back(name + ":" + kind);
        }
        return out;
    }

    std::unique_ptr<CGraphRunner> runner;
};

using Names = std::vector<std::string>;

// Blocks of 256 frames at 48 kHz past a change of the factor or phase mode:
// the old and new chains crossfade for 15 ms after the new one warmed up.
constexpr int32_t kPastChangeover = 12;

TEST(ResamplingChainTool, PrintsTheChainAndPaddingBeforeTheLatency)
{
    const std::string dir = std::getenv("HOME"); // the run's own temporary home
    const std::pair<const char*, const char*> cases[] = {
        {"1", "chain-latency 0\nuniformer-delay 584\nlatency 584\n"},
        {"2", "chain-latency 527\nuniformer-delay 57\nlatency 584\n"},
        {"4", "chain-latency 575\nuniformer-delay 9\nlatency 584\n"},
    };
    for (const auto& [factor, expected] : cases) {
        const ToolRun run = runTool(dir, ZEL_GRAPH_RUN_TOOL,
                                    std::string("--rate 48000 --set plugin.modMain.lp-oversampling-enable=1 ") +
                                        "--set plugin.modMain.oversampling=" + factor + " impulse:0.05 out.f64");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected) << factor;
    }
    // Minimum phase: the uniformer is bypassed and not reported.
    const ToolRun run = runTool(dir, ZEL_GRAPH_RUN_TOOL, "--rate 48000 --set plugin.modMain.oversampling=4 impulse:0.05 out.f64");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "latency 0\n");
}

// modMain renders at every factor, and a 1 kHz tone comes out at the level
// it has at 1X: the chain changes the rate inside only.
TEST(ResamplingChainTool, RendersModMainAtEveryFactor)
{
    const std::string dir = std::getenv("HOME");
    double levels[4] = {};
    for (int factor = 1; factor <= 4; ++factor) {
        const ToolRun run = runTool(dir, ZEL_GRAPH_RUN_TOOL,
                                    "--rate 48000 --set plugin.modMain.oversampling=" + std::to_string(factor) +
                                        " sine:1000:0.1:0.25 out.f64");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string bytes = readFileText(dir + "/out.f64");
        std::vector<double> out(bytes.size() / sizeof(double));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(double));
        ASSERT_EQ(out.size(), size_t(2 * 12000)) << factor;
        double sum = 0;
        for (size_t i = out.size() / 2; i < out.size(); ++i)
            sum += out[i] * out[i];
        levels[factor - 1] = 10 * std::log10(sum / double(out.size() / 2));
        EXPECT_NEAR(levels[factor - 1], levels[0], 0.05) << factor << "X of 1X";
    }
}

TEST(ResamplerStageCount, FollowsTheModeUnlessTheHostAsksForMore)
{
    struct Case {
        int32_t mode, hostMode, stages;
    } cases[] = {
        {0, 0, 0}, {1, 0, 0}, {2, 0, 2}, {3, 0, 4}, {4, 0, 6}, {1, -2, 4}, {4, 1, 6},
        {0, 2, 4}, {0, -3, 6}, {4, -1, 2}, {1, 3, 0}, {1000, 0, 8}, {-5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CModResampler::stageCount(c.mode, c.hostMode), c.stages) << c.mode << " " << c.hostMode;
}

TEST_F(ResamplingChain, EightTimesBuildsThreePairsInProcessingOrder)
{
    ASSERT_NO_FATAL_FAILURE(build(48000.0));
    set("oversampling", "4");
    run(kPastChangeover);
    EXPECT_EQ(stages("modUpsampler"), (Names{"modInterpInterp0:interp", "modFilter1:steep-up", "modInterpInterp2:interp",
                                             "modFilter3:soft", "modInterpInterp4:interp", "modFilter5:soft"}));
    EXPECT_EQ(stages("modDownsampler"), (Names{"modFilter5:soft", "modInterpDecim4:decim", "modFilter3:soft",
                                               "modInterpDecim2:decim", "modFilter1:steep-down", "modInterpDecim0:decim"}));

    // Lowering keeps the base-rate pair; the counter goes on from where it was.
    set("oversampling", "2");
    run(kPastChangeover);
    EXPECT_EQ(stages("modUpsampler"), (Names{"modInterpInterp0:interp", "modFilter1:steep-up"}));
    EXPECT_EQ(stages("modDownsampler"), (Names{"modFilter1:steep-down", "modInterpDecim0:decim"}));
    set("oversampling", "3");
    run(kPastChangeover);
    EXPECT_EQ(stages("modUpsampler"),
              (Names{"modInterpInterp0:interp", "modFilter1:steep-up", "modInterpInterp6:interp", "modFilter7:soft"}));
}

TEST_F(ResamplingChain, TheHostModeOverridesAndAutoFollowsIt)
{
    ASSERT_NO_FATAL_FAILURE(build(48000.0));
    struct Case {
        const char* mode;
        const char* hostMode;
        size_t stages; // 0: the resamplers leave the graph
    } cases[] = {{"1", "-2", 4}, {"4", "1", 6}, {"0", "0", 0}, {"0", "3", 6}, {"2", "0", 2}};
    for (const Case& c : cases) {
        set("oversampling", c.mode);
        set("host-oversampling-mode", c.hostMode);
        run(kPastChangeover);
        EXPECT_EQ(stages("modUpsampler").size(), c.stages) << c.mode << " " << c.hostMode;
        EXPECT_EQ(stages("modDownsampler").size(), c.stages) << c.mode << " " << c.hostMode;
    }
}

struct LatencyRow {
    const char* factor; // "oversampling" value
    int32_t chain;      // linear phase, before the uniformer
    int32_t padding;    // the uniformer's delay
};
// At 48 kHz; the FIR taps are designed at 44100 Hz ("fixsr"), each filter
// adding its half length plus its block: 330 + 64 steep up, 531 + 128 steep
// down, 32 + 32 soft, at its own rate.
const LatencyRow kLatencies[] = {{"1", 0, 584}, {"2", 527, 57}, {"3", 559, 25}, {"4", 575, 9}};
constexpr int32_t kUniformLatency = 584;

TEST_F(ResamplingChain, LinearPhaseReportsTheUniformLatencyAtEveryFactor)
{
    ASSERT_NO_FATAL_FAILURE(build(48000.0));
    set("lp-oversampling-enable", "1");
    for (const LatencyRow& row : kLatencies) {
        set("oversampling", row.factor);
        run(kPastChangeover);
        const auto* uniformer = child<CModLatencyUniformer>("modLatencyUniformer");
        ASSERT_NE(uniformer, nullptr) << row.factor;
        EXPECT_EQ(uniformer->getInputLatency(), row.chain) << row.factor;
        EXPECT_EQ(uniformer->getPaddingDelay(), row.padding) << row.factor;
        EXPECT_EQ(runner->getLatency(), kUniformLatency) << row.factor;
        // The table's one value must cover the longest chain, or the host
        // would be told of a latency that changes with the factor.
        EXPECT_LE(uniformer->getInputLatency(), kUniformLatency) << row.factor;
    }
}

TEST_F(ResamplingChain, MinimumPhaseReportsNoLatencyAndBypassesTheUniformer)
{
    ASSERT_NO_FATAL_FAILURE(build(48000.0));
    // Minimum phase whatever an earlier suite of the process stored.
    set("lp-oversampling-enable", "0");
    for (const LatencyRow& row : kLatencies) {
        set("oversampling", row.factor);
        run(kPastChangeover);
        EXPECT_EQ(runner->getLatency(), 0) << row.factor;
        EXPECT_EQ(child<CModLatencyUniformer>("modLatencyUniformer"), nullptr) << row.factor;
    }
}

TEST_F(ResamplingChain, AnImpulseThroughModMainArrivesAtTheReportedLatencyInLinearPhase)
{
    ASSERT_NO_FATAL_FAILURE(build(48000.0));
    set("lp-oversampling-enable", "1");
    for (const LatencyRow& row : kLatencies) {
        set("oversampling", row.factor);
        run(8); // the rebuilt chain settles
        const std::vector<double> out = run(8, [](int64_t i) { return i == 0 ? 0.01 : 0.0; });
        size_t peak = 0;
        for (size_t i = 1; i < out.size(); ++i)
            if (std::fabs(out[i]) > std::fabs(out[peak]))
                peak = i;
        EXPECT_EQ(int32_t(peak), runner->getLatency()) << row.factor;
    }
}

class ResamplePair : public ResamplingChain {
protected:
    // Gain in dB of a sine through the pair, measured by correlation with the
    // input frequency over the last `frames` frames.
    double gainDb(double frequency, int32_t settleBlocks = 16, int32_t measureBlocks = 16)
    {
        const double rate = runner->getOptions().sampleRate;
        const auto sine = [&](int64_t i) { return 0.5 * std::sin(2 * std::numbers::pi * frequency * double(i) / rate); };
        const std::vector<double> out = run(settleBlocks + measureBlocks, sine);
        const size_t first = size_t(settleBlocks) * size_t(runner->getOptions().blockFrames);
        return toneDb(out, first, frequency, rate);
    }
    // The delay in base samples of a sine of `frequency` through the pair,
    // from the phase of its output.
    double phaseDelay(double frequency)
    {
        const double rate = runner->getOptions().sampleRate;
        const auto sine = [&](int64_t i) { return 0.5 * std::sin(2 * std::numbers::pi * frequency * double(i) / rate); };
        const std::vector<double> out = run(64, sine);
        const size_t first = out.size() / 2;
        double c = 0, s = 0;
        for (size_t i = first; i < out.size(); ++i) {
            const double w = 2 * std::numbers::pi * frequency * double(i) / rate;
            c += out[i] * std::cos(w);
            s += out[i] * std::sin(w);
        }
        return -std::atan2(c, s) / (2 * std::numbers::pi * frequency / rate);
    }
    // Amplitude in dB against 0.5 of the component of `frequency` in
    // samples[first..] at `rate` (whole periods make it exact).
    static double toneDb(const std::vector<double>& samples, size_t first, double frequency, double rate)
    {
        double c = 0, s = 0;
        for (size_t i = first; i < samples.size(); ++i) {
            const double w = 2 * std::numbers::pi * frequency * double(i) / rate;
            c += samples[i] * std::cos(w);
            s += samples[i] * std::sin(w);
        }
        const double amplitude = 2 * std::hypot(c, s) / double(samples.size() - first);
        return 20 * std::log10(amplitude / 0.5);
    }
    // The image a 20 kHz tone leaves at 24.1 kHz behind the upsampler at 2X
    // (88.2 kHz), in dB below the tone.
    double imageRejectionDb()
    {
        run(1, nullptr);
        CAudioProcessBase* up = const_cast<CAudioProcessBase*>(main()->findRecord(CString("modUpsampler"))->process);
        EXPECT_NE(up, nullptr);
        TestSink sink(pool);
        up->connectOutput(&sink, 0, 0);
        const int32_t n = runner->getOptions().blockFrames;
        std::vector<double> in(size_t(2 * n)), out(size_t(2 * n));
        CDenormalGuard guard;
        for (int32_t b = 0; b < 40; ++b) {
            for (int32_t i = 0; i < n; ++i)
                in[size_t(2 * i)] = in[size_t(2 * i + 1)] =
                    0.5 * std::sin(2 * std::numbers::pi * 20000.0 * double(b * n + i) / 44100.0);
            runner->processBlock(in.data(), out.data(), n);
            sink.process();
        }
        up->disconnectOutput(&sink, 0, 0);
        const std::vector<double>& at2x = sink.channel(0);
        const size_t first = at2x.size() / 2;
        return toneDb(at2x, first, 20000.0, 88200.0) - toneDb(at2x, first, 24100.0, 88200.0);
    }

    CAudioBufferPool pool;
};

TEST_F(ResamplePair, TwoTimesIsFlatTo19kHzInMinimumPhase)
{
    ASSERT_NO_FATAL_FAILURE(build(44100.0, "resample-pair", 441));
    set("oversampling", "2");
    for (double f : {100.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 19000.0})
        EXPECT_NEAR(gainDb(f), 0.0, 0.01) << f;
}

TEST_F(ResamplePair, TwoTimesIsFlatTo19kHzInLinearPhase)
{
    ASSERT_NO_FATAL_FAILURE(build(44100.0, "resample-pair", 441));
    set("lp-oversampling-enable", "1");
    set("oversampling", "2");
    for (double f : {100.0, 1000.0, 10000.0, 19000.0})
        EXPECT_NEAR(gainDb(f, 24), 0.0, 0.01) << f;
}

// Minimum phase reports no latency, but the half-band pairs do delay the
// signal: at low frequencies by about 5.1, 7.4 and 8.5 samples of 48 kHz.
TEST_F(ResamplePair, MinimumPhaseDelaysLowFrequenciesByAFewSamples)
{
    const std::pair<const char*, double> cases[] = {{"2", 5.1}, {"3", 7.4}, {"4", 8.5}};
    for (const auto& [factor, delay] : cases) {
        ASSERT_NO_FATAL_FAILURE(build(48000.0, "resample-pair", 480));
        set("oversampling", factor);
        const double measured = phaseDelay(100.0);
        EXPECT_NEAR(measured, delay, 0.1) << factor;
        std::printf("factor %s: %.3f samples at 100 Hz\n", factor, measured);
        EXPECT_EQ(runner->getLatency(), 0);
    }
}

TEST_F(ResamplePair, TheSteepUpsamplingFilterLeavesTheImageOf20kHzFarBelow)
{
    for (const char* phase : {"0", "1"}) {
        ASSERT_NO_FATAL_FAILURE(build(44100.0, "resample-pair", 441));
        set("lp-oversampling-enable", phase);
        set("oversampling", "2");
        EXPECT_GE(imageRejectionDb(), 60.0) << "linear phase " << phase;
    }
}

} // namespace
} // namespace zel::test
