// The rate changers of the oversampling chain run between a test source and
// sink (interpolator: zero insertion at twice the rate and latency;
// decimator: every second sample, the halved latency rounded up with a
// one-sample line for odd latencies, odd blocks, no targets), and the stage
// sequence: names with a running number, linking around a stage whose
// process could not be created, removal relinking the neighbours.

#include "Audio/Processes/CModBridge.h"
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/Processes/CModProcessSeq.h"

#include "GraphTestKit.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <tuple>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

class RateChanger : public ::testing::Test {
protected:
    void TearDown() override { unwire(); }
    // A changer of type T between a stereo source of that latency (sample i
    // is i + 1, negated on channel 1) and a sink.
    template<typename T> T& wire(int32_t latency)
    {
        unwire();
        auto* changer = new T();
        process.reset(changer);
        changer->configure(processSetup(pool));
        source = std::make_unique<TestSource>(
            pool, std::vector<CAudioProcessBase::CFormatEntry>{{0, 0, latency}, {1, 0, latency}}, 48000.0);
        source->signal = [](int64_t i, int32_t c) { return double(i + 1) * (c == 0 ? 1.0 : -1.0); };
        source->connectOutput(changer, 0, 0);
        sink = std::make_unique<TestSink>(pool);
        changer->connectOutput(sink.get(), 0, 0);
        return *changer;
    }
    void unwire()
    {
        if (source)
            source->disconnect();
        if (process)
            process->disconnect();
        process.reset();
        source.reset();
        sink.reset();
    }
    void runBlock()
    {
        source->process();
        process->process();
        sink->process();
    }

    CAudioBufferPool pool;
    std::unique_ptr<TestSource> source;
    std::unique_ptr<TestSink> sink;
    std::unique_ptr<CAudioProcessBase> process;
};

TEST_F(RateChanger, InterpolatorInsertsZerosAtTwiceTheRateAndLatency)
{
    wire<CModInterpolator>(5);
    source->frames = 3;
    runBlock();
    runBlock();
    EXPECT_EQ(sink->getInputSampleRate(), 96000.0);
    EXPECT_EQ(sink->getInputLatency(), 10);
    EXPECT_EQ(sink->channel(0), (std::vector<double>{2, 0, 4, 0, 6, 0, 8, 0, 10, 0, 12, 0}));
    EXPECT_EQ(sink->channel(1)[2], -4.0);
}

struct DecimatorCase {
    int32_t inputLatency;
    int32_t outputLatency;
    int32_t lines;
    std::vector<double> firstSamples; // of channel 0, two blocks of 5
};

TEST_F(RateChanger, DecimatorHalvesLatencyRoundingUpWithALineForOddLatencies)
{
    const DecimatorCase cases[] = {
        {6, 3, 0, {1, 3, 6, 8}},       // 5 frames give 2: the fifth is dropped
        {7, 4, 2, {0, 2, 5, 7}},       // one sample later, silence first
        {0, 0, 0, {1, 3, 6, 8}},
    };
    for (const DecimatorCase& c : cases) {
        SCOPED_TRACE(c.inputLatency);
        CModDecimator& decimator = wire<CModDecimator>(c.inputLatency);
        source->frames = 5;
        runBlock();
        runBlock();
        EXPECT_EQ(sink->getInputSampleRate(), 24000.0);
        EXPECT_EQ(sink->getInputLatency(), c.outputLatency);
        EXPECT_EQ(decimator.getDelayLineCount(), c.lines);
        EXPECT_EQ(sink->channel(0), c.firstSamples);
    }
}

// While running, an odd latency fades the kept samples one input sample later
// and an even one back: no zero from a fresh line, no jump, and the lines go
// once faded back to delay 0.
TEST_F(RateChanger, DecimatorFadesBetweenParitiesWhileRunning)
{
    CModDecimator& decimator = wire<CModDecimator>(6);
    source->frames = 256;
    const auto runFor = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
            runBlock();
    };
    runFor(2);
    const auto steps = [&](size_t from) {
        const std::vector<double>& y = sink->channel(0);
        double low = 1e9, high = -1e9;
        for (size_t j = from + 1; j < y.size(); ++j) {
            low = std::min(low, y[j] - y[j - 1]);
            high = std::max(high, y[j] - y[j - 1]);
        }
        return std::pair{low, high};
    };
    size_t mark = sink->channel(0).size();
    source->setFormat(7, 48000.0);
    runFor(8); // 15 ms is 720 input samples
    EXPECT_EQ(sink->getInputLatency(), 4);
    EXPECT_EQ(decimator.getDelayLineCount(), 2);
    auto [low, high] = steps(mark);
    EXPECT_GT(low, 1.9) << "the ramp keeps rising by about 2 per kept sample";
    EXPECT_LE(high, 2.0 + 1e-9);
    EXPECT_EQ(sink->channel(0).back(), double(source->position - 2)) << "now one sample later";

    mark = sink->channel(0).size();
    source->setFormat(8, 48000.0);
    runFor(8);
    std::tie(low, high) = steps(mark);
    EXPECT_GE(low, 2.0 - 1e-9);
    EXPECT_LT(high, 2.1);
    EXPECT_EQ(sink->channel(0).back(), double(source->position - 1));
    EXPECT_EQ(decimator.getDelayLineCount(), 0);
}

