// Node and output processes, and the graph input node -> gain -> bypass (dry
// from the node) -> output with a 1 kHz sine in 512-frame blocks.
#include "Audio/Modules/CModBypass.h"
#include "Audio/Modules/CModGain.h"
#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModOutput.h"
#include "TerminalTestKit.h"

#include <gtest/gtest.h>

using namespace zel;
using namespace zel::test;

namespace {

// The node shares each block by reference count instead of copying it, so a block returns to the
// pool only after the last of three sinks has released it.
TEST_F(TerminalFixture, NodeHandsOneBlockToEveryTarget)
{
    // Each entry is channel id, group and latency; group 2 on channel 1 lets the test see that the
    // node passes groups on.
    TestSource source(pool, {{0, 0, 0}, {1, 2, 0}});
    CModNode node;
    node.configure(processSetup(pool));
    TestSink a(pool), b(pool), c(pool);
    source.connectOutput(&node, 0, 0);
    for (TestSink* s : {&a, &b, &c})
        node.connectOutput(s, 0, 0);
    source.process();
    node.process();
    for (int32_t id : {0, 1}) {
        const double* block = node.targetConnection(0)->descriptorOf(id)->block;
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(source.delivered.count(block)) << "no copy";
        // One reference per target makes 3; a count of 4 would mean the node still held the block,
        // which then could not return to the pool after the sinks ran.
        EXPECT_EQ(CAudioBufferPool::header(block)->refCount, 3) << "the node dropped its own reference";
        EXPECT_EQ(node.targetConnection(2)->descriptorOf(id)->block, block);
    }
    ASSERT_EQ(node.getOutputChannelCount(), 2);
    EXPECT_EQ(node.outputChannels()[1].group, 2u);
    a.process();
    b.process();
    EXPECT_FALSE(poolHoldsAll(pool, kTestBlockList, source.delivered)) << "c still holds the blocks";
    c.process();
    EXPECT_TRUE(poolHoldsAll(pool, kTestBlockList, source.delivered));
    EXPECT_EQ(c.channel(1).front(), 2.0);
}

TEST_F(TerminalFixture, NodePassesAChannelCountChangeOn)
{
    TestSource stereo(pool, {{0, 0, 0}, {1, 0, 0}});
    TestSource mono(pool, {{0, 0, 0}});
    CModNode node;
    node.configure(processSetup(pool));
    TestSink sink(pool);
    stereo.connectOutput(&node, 0, 0);
    node.connectOutput(&sink, 0, 0);
    stereo.process();
    node.process();
    sink.process();
    EXPECT_EQ(sink.port0()->channelCount, 2);
    // Only the node's input is swapped. The node is not configured again and the sink stays
    // connected, so the new count of 1 can reach the sink only through process().
    stereo.disconnectOutput(&node, 0, 0);
    mono.connectOutput(&node, 0, 0);
    mono.process();
    node.process();
    sink.process();
    EXPECT_EQ(sink.port0()->channelCount, 1);
}

TEST_F(TerminalFixture, OutputPublishesItsInputLatency)
{
    // The channels differ in latency, 37 and 12, and the first pass expects 37: the larger one is
    // published.
    TestSource source(pool, {{0, 0, 37}, {1, 0, 12}});
    CModOutput output;
    output.configure(processSetup(pool));
    output.setAudioEnv(env);
    source.connectOutput(&output, 0, 0);
    // 37 comes from the constructor, so that pass sets no format. Ending with 0 after 80 shows
    // that the published value also falls and is not a running maximum.
    for (int32_t latency : {37, 80, 0}) {
        if (latency != 37)
            source.setFormat(latency, kTestRate);
        source.process();
        output.gatherInputs();
        output.releaseBuffers();
        EXPECT_EQ(env->getLatency(), latency);
    }
}

// input node -> gain -> bypass (port 1 from the node) -> output.
class BypassGraph : public TerminalFixture {
protected:
    static constexpr int32_t kBlock = 512;

