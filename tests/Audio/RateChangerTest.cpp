// The rate changers of the oversampling chain run between a test source and
// sink (interpolator: zero insertion at twice the rate and latency;
// decimator: every second sample, the halved latency rounded up with a
// one-sample line for odd latencies, odd blocks, no targets), and the stage
// sequence: names with a running number, linking around a stage whose
// process could not be created, removal relinking the neighbours.

#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/Processes/CModProcessSeq.h"

#include "GraphTestKit.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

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
    CModProcessSeq seq{true};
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

} // namespace