// Two bridges on one source, one fading out and one in, add up to the source
// at every sample through hold and fade; an extrapolating bridge doubles a
// ramp's rate without delaying it and reports the latency it is told.
TEST_F(RateChanger, BridgesAdaptTheRateAndTheirWeightsSumToOne)
{
    source = std::make_unique<TestSource>(pool, std::vector<CAudioProcessBase::CFormatEntry>{{0, 0, 3}}, 48000.0);
    source->signal = [](int64_t i, int32_t) { return std::sin(0.01 * double(i)) + 0.5; };
    source->frames = 200;
    sink = std::make_unique<TestSink>(pool);
    CModBridge fadingOut, fadingIn;
    for (CModBridge* b : {&fadingOut, &fadingIn}) {
        b->configure(processSetup(pool));
        source->connectOutput(b, 0, 0);
        b->connectOutput(sink.get(), 0, 0);
    }
    fadingOut.start(CModBridge::EAdapt::kNone, 1, CModBridge::EWeight::kFadeOut);
    fadingIn.start(CModBridge::EAdapt::kNone, 1, CModBridge::EWeight::kFadeIn);
    fadingOut.schedule(100 / 48000.0, 300 / 48000.0);
    fadingIn.schedule(100 / 48000.0, 300 / 48000.0);
    for (int b = 0; b < 4; ++b) {
        source->process();
        fadingOut.process();
        fadingIn.process();
        sink->process();
    }
    const std::vector<double>& y = sink->channel(0);
    ASSERT_EQ(y.size(), 800u);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(y[i], std::sin(0.01 * double(i)) + 0.5, 1e-12) << i;
    for (CModBridge* b : {&fadingOut, &fadingIn}) {
        source->disconnectOutput(b, 0, 0);
        b->disconnect();
    }

    CModBridge& up = wire<CModBridge>(3);
    up.start(CModBridge::EAdapt::kExtrapolate, 4, CModBridge::EWeight::kFadeOut);
    up.setReportedLatency(20);
    source->frames = 5;
    runBlock();
    runBlock();
    EXPECT_EQ(sink->getInputSampleRate(), 192000.0);
    EXPECT_EQ(sink->getInputLatency(), 20);
    std::vector<double> ramp;
    for (int i = 0; i < 40; ++i)
        ramp.push_back(1.0 + i / 4.0);
    EXPECT_EQ(sink->channel(0), ramp) << "held at full weight until scheduled";
}

TEST_F(RateChanger, DecimatorWithoutTargetsGivesItsBlocksBack)
{
    CModDecimator& decimator = wire<CModDecimator>(1);
    decimator.disconnectOutput(sink.get(), 0, 0);
    for (int b = 0; b < 4; ++b) {
        source->process();
        decimator.process();
    }
    // Every block of a further round comes back: the free lists stay as they were.
    const auto freeBlocks = [&] {
        int32_t n = 0;
        for (int32_t list = 0; list < CAudioBufferPool::kListCount; ++list)
            n += pool.freeCount(list);
        return n;
    };
    const int32_t before = freeBlocks();
    source->process();
    decimator.process();
    EXPECT_EQ(freeBlocks(), before);
}

// The sequence with its crossfade steps in reach.
class JunctionSeq : public CModProcessSeq {
public:
    JunctionSeq() : CModProcessSeq(true) {}
    using CModProcessSeq::beginJunction;
    using CModProcessSeq::prepareBridges;
};

class ProcessSeq : public GraphInstance {
protected:
    void SetUp() override
    {
        GraphInstance::SetUp();
        for (const auto& [name, add, failing] : {std::tuple{"one", "1", "false"}, std::tuple{"two", "2", "false"},
                                                 std::tuple{"four", "4", "false"}, std::tuple{"bad", "0", "true"}})
            EXPECT_OK(create(graphs, "test:add", name, {{"add", add}, {"is-failing", failing}, {"bypass-state-id", "-1"}}));
        CAudioProcessBase::CSetup setup = processSetup(pool);
        setup.path = &path;
        setup.context = &context;
        setup.collector = collector;
        seq.configure(setup);
        seq.prepareBridges();
        feed(&seq);
        sinkOf(&seq);
    }
    void TearDown() override
    {
        for (auto& source : sources)
            source->disconnect();
        seq.disconnect();
        GraphInstance::TearDown();
    }
    // The last sample of channel 0 after one block (the source gives 1).
    double runOnce()
    {
        runBlock(&seq);
        return sinks.back()->channel(0).back();
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < seq.getStageCount(); ++i)
            out.push_back(seq.stageName(i).toStdString());
        return out;
    }

    const CString path{"plugin.seq"};
    JunctionSeq seq;
    LogCapture log;
};

