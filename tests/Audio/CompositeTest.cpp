// The container process on fixture definitions: the automatic chain through
// nodes, links, bypass and link states, request counting, cycles, children
// that are not fed or cannot be made, measured by what reaches a sink.
#include "GraphTestKit.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zel;
using namespace zel::test;

namespace {

// Fixture for one container at a time: container() builds the definition, feeds it and attaches
// the sink; a test then runs blocks and reads the sink's last sample, the run log and the child
// records. It must be called before lastOut(), since it sets sink_.
class Composite : public GraphInstance {
protected:
    CAudioProcess* container(const char* name)
    {
        auto* process = dynamic_cast<CAudioProcess*>(build(name, (std::string("plugin.") + name).c_str()));
        EXPECT_NE(process, nullptr);
        feed(process);
        sink_ = &sinkOf(process);
        return process;
    }
    // The sink gathers block after block, so back() is the newest sample, the one that shows the
    // latest parameter change.
    double lastOut(int32_t channel = 0) { return sink_->channel(channel).back(); }
    // Index of the first run of this path since the log was last cleared, or -1 if it did not run.
    int64_t positionOf(const std::string& path) const
    {
        auto it = std::find(runLog().begin(), runLog().end(), path);
        return it == runLog().end() ? -1 : it - runLog().begin();
    }
    // False both for a child without a record and for a record without a process; a test that must
    // tell the two apart asks findRecord() itself.
    static bool hasProcess(const CAudioProcess* process, const char* name)
    {
        const CAudioProcess::CChildRecord* record = process->findRecord(CString(name));
        return record != nullptr && record->process != nullptr;
    }

    TestSink* sink_ = nullptr;
};

TEST_F(Composite, ChainRunsThroughNodesAndDropsBypassedChildren)
{
    CAudioProcess* process = container("chain");
    runBlock(process);
    // a (+1), b (+10), c (+100, plus the input on port 1 through node "in").
    EXPECT_EQ(lastOut(0), 1 + 1 + 10 + 100 + 1);
    // Channel 1 carries 2 where channel 0 carries 1, so the sums are 115 and 113 and swapped
    // channels would show.
    EXPECT_EQ(lastOut(1), 2 + 1 + 10 + 100 + 2);
    EXPECT_FALSE(hasProcess(process, "in"));
    EXPECT_FALSE(hasProcess(process, "mid"));
    EXPECT_LT(positionOf("plugin.chain.a"), positionOf("plugin.chain.b"));
    EXPECT_LT(positionOf("plugin.chain.b"), positionOf("plugin.chain.c"));
    EXPECT_LT(positionOf("plugin.chain.b"), positionOf("plugin.chain.meter"));

    setParam("plugin.chain.skip", 1.0);
    // The log keeps growing over blocks; without clearing it, b's run in the first block would
    // still be found below.
    runLog().clear();
    runBlock(process);
    // With b bypassed its 10 drops out, 113 becomes 103, and a feeds c directly.
    EXPECT_EQ(lastOut(0), 1 + 1 + 100 + 1);
    EXPECT_FALSE(hasProcess(process, "b"));
    EXPECT_EQ(positionOf("plugin.chain.b"), -1);
    EXPECT_LT(positionOf("plugin.chain.a"), positionOf("plugin.chain.meter"));

    setParam("plugin.chain.skip", 0.0);
    runBlock(process);
    EXPECT_EQ(lastOut(0), 1 + 1 + 10 + 100 + 1);
}

TEST_F(Composite, TwoRequestsShareOneConnection)
{
    CAudioProcess* process = container("twice");
    runBlock(process);
    const CAudioProcess::CChildRecord* a = process->findRecord(CString("a"));
    // Both requests end in one source entry whose count is 2, instead of two entries that would
    // each deliver the signal.
    ASSERT_EQ(a->sources.count(), 1);
    EXPECT_EQ(a->sources[0].current, 2);
    EXPECT_EQ(lastOut(), 2.0);
}

TEST_F(Composite, CycleIsLoggedOnceAndDoesNotRun)
{
    // The capture is set up before the container is built, so messages from building and from
    // running are both seen.
    LogCapture log;
    CAudioProcess* process = container("cycle");
    runBlock(process);
    EXPECT_EQ(std::count(log.texts.begin(), log.texts.end(), "process seq err // plugin.cycle"), 1);
    EXPECT_EQ(process->getRunCount(), 0);
    EXPECT_TRUE(runLog().empty());
    // The children of a cycle are made and keep their processes; it is only the run that is
    // refused. In the port 0 loop below they have none.
    EXPECT_TRUE(hasProcess(process, "A"));
    EXPECT_TRUE(hasProcess(process, "B"));
}

TEST_F(Composite, PortZeroLoopWithoutInputEndsUnfed)
{
    CAudioProcess* process = container("loop0");
    runBlock(process);
    EXPECT_FALSE(hasProcess(process, "A"));
    EXPECT_FALSE(hasProcess(process, "B"));
    EXPECT_TRUE(runLog().empty());
}

TEST_F(Composite, StarToStarPrototypesAndPortOneOnlyAreLeftOut)
{
    CAudioProcess* process = container("odd");
    runBlock(process);
    // The prototype has no record at all, whereas "side" merely has no process.
    EXPECT_EQ(process->findRecord(CString("proto")), nullptr);
    EXPECT_FALSE(hasProcess(process, "side"));
    // The whole log is compared, so this also proves that a ran once and nothing else did.
    EXPECT_EQ(runLog(), std::vector<std::string>{"plugin.odd.a"});
    EXPECT_EQ(lastOut(), 2.0);
}

TEST_F(Composite, ChildThatFailsIsNeitherWiredNorRun)
{
    LogCapture log;
    CAudioProcess* process = container("failing");
    runBlock(process);
    EXPECT_FALSE(hasProcess(process, "bad"));
    // "after" is left without a process as well, while a still runs and its 2.0 reaches the sink.
    EXPECT_FALSE(hasProcess(process, "after"));
    EXPECT_EQ(runLog(), std::vector<std::string>{"plugin.failing.a"});
    EXPECT_EQ(lastOut(), 2.0);
    EXPECT_TRUE(std::any_of(log.texts.begin(), log.texts.end(), [](const std::string& t) {
        return t.find("test process refuses to start") != std::string::npos;
    }));
}

TEST_F(Composite, LinkStateSelectsLinksByRoundedValue)
{
    CAudioProcess* process = container("states");
    struct Step {
        double value;
        double expected;
    };
    // No output children: the input passes straight to the targets.
    const Step steps[] = {{0.0, 1.0}, {2.4, 2.0}, {2.6, 1.0}, {2.5, 1.0}, {1.5, 2.0}, {-2.5, 1.0}};
    // All steps run on one container, so links must switch back as well as over. Only state 2
    // gives 2.0: 2.4 rounds to 2, 2.6 to 3. The half 2.5 goes to 3 and not to the even 2, hence
    // 1.0, and 1.5 goes up to 2.
    for (const Step& s : steps) {
        setParam("plugin.states.mode", s.value);
        runBlock(process);
        EXPECT_EQ(lastOut(), s.expected) << s.value;
    }
}

} // namespace
