// The SatFN module: the two halves run by hand with the product's
// "satfn-params" defaults (window, factors, the RMS track, the settled pair,
// silence), the window block kept or replaced, and the pair in a graph where
// each output half bends with its own channel's RMS track.
#include "Audio/Modules/CModSatFN.h"
#include "ModuleTestKit.h"
#include "TerminalTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

// The using-declarations make these members reachable from the tests, so a half can be given its
// role, parameters and RMS input by hand, without a graph.
struct TestSatFN : CModSatFNModule {
    using CModSatFNModule::isOutput_;
    using CModSatFNModule::params_;
    using CModSatFNModule::rmsInput_;
    using CModSatFNModule::window_;
};

double fromDb(double db)
{
    return std::pow(10.0, db / 20.0);
}

// The product's "satfn-params" defaults as stored, drive 6 dB.
std::vector<double> productValues(double rmsSeconds = 0.0346)
{
    // The index of a value is its parameter id, since bind() walks the list in order. Gains are
    // stored as plain factors (6 dB becomes about 1.995), and the RMS time comes last, at id 9.
    return {fromDb(6.0),  fromDb(-5.3245), fromDb(-38.25), fromDb(-0.81),  -0.055,
            fromDb(7.5), 112201.84375,    1184.2407227,    -0.00001,      rmsSeconds};
}

// Input half -> output half, one channel, run by hand over one long block.
class SatFNPair : public ::testing::Test {
protected:
    // Sets the rate and the values before readAll(), because the window length follows from both:
    // 0.0346 s at 44100 Hz is 1526 samples.
    void start(int32_t frames, double rate, const std::vector<double>& values)
    {
        in = std::make_unique<ModuleInput>(pool, frames, 0, 0);
        wireModule(first, pool, *in, frames);
        first.sampleRate = rate;
        bind(first, values);
        first.init();
        readAll(first);
    }
    void bind(TestSatFN& m, const std::vector<double>& values)
    {
        // params_ holds raw pointers into storages, so after storages.clear() a half must be bound
        // again before its parameters are read. Growth of the vector moves only the unique_ptrs,
        // not the storages they own.
        for (size_t id = 0; id < values.size(); ++id) {
            storages.push_back(makeStorage({{values[id]}}));
            m.params_[id].values = storages.back().get();
        }
    }
    // Both halves over the input block; the pair's output.
    const double* runPair()
    {
        first.process();
        // Stands in for the graph: the input half's two output blocks are wrapped in channel
        // records that the output half then reads.
        mainRecord.block = first.outputs[0].block;
        mainRef = &mainRecord;
        track.block = first.outputs[1].block;
        trackRef = &track;
        wireModule(second, pool, *in, first.blockLength);
        second.sampleRate = first.sampleRate;
        // Comes after wireModule(), which was given the raw input; from here the output half reads
        // the input half's signal instead.
        second.inputs[0] = &mainRef;
        second.isOutput_ = true;
        // Uses values_, not the list given to start(), so both halves agree only when the test
        // started the first one with values_.
        bind(second, values_);
        readAll(second);
        second.rmsInput_ = &trackRef;
        second.process();
        return second.outputs[0].block;
    }
    // The settled-DC test also calls this between its cases, to give the output blocks back before
    // the halves are wired again.
    void TearDown() override
    {
        for (CAudioModule* m : {static_cast<CAudioModule*>(&first), static_cast<CAudioModule*>(&second)})
            for (int32_t k = 0; k < m->outputCount; ++k)
                CAudioBufferPool::releaseAndClear(m->outputs[k].block);
    }

    // Declared first and so destroyed last, after the input and the modules that were wired with
    // it.
    CAudioBufferPool pool;
    std::vector<std::unique_ptr<CAudioParamStorage>> storages;
    std::unique_ptr<ModuleInput> in;
    std::vector<double> values_ = productValues();
    TestSatFN first, second;
    CAudioProcessChannel mainRecord;
    // The output half is handed the address of this pointer, not the record itself, so it has to
    // be a member that outlives runPair().
    CAudioProcessChannel* mainRef = nullptr;
    CAudioProcessChannel track;
    CAudioProcessChannel* trackRef = nullptr;
};

TEST_F(SatFNPair, ProductDefaultsGiveTheWindowAndFactors)
{
    struct Case {
        double rate, seconds;
        int32_t window;
    };
    // The length is seconds times rate, to the nearest sample: 1525.86 gives 1526, 3051.72 gives
    // 3052 and 4.41 gives 4.
    const Case cases[] = {{44100.0, 0.0346, 1526}, {88200.0, 0.0346, 3052}, {44100.0, 0.0001, 4}};
    for (const Case& c : cases) {
        storages.clear();
        start(64, c.rate, productValues(c.seconds));
        EXPECT_EQ(first.shaper().window(), c.window) << c.rate << " Hz, " << c.seconds << " s";
    }
    // Read after the last case, whose window is only 4 samples: the silence offset and the output
    // factor do not depend on the window length.
    EXPECT_NEAR(first.shaper().offsetIn(), -0.0020116395, 1e-10);
    EXPECT_NEAR(first.shaper().kOut(), -0.4395416154, 1e-10);
}