TEST_F(ProcessSeq, StagesRunInOrderAndAnEmptySequencePassesItsInput)
{
    EXPECT_EQ(runOnce(), 1.0);
    seq.insertStage(0, "a", def("one"), CModProcessSeq::kOwnElement);
    EXPECT_EQ(runOnce(), 2.0);
    seq.insertStage(1, "b", def("two"), CModProcessSeq::kOwnElement);
    seq.insertStage(0, "c", def("four"), CModProcessSeq::kOwnElement);
    EXPECT_EQ(runOnce(), 8.0);
    EXPECT_EQ(names(), (std::vector<std::string>{"plugin.seq.c2", "plugin.seq.a0", "plugin.seq.b1"}));
    seq.removeStage(1);
    EXPECT_EQ(runOnce(), 7.0);
    seq.removeStage(1);
    EXPECT_EQ(runOnce(), 5.0);
    seq.removeStage(0);
    EXPECT_EQ(runOnce(), 1.0);
    seq.insertStage(0, "d", def("one"), CModProcessSeq::kOwnElement);
    EXPECT_EQ(names(), (std::vector<std::string>{"plugin.seq.d3"})) << "the counter is never reset";
    EXPECT_EQ(runOnce(), 2.0);
}

// A stage that could not be created keeps its place and its name but no
// process: its neighbours are linked to each other around it.
TEST_F(ProcessSeq, AStageWithoutProcessIsLinkedAround)
{
    seq.insertStage(0, "a", def("one"), CModProcessSeq::kOwnElement);
    seq.insertStage(1, "x", def("bad"), CModProcessSeq::kOwnElement);
    seq.insertStage(2, "b", def("two"), CModProcessSeq::kOwnElement);
    ASSERT_EQ(seq.getStageCount(), 3);
    EXPECT_EQ(seq.stageAt(1), nullptr);
    EXPECT_FALSE(log.texts.empty());
    EXPECT_EQ(runOnce(), 4.0);
    seq.insertStage(0, "y", def("bad"), CModProcessSeq::kOwnElement);
    seq.insertStage(4, "z", def("bad"), CModProcessSeq::kOwnElement);
    EXPECT_EQ(runOnce(), 4.0);
    seq.removeStage(2); // the missing one between a and b
    EXPECT_EQ(runOnce(), 4.0);
    seq.removeStage(1); // a
    EXPECT_EQ(runOnce(), 3.0);
    seq.deleteStages(0);
    EXPECT_EQ(seq.getStageCount(), 0);
    EXPECT_EQ(runOnce(), 1.0);
}

// A stage appended with a crossfade is heard only after the hold (3 ms: the
// stage adds no latency), then fades in along the raised cosine while the
// plain path fades out; one about to go fades out at once and is removed
// when the crossfade is over.
TEST_F(ProcessSeq, CrossfadesOverAStageThatComesOrGoes)
{
    sources.back()->frames = 64;
    seq.insertStage(0, "a", def("one"), CModProcessSeq::kOwnElement);
    runOnce();
    seq.insertStage(1, "b", def("four"), CModProcessSeq::kOwnElement);
    ASSERT_TRUE(seq.beginJunction(CModProcessSeq::EJunction::kAppend, 1, 1, 1));
    const auto runMs = [&](double ms) {
        const size_t from = sinks.back()->channel(0).size();
        while (double(sinks.back()->channel(0).size() - from) < ms * kTestRate / 1000.0)
            runOnce();
        return from;
    };
    size_t from = runMs(30.0);
    const std::vector<double>& y = sinks.back()->channel(0);
    const size_t hold = size_t(std::lround(CBridgePair::kWarmSeconds * kTestRate));
    for (size_t i = from; i < from + hold; ++i)
        ASSERT_EQ(y[i], 2.0) << i - from;
    double largestStep = 0.0;
    for (size_t i = from + 1; i < y.size(); ++i) {
        ASSERT_GE(y[i], y[i - 1] - 1e-12) << i - from;
        largestStep = std::max(largestStep, y[i] - y[i - 1]);
    }
    EXPECT_LT(largestStep, 4.0 * 3.15 / (2.0 * CBridgePair::kCrossfadeSeconds * kTestRate));
    EXPECT_NEAR(y.back(), 6.0, 1e-12);
    EXPECT_FALSE(seq.isCrossfading());
    EXPECT_EQ(seq.getStageCount(), 2);

    ASSERT_TRUE(seq.beginJunction(CModProcessSeq::EJunction::kDropEnd, 1, 1, 1));
    EXPECT_EQ(seq.getStageCount(), 2) << "the stage runs while it fades out";
    from = runMs(30.0);
    EXPECT_GT(y[from], 5.9) << "no hold: the old stage is warm";
    for (size_t i = from + 1; i < y.size(); ++i)
        ASSERT_LE(y[i], y[i - 1] + 1e-12) << i - from;
    EXPECT_NEAR(y.back(), 2.0, 1e-12);
    EXPECT_FALSE(seq.isCrossfading());
    EXPECT_EQ(seq.getStageCount(), 1);
    EXPECT_EQ(runOnce(), 2.0);
}

} // namespace
