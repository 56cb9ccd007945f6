// The stacked process: one chain of copies per channel group (or channel),
// layers from the stack parameter per group, measured by what reaches a sink.
#include "Audio/Processes/CAudioProcessStack.h"
#include "GraphTestKit.h"

#include <gtest/gtest.h>

using namespace zel;
using namespace zel::test;

namespace {

class Stacked : public GraphInstance {
protected:
    // Builds the process under the id "plugin." plus the name, feeds it four channels in two
    // groups and remembers its sink. A test must call this before lastOut, because sink_ is null
    // until then.
    CAudioProcessStack* stack(const char* name)
    {
        auto* process = dynamic_cast<CAudioProcessStack*>(build(name, (std::string("plugin.") + name).c_str()));
        EXPECT_NE(process, nullptr);
        // Channels 0 and 1 in group 0, 2 and 3 in group 1.
        feed(process, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}});
        sink_ = &sinkOf(process);
        return process;
    }
    // Reads the newest sample the sink received, so at least one block must have run.
    double lastOut(int32_t channel) { return sink_->channel(channel).back(); }
    // Each channel of the source carries channel + 1.
    void expectAdded(double added)
    {
        // A layer adds 1 to its input, so three layers turn channel 2's 3 into 6.
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_EQ(lastOut(c), c + 1 + added) << "channel " << c;
    }

    TestSink* sink_ = nullptr;
};

TEST_F(Stacked, OneChainPerGroupWithLayerIndices)
{
    CAudioProcessStack* process = stack("stacked");
    runBlock(process);
    ASSERT_EQ(process->getGroupCount(), 2);
    ASSERT_EQ(process->getRunCount(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        // Runs are ordered by group first and layer second: run 4 is group 1, layer 1.
        EXPECT_EQ(process->runAt(i)->getGroupIndex(), uint32_t(i / 3)) << i;
        EXPECT_EQ(process->runAt(i)->getElementIndex(), uint32_t(i % 3)) << i;
    }
    expectAdded(3.0);
}

TEST_F(Stacked, ChannelStackMakesOneColumnPerChannel)
{
    CAudioProcessStack* process = stack("chstacked");
    runBlock(process);
    EXPECT_EQ(process->groupAt(0)->columnCount, 2);
    // Two groups of two channels with three layers each give 2 * 2 * 3 = 12 runs.
    EXPECT_EQ(process->getRunCount(), 12);
    expectAdded(3.0);
}

TEST_F(Stacked, LayersFollowTheRoundedParameterPerGroup)
{
    CAudioProcessStack* process = stack("stacked");
    runBlock(process);
    // The last argument is the group. 2.5 rounds up to 3 layers and 2.4 rounds down to 2, so the
    // groups end up with different depths.
    setParam("plugin.stacked.layers", 2.5, 0);
    setParam("plugin.stacked.layers", 2.4, 1);
    runBlock(process);
    EXPECT_EQ(process->groupAt(0)->layers.count(), 3);
    EXPECT_EQ(process->groupAt(1)->layers.count(), 2);
    EXPECT_EQ(lastOut(0), 1 + 3.0);
    EXPECT_EQ(lastOut(2), 3 + 2.0);
}

TEST_F(Stacked, ShrinkingMovesTheOutputToTheNewLastLayer)
{
    CAudioProcessStack* process = stack("stacked");
    runBlock(process);
    setParam("plugin.stacked.layers", 2.0, 0);
    setParam("plugin.stacked.layers", 2.0, 1);
    runBlock(process);
    EXPECT_EQ(process->getRunCount(), 4);
    expectAdded(2.0);
    // Only group 0 grows back; group 1 must keep its two layers.
    setParam("plugin.stacked.layers", 3.0, 0);
    runBlock(process);
    EXPECT_EQ(lastOut(0), 1 + 3.0);
    EXPECT_EQ(lastOut(2), 3 + 2.0);
}

TEST_F(Stacked, NoLayersAnywherePassesTheInputThrough)
{
    CAudioProcessStack* process = stack("stacked");
    runBlock(process);
    setParam("plugin.stacked.layers", 0.0, 0);
    setParam("plugin.stacked.layers", 0.0, 1);
    runBlock(process);
    EXPECT_EQ(process->getRunCount(), 0);
    // With no run left, the sink must still get the source's samples unchanged.
    expectAdded(0.0);
}

} // namespace