    void build()
    {
        gain = globalParam("gain", "1.995");
        enable = globalParam("enable", "0");
        // Applies the queued parameter defaults on the audio side before the processes are set up
        // and the first block runs.
        runChunk();
        source = std::make_unique<TestSource>(pool, std::vector<CAudioFormatEntry>{{0, 0, 0}, {1, 0, 0}});
        source->frames = kBlock;
        // The signal ignores the channel and depends only on the running sample index, so a test
        // can compute each expected sample from its position.
        source->signal = [](int64_t i, int32_t) { return sine1k(i, kTestRate); };
        node.configure(processSetup(pool));
        setUpTerminal(gainProcess, {0.015, true, false}, {decl(0, "gain")});
        setUpTerminal(bypass, {0.015, true, false}, {decl(0, "enable")});
        output.configure(processSetup(pool));
        output.setAudioEnv(env);
        source->connectOutput(&node, 0, 0);
        node.connectOutput(&gainProcess, 0, 0);
        node.connectOutput(&bypass, 1, 0);
        gainProcess.connectOutput(&bypass, 0, 0);
        bypass.connectOutput(&output, 0, 0);
    }
    // One block through the graph; the output's samples appended per channel.
    void run()
    {
        // Upstream processes run first; the bypass comes after both the node and the gain because
        // it takes a block from each.
        source->process();
        node.process();
        gainProcess.process();
        bypass.process();
        output.gatherInputs();
        for (int32_t k = 0; k < output.port0()->channelCount; ++k) {
            // The block is copied out before releaseBuffers(), which gives up the output's hold on
            // it.
            const double* block = output.port0()->block(k);
            out[k].insert(out[k].end(), block, block + kBlock);
        }
        output.releaseBuffers();
    }
    void TearDown() override
    {
        // Connections are cut while all processes still exist. Only build() sets source, so each
        // test of this fixture has to call it.
        for (CAudioProcessBase* p : std::initializer_list<CAudioProcessBase*>{source.get(), &node, &gainProcess, &bypass})
            p->disconnect();
        // The terminals go before the collector their bindings live in.
        gainOwner.reset();
        bypassOwner.reset();
        TerminalFixture::TearDown();
    }

    CAudioParam* gain = nullptr;
    CAudioParam* enable = nullptr;
    std::unique_ptr<TestSource> source;
    CModNode node;
    std::unique_ptr<CModGain> gainOwner = std::make_unique<CModGain>();
    std::unique_ptr<CModBypass> bypassOwner = std::make_unique<CModBypass>();
    // The references bind to the objects made just above, so the owners must stay declared first.
    // After TearDown() resets the owners, the references must not be used.
    CModGain& gainProcess = *gainOwner;
    CModBypass& bypass = *bypassOwner;
    CModOutput output;
    std::vector<double> out[2];
};

TEST_F(BypassGraph, EnableTogglesWithA662SampleCrossfade)
{
    build();
    run();
    run();
    for (size_t i = 0; i < 2 * kBlock; ++i)
        ASSERT_NEAR(out[0][i], 1.995 * sine1k(int64_t(i), kTestRate), 1e-15) << i;
    set(enable, 1.0);
    run();
    run();
    // Three blocks are 1536 samples: the 662-sample fade runs across the first block boundary at
    // 512 and leaves 874 settled samples to compare.
    run();
    ASSERT_EQ(bypass.getCrossfadeLength(), 662);
    const int64_t start = 2 * kBlock;
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t k = 0; k < 662; ++k) {
            const double x = sine1k(start + k, kTestRate);
            // w weighs the path being left, here the gain stage, and 1 - w the path being entered,
            // the dry signal.
            const double w = oldWeight(k, 662);
            ASSERT_NEAR(out[c][size_t(start + k)], w * 1.995 * x + (1 - w) * x, 1e-12) << k;
        }
        for (size_t i = size_t(start + 662); i < out[c].size(); ++i)
            ASSERT_EQ(out[c][i], sine1k(int64_t(i), kTestRate)) << "the dry signal itself, " << i;
    }
    // And back.
    set(enable, 0.0);
    run();
    run();
    // Five blocks have run, so the fade back starts at sample 2560. The two paths now swap their
    // weights.
    const int64_t back = 5 * kBlock;
    for (int32_t k = 0; k < 662; ++k) {
        const double x = sine1k(back + k, kTestRate);
        const double w = oldWeight(k, 662);
        ASSERT_NEAR(out[0][size_t(back + k)], w * x + (1 - w) * 1.995 * x, 1e-12) << k;
    }
    // The source reports zero latency, so 0 here means that neither the gain nor the crossfading
    // bypass adds any.
    EXPECT_EQ(env->getLatency(), 0);
}

} // namespace