TEST_F(SatFNPair, InputHalfPublishesItsRmsTrackOnTheSecondPort)
{
    start(64, 44100.0, values_);
    ASSERT_EQ(first.outputCount, 2);
    EXPECT_EQ(first.outputs[1].channel, 16);
    EXPECT_EQ(first.outputs[1].group, 0u);
    first.process();
    const double* rms = first.outputs[1].block;
    ASSERT_NE(rms, nullptr);
    // No squares are held yet, so only the floor under the root is left, about 0.00316.
    EXPECT_EQ(rms[0], std::sqrt(0.00001));
    // Before the window fills, the j squares so far are divided by j + 1.
    CSatFNShaper plain;
    plain.settings = first.shaper().settings;
    std::vector<double> buffer(2000);
    plain.setup(first.shaper().window(), buffer.data());
    for (int32_t j = 0; j < 64; ++j) {
        // Taken before process(), which adds the square of sample j: the track at j covers only
        // the samples before it.
        const double before = plain.sum();
        double r = 0.0;
        const double y = plain.process(in->record.block[j], r);
        EXPECT_EQ(rms[j], std::sqrt(before / double(j + 1) + 0.00001)) << j;
        EXPECT_EQ(first.outputs[0].block[j], y) << j;
    }
}

TEST_F(SatFNPair, SettledDcTransferOfThePair)
{
    // Nearly 16 windows of 1526 samples. The RMS feeds back into the bias, so the last sample is
    // compared only once that loop has settled.
    constexpr int32_t kFrames = 24000;
    struct Case {
        double x, y;
    };
    const Case cases[] = {{1.0, 1.1274414}, {-1.0, -1.0142027}, {0.5, 0.5545607}};
    for (const Case& c : cases) {
        storages.clear();
        TearDown();
        start(kFrames, 44100.0, values_);
        for (int32_t i = 0; i < kFrames; ++i)
            in->record.block[i] = c.x;
        const double* out = runPair();
        EXPECT_NEAR(out[kFrames - 1], c.y, 5e-7) << c.x;
    }
}

TEST_F(SatFNPair, SilenceFallsBelowOneE11WithinThreeWindows)
{
    // Zero input still bends to about 0.0020116, from the RMS floor and the constant bias. The
    // offset cancels this only once the RMS has settled, which is why the output is not quiet at
    // once.
    constexpr int32_t kFrames = 6000;
    constexpr int32_t kQuietFrom = 4413;
    start(kFrames, 44100.0, values_);
    for (int32_t i = 0; i < kFrames; ++i)
        in->record.block[i] = 0.0;
    const double* out = runPair();
    EXPECT_GE(std::fabs(out[kQuietFrom - 1]), 1e-11) << "not yet quiet one sample earlier";
    for (int32_t i = kQuietFrom; i < kFrames; ++i)
        ASSERT_LT(std::fabs(out[i]), 1e-11) << i;
}

TEST_F(SatFNPair, WindowBlockIsKeptUntilItMustGrow)
{
    start(64, 44100.0, productValues(0.0346));
    const double* block = first.window_;
    ASSERT_NE(block, nullptr);
    storages.clear();
    bind(first, productValues(0.010));
    readAll(first);
    EXPECT_EQ(first.window_, block) << "a shorter window keeps the block";
    storages.clear();
    // 0.400 s needs 17640 samples against the 1526 the block was taken for, so a larger one must
    // replace it. The capacity is compared in bytes.
    bind(first, productValues(0.400));
    readAll(first);
    EXPECT_NE(first.window_, block);
    EXPECT_GE(CAudioBufferPool::capacity(first.window_), int32_t(first.shaper().window() * sizeof(double)));
}

// source (two channels in one group) -> input half -> output half, the RMS
// tracks from the input half's port 1 to the output half's port 1.
TEST_F(TerminalFixture, SatFNOutputHalvesUseTheirOwnChannelsTrack)
{
    constexpr int32_t kBlocks = 12;
    TestSource source(pool, {{0, 0, 0}, {1, 0, 0}});
    // The levels lie far apart (0.9 and 0.05), so bending a channel with the other one's track
    // would show in the comparison.
    auto signal = [](int64_t i, int32_t c) { return (c == 0 ? 0.9 : 0.05) * std::sin(0.02 * double(i)); };
    source.signal = signal;
    CModSatFN inputHalf;
    CModSatFN outputHalf;
    outputHalf.setOutputHalf(true); // as "is-output" does
    setUpTerminal(inputHalf, {0.015, true, false}, {});
    setUpTerminal(outputHalf, {0.015, true, false}, {});
    TestSink sink(pool);
    source.connectOutput(&inputHalf, 0, 0);
    inputHalf.connectOutput(&outputHalf, 0, 0);
    inputHalf.connectOutput(&outputHalf, 1, 1);
    outputHalf.connectOutput(&sink, 0, 0);
    // Run by hand in signal order, so each module finds its input for the same block ready.
    for (int b = 0; b < kBlocks; ++b) {
        source.process();
        inputHalf.process();
        outputHalf.process();
        sink.process();
    }
    const int32_t n = kBlocks * kTestFrames;
    for (int32_t c = 0; c < 2; ++c) {
        // A new shaper for each channel, since the window carries history. It takes the whole
        // signal in one call, so the comparison also covers the state the modules carry from block
        // to block.
        CSatFNShaper shaper; // module defaults
        std::vector<double> buffer(4096), x(static_cast<size_t>(n)), mid(static_cast<size_t>(n)), rms(static_cast<size_t>(n)), want(static_cast<size_t>(n));
        shaper.setup(CSatFNShaper::windowLength(shaper.settings.rmsTime, kTestRate), buffer.data());
        for (int32_t i = 0; i < n; ++i)
            x[size_t(i)] = signal(i, c);
        shaper.processInput(x.data(), mid.data(), rms.data(), n);
        shaper.processOutput(mid.data(), rms.data(), want.data(), n);
        const std::vector<double>& got = sink.channel(c);
        ASSERT_EQ(got.size(), size_t(n));
        for (int32_t i = 0; i < n; ++i)
            ASSERT_NEAR(got[size_t(i)], want[size_t(i)], 1e-12) << "channel " << c << ", sample " << i;
    }
    source.disconnect();
    inputHalf.disconnect();
    outputHalf.disconnect();
}

} // namespace
