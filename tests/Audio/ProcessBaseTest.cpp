// Wiring of the process base: channel ids and source ports, format counters,
// composites passing their input on or handing their targets to output
// children, forwards and the ports they leave behind, the limits of targets,
// channel ids and channels per connection, and disconnecting.
#include "ProcessTestKit.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace zel;
using namespace zel::test;

namespace {

using CFormatEntry = CAudioProcessBase::CFormatEntry;

// The pool is a fixture member, so it is destroyed after the processes that a test body declares
// on it. Tests build their graph from local processes, run it by hand and take the connections
// apart again before the body ends.
class ProcessWiring : public ::testing::Test {
protected:
    // Nothing here sorts the processes: they run exactly in the order given, and the whole list is
    // repeated for each block. Callers list a producer before its consumers, so that a consumer
    // finds the block delivered in the same round.
    static void runBlocks(std::initializer_list<CAudioProcessBase*> order, int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b)
            for (CAudioProcessBase* p : order)
                p->process();
    }

    CAudioBufferPool pool;
};

// Each connection names one output port of the source and must carry just the ids of that port.
// The second case sends both connections to the same input port, where channels with equal numbers
// add up: 1 + 10 = 11 and 2 + 20 = 22.
TEST_F(ProcessWiring, ConnectionTakesOnlyTheChannelsOfItsSourcePort)
{
    // Output port 0: ids 0 and 1 with 1 and 2; output port 1: ids 16 and 17
    // with 10 and 20 (as channels 0 and 1 of that port).
    struct Case {
        const char* label;
        int32_t portFromOutput1;
        std::map<TestSink::Key, double> expected;
    };
    const Case cases[] = {
        {"ports 0 and 1 into ports 0 and 1", 1, {{{0, 0}, 1.0}, {{0, 1}, 2.0}, {{1, 0}, 10.0}, {{1, 1}, 20.0}}},
        {"both into port 0: summed per channel", 0, {{{0, 0}, 11.0}, {{0, 1}, 22.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestSource source(pool, {{0, 0, 0}, {1, 0, 0}, {16, 0, 0}, {17, 0, 0}});
        // The channel argument is the position in the format list, not the id: ids 16 and 17 are
        // positions 2 and 3, which give 10 * (2 - 1) = 10 and 10 * (3 - 1) = 20.
        source.signal = [](int64_t, int32_t channel) { return channel < 2 ? double(channel + 1) : 10.0 * (channel - 1); };
        TestSink sink(pool);
        source.connectOutput(&sink, 0, 0);
        // The second argument is the input port at the sink and the third the output port of the
        // source.
        source.connectOutput(&sink, c.portFromOutput1, 1);
        // Two connections exist even when both lead to input port 0; summing happens at the port
        // and does not merge them.
        ASSERT_EQ(sink.getIncomingCount(), 2);
        EXPECT_EQ(sink.incomingAt(0)->sourcePort, 0);
        EXPECT_EQ(sink.incomingAt(1)->sourcePort, 1);
        // Descriptors are looked up by full id. Id 17 splits into output port 1 and channel 1,
        // since 17 = 1 * 16 + 1.
        EXPECT_EQ(sink.incomingAt(1)->descriptorOf(17)->channel, 1);
        EXPECT_EQ(sink.incomingAt(1)->descriptorOf(17)->outputPort, 1);

        runBlocks({&source, &sink});
        // The count is compared before the lookups below, because indexing with a missing key
        // would add an empty entry and hide the difference.
        EXPECT_EQ(sink.received.size(), c.expected.size());
        for (const auto& [key, value] : c.expected) {
            SCOPED_TRACE(testing::Message() << "port " << key.first << " channel " << key.second);
            ASSERT_EQ(sink.received[key].size(), size_t(kTestFrames));
            EXPECT_EQ(sink.received[key][0], value);
        }
        // Locals are destroyed in reverse order, so the sink goes before the source. Disconnecting
        // here keeps the source from outliving a target it still holds.
        source.disconnect();
    }
}

// The counter is how a process notices that its input format is different. It must move by one for
// a changed rate, group, latency, id or channel count, and stay put for an identical format.
TEST_F(ProcessWiring, OnlyAChangedFormatRaisesTheFormatCounter)
{
    const CFormatEntry base[] = {{0, 0, 10}, {1, 0, 10}};
    struct Case {
        const char* label;
        std::vector<CFormatEntry> entries;
        double rate;
        uint32_t raised;
    };
    // Each case differs from the base format in one respect. In the port case, id 1 becomes 17, so
    // the channel number within the port stays 1 and the output port alone changes.
    const Case cases[] = {
        {"the same format", {{0, 0, 10}, {1, 0, 10}}, kTestRate, 0},
        {"another rate", {{0, 0, 10}, {1, 0, 10}}, 48000.0, 1},
        {"another group", {{0, 0, 10}, {1, 1, 10}}, kTestRate, 1},
        {"another latency", {{0, 0, 10}, {1, 0, 11}}, kTestRate, 1},
        {"the same channel on output port 1", {{0, 0, 10}, {17, 0, 10}}, kTestRate, 1},
        {"one channel fewer", {{0, 0, 10}}, kTestRate, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestSink sink(pool);
        CAudioProcessBase::CConnection* connection = sink.addConnection(0, 0);
        CAudioProcessBase::updatePortFormat(connection, base, 2, kTestRate);
        // Read after the base format is set, so that whatever the first setting did to the counter
        // is left out of the comparison.
        const uint32_t before = sink.getFormatCounter();
        CAudioProcessBase::updatePortFormat(connection, c.entries.data(), int32_t(c.entries.size()), c.rate);
        EXPECT_EQ(sink.getFormatCounter(), before + c.raised);
        // Setting it again changes nothing.
        CAudioProcessBase::updatePortFormat(connection, c.entries.data(), int32_t(c.entries.size()), c.rate);
        // The comparison is with the format stored last, not with the base, so a repeated changed
        // format no longer counts as a change.
        EXPECT_EQ(sink.getFormatCounter(), before + c.raised);
    }
}

// Source -> composite -> sink, the composite with or without an output child
// (a stage that doubles, fed by the composite's port 0).
TEST_F(ProcessWiring, CompositeHandsItsTargetsToItsOutputChildren)
{
    TestSource source(pool, {{0, 0, 0}});
    source.signal = [](int64_t, int32_t) { return 3.0; };
    TestComposite composite(pool);
    // The stage has latency 0 and gain 2, so a 3.0 that passes through it reaches the sink as 6.0
    // from the first sample on.
    TestDelayStage child(pool, 0, 2.0);
    TestSink sink(pool);
    source.connectOutput(&composite, 0, 0);
    composite.connectOutput(&sink, 0, 0);
    composite.addPortForward(0, &child, 0); // the composite's inner chain

    struct Step {
        const char* label;
        std::function<void()> change;
        int32_t forwardsToSink;
        double expected;
    };
    // The steps build on each other: each starts from the wiring the previous one left, so their
    // order matters.
    const Step steps[] = {
        {"no output child: port 0 passes straight on", [] {}, 1, 3.0},
        {"an output child takes over the target", [&] { composite.addOutputChild(&child); }, 0, 6.0},
        {"adding it again changes nothing", [&] { composite.addOutputChild(&child); }, 0, 6.0},
        {"the last child removed: pass-through again", [&] { composite.removeOutputChild(&child); }, 1, 3.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        s.change();
        int32_t forwardsToSink = 0;
        // Port 0 also keeps its forward to the child throughout, so forwards are counted by target
        // rather than in total.
        for (const CAudioPortForward& f : composite.port0()->forwards)
            forwardsToSink += f.target == &sink ? 1 : 0;
        EXPECT_EQ(forwardsToSink, s.forwardsToSink);
        // The sink has one connection at every step, fed either by the composite's forward or by
        // the child. A second one left over from a handover would add its signal to the sum.
        EXPECT_EQ(sink.getIncomingCount(), 1);
        // Samples pile up from run to run; without clearing, the size check for a single block
        // would fail from the second step on.
        sink.received.clear();
        // The child stands between the composite that feeds it and the sink it may feed. It runs
        // in the pass-through steps as well, where its output has no target.
        runBlocks({&source, &composite, &child, &sink});
        ASSERT_EQ(sink.channel(0).size(), size_t(kTestFrames));
        EXPECT_EQ(sink.channel(0).front(), s.expected);
        EXPECT_EQ(sink.channel(0).back(), s.expected);
    }
    composite.disconnect();
    child.disconnect();
    source.disconnect();
    EXPECT_EQ(sink.getIncomingCount(), 0);
    EXPECT_EQ(composite.getIncomingCount(), 0);
    EXPECT_TRUE(poolHoldsAll(pool, kTestBlockList, source.delivered));
}

// Removing a port's last use takes effect in two stages: the counter moves at once, while the port
// itself stays findable until the composite is next processed.
TEST_F(ProcessWiring, AnEmptiedPortGoesAtTheNextEvaluationExceptPort0)
{
    struct Case {
        const char* label;
        int32_t port;
        bool keepsAConnection;
        bool remains;
    };
    const Case cases[] = {
        {"port 3 with nothing left", 3, false, false},
        {"port 3 still fed by a source", 3, true, true},
        {"port 0", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestSource source(pool, {{0, 0, 0}});
        TestComposite composite(pool);
        TestSink sink(pool);
        source.connectOutput(&composite, 0, 0);
        // The additional connection comes from the same output port as the one on port 0, so it
        // gives port 3 a reason to stay after its forward is gone.
        if (c.keepsAConnection)
            source.connectOutput(&composite, c.port, 0);
        composite.addPortForward(c.port, &sink, 0);
        runBlocks({&source, &composite, &sink});
        // Taken after a full run, when the wiring above has been evaluated, so that the removal
        // alone can account for a difference.
        const uint32_t counter = composite.getFormatCounter();

        composite.removePortForward(c.port, &sink, 0);
        EXPECT_EQ(sink.getIncomingCount(), 0);
        ASSERT_NE(composite.findPort(c.port), nullptr); // not before the evaluation
        EXPECT_EQ(composite.getFormatCounter(), c.remains ? counter : counter + 1);
        // The sink is left out because its connection went with the forward.
        runBlocks({&source, &composite});
        EXPECT_EQ(composite.findPort(c.port) != nullptr, c.remains);
        EXPECT_NE(composite.port0(), nullptr);
        source.disconnect();
    }
}

// Going over a limit must leave what was accepted intact, drop the excess and write to the log.
// The log counts are exact, so an additional message for the same refusal would fail too.
TEST_F(ProcessWiring, ExcessTargetsChannelIdsAndChannelsAreRefused)
{
    LogCapture log;
    TestSource source(pool, {{0, 0, 0}});
    std::vector<std::unique_ptr<TestSink>> sinks;
    // Runs one past the limit, so just the last sink is turned away; neither side may keep a trace
    // of it.
    for (int i = 0; i < kAudioProcessTargets + 1; ++i) {
        sinks.push_back(std::make_unique<TestSink>(pool));
        source.connectOutput(sinks.back().get(), 0, 0);
    }
    EXPECT_EQ(source.getTargetCount(), kAudioProcessTargets);
    EXPECT_EQ(sinks.back()->getIncomingCount(), 0);
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_NE(log.texts[0].find("target refused"), std::string::npos);

    struct Case {
        const char* label;
        std::vector<CFormatEntry> entries;
        int32_t taken;
        size_t lines;
    };
    std::vector<CFormatEntry> many;
    for (int32_t i = 0; i < 40; ++i)
        many.push_back({i % 32, 0, 0});
    // Invalid ids are logged one by one: 32 and -1 give two lines, and ids 0 and 31 are taken. An
    // excess of entries gives one line for the lot: of 40, 32 are taken and 8 dropped. Exactly 32
    // passes silently.
    const Case cases[] = {
        {"ids 32 and -1", {{0, 0, 0}, {32, 0, 0}, {-1, 0, 0}, {31, 0, 0}}, 2, 2},
        {"40 entries", many, 32, 1},
        {"32 entries", std::vector<CFormatEntry>(many.begin(), many.begin() + 32), 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        log.clear();
        TestSink sink(pool);
        CAudioProcessBase::CConnection* connection = sink.addConnection(0, 0);
        CAudioProcessBase::updatePortFormat(connection, c.entries.data(), int32_t(c.entries.size()), kTestRate);
        EXPECT_EQ(connection->channelCount, c.taken);
        EXPECT_EQ(log.texts.size(), c.lines);
        // An output format keeps to the same limits.
        log.clear();
        // The constructor already applies the format, so the log has to be cleared before the
        // producer is made.
        TestSource producer(pool, c.entries);
        EXPECT_EQ(producer.getOutputChannelCount(), c.taken);
        EXPECT_EQ(log.texts.size(), c.lines);
    }
    source.disconnect();
}

// One composite holds all three kinds of link here, and a single call must undo them at both ends,
// without touching the link that the source made to the same sink.
TEST_F(ProcessWiring, DisconnectRemovesTargetsChildrenAndForwards)
{
    TestSource source(pool, {{0, 0, 0}});
    TestComposite composite(pool);
    TestDelayStage child(pool, 0);
    TestSink a(pool), b(pool), inner(pool);
    source.connectOutput(&a, 0, 0);
    source.connectOutput(&b, 2, 0);
    composite.addOutputChild(&child);
    // The output child is already registered, so this target goes straight to the child, which
    // then feeds port 1 of the sink.
    composite.connectOutput(&a, 1, 0);
    composite.addPortForward(0, &inner, 0);
    // One connection comes from the source and one from the composite's child.
    ASSERT_EQ(a.getIncomingCount(), 2);
    ASSERT_EQ(inner.getIncomingCount(), 1);

    composite.disconnect();
    EXPECT_EQ(composite.getTargetCount(), 0);
    EXPECT_EQ(composite.getOutputChildCount(), 0);
    EXPECT_EQ(composite.getForwardCount(), 0);
    EXPECT_EQ(a.getIncomingCount(), 1); // the child's connection went with the target
    EXPECT_EQ(inner.getIncomingCount(), 0);
    EXPECT_EQ(child.getTargetCount(), 0);

    source.disconnect();
    EXPECT_EQ(source.getTargetCount(), 0);
    EXPECT_EQ(a.getIncomingCount(), 0);
    EXPECT_EQ(b.getIncomingCount(), 0);
    EXPECT_NE(b.findPort(2), nullptr); // ports stay until their owner evaluates
}

} // namespace
