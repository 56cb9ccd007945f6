// The terminal process: crossfade length, slots per channel id with module
// reuse, parameter changes in place or by a crossfaded copy (shape, extra
// latency, pending changes, immediate switches), delivery to several
// targets, and the refused limits.
#include "support/LogCapture.h"
#include "TerminalTestKit.h"

#include <gtest/gtest.h>

using namespace zel;
using namespace zel::test;

namespace {

using Options = CAudioProcessTerminalBase::CTerminalOptions;

// The length is rate times seconds, rounded: 44100 * 0.015 = 661.5 gives 662. Zero and negative
// seconds both use the default, and the results fit 0.1 ms: 4.41 gives 4, 4.8 gives 5, and 0.4 at
// 4000 Hz gives 0.
TEST_F(TerminalFixture, CrossfadeLengthFollowsRateAndSeconds)
{
    struct Case {
        double rate;
        double seconds; // 0: no attribute
        int32_t expect;
    };
    const Case cases[] = {{44100, 0, 4}, {48000, 0, 5}, {44100, 0.015, 662}, {48000, 0.015, 720}, {4000, 0, 0},
                          {44100, -1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.seconds << " s");
        TestSource source(pool, {{0, 0, 0}}, c.rate);
        TestTerminal t;
        setUpTerminal(t, {c.seconds, false, false}, {});
        source.connectOutput(&t, 0, 0);
        // The rate under test belongs to the source, so the length is read only after a block has
        // gone through the terminal.
        source.process();
        t.process();
        EXPECT_EQ(t.getCrossfadeLength(), c.expect);
    }
}

// Runs source, terminal and sink for one block.
struct Chain {
    Chain(CAudioBufferPool& pool, std::vector<CAudioFormatEntry> channels, double rate = kTestRate)
        : source(pool, std::move(channels), rate)
        , sink(pool)
    {
    }
    // Must come before run, which calls through the terminal pointer set here.
    void connect(CAudioProcessTerminalBase& t)
    {
        source.connectOutput(&t, 0, 0);
        t.connectOutput(&sink, 0, 0);
        terminal = &t;
    }
    void run(int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b) {
            // The order follows the signal, so a block made by the source reaches the sink within
            // the same pass.
            source.process();
            terminal->process();
            sink.process();
        }
    }
    TestSource source;
    TestSink sink;
    // Not owned; the terminal has to live as long as blocks are run through the chain.
    CAudioProcessTerminalBase* terminal = nullptr;
};

TEST_F(TerminalFixture, SmoothChangeCrossfadesWithARaisedCosine)
{
    CAudioParam* gain = globalParam("gain", "1");
    runChunk();
    TestTerminal t;
    setUpTerminal(t, {0.015, false, false}, {decl(0, "gain", true)});
    Chain chain(pool, {{0, 0, 0}});
    chain.source.signal = [](int64_t i, int32_t) { return sine1k(i, kTestRate); };
    chain.connect(t);
    // Two blocks at gain 1 come first, so the change takes effect at sample 512, the start of the
    // third block.
    chain.run(2);
    set(gain, 0.5);
    chain.run(5); // 1280 samples: delay none, 662 mixed, then the new copy alone
    const std::vector<double>& out = chain.sink.channel(0);
    const int32_t n = t.getCrossfadeLength();
    ASSERT_EQ(n, 662);
    const int64_t start = 2 * kTestFrames;
    // At k = 0 the old weight is 0.5 + 0.5 * cos(0) = 1, so the match can be exact.
    EXPECT_EQ(out[size_t(start)], sine1k(start, kTestRate)) << "the first sample is the old module's";
    for (int32_t k = 0; k < n; ++k) {
        const double x = sine1k(start + k, kTestRate);
        const double w = oldWeight(k, n);
        // The two weights add up to 1. Halfway, at k = 331 of 662, w is 0.5 and the expected
        // sample is 0.5x + 0.5 * 0.5x = 0.75x.
        ASSERT_NEAR(out[size_t(start + k)], w * x + (1.0 - w) * 0.5 * x, 1e-12) << k;
    }
    // From sample 512 + 662 = 1174 only the new module is heard, so equality is exact again.
    for (int64_t i = start + n; i < int64_t(out.size()); ++i)
        ASSERT_EQ(out[size_t(i)], 0.5 * sine1k(i, kTestRate)) << i;
    // Retired once blocks adding up to n samples followed the first one.
    EXPECT_EQ(t.getCrossfadingCount(), 0);
    // The replaced module is kept for reuse, and only the new one still runs.
    EXPECT_EQ(t.getSpareCount(), 1);
    EXPECT_EQ(t.getRunCount(), 1);
    // Both links are dropped before the count, since a block still held by a connection would be
    // missing from the pool.
    t.disconnect();
    chain.source.disconnect();
    EXPECT_TRUE(poolHoldsAll(pool, kTestBlockList, chain.source.delivered));
}

TEST_F(TerminalFixture, ExtraLatencyOfTheNewCopyPassesTheOldOutputFirst)
{
    struct Case {
        const char* label;
        int32_t inputLatency;
        double reported; // the latency the new copy reports (0: the input's)
        int32_t expectDelay;
    };
    // The delay is the reported latency minus the input's, but not below 0: 10 against 50 gives
    // none. A report of 0 makes the test module fall back to the input latency, so nothing is
    // added. 300 is longer than a block of 256, so the delay has to carry over into the next one.
    const Case cases[] = {{"no extra latency", 0, 0, 0},
                          {"D = 100", 0, 100, 100},
                          {"D = 300 spans blocks", 0, 300, 300},
                          {"less latency than the input: no delay", 50, 10, 0}};
    CAudioParam* gain = globalParam("gain", "1");
    CAudioParam* latency = globalParam("latency", "0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The parameters outlive the loop pass, so the values left by the previous case are put
        // back before a new terminal reads them.
        gain->setValue(0, 1.0, nullptr, nullptr);
        latency->setValue(0, 0.0, nullptr, nullptr);
        runChunk();
        TestTerminal t;
        // At 44100 Hz, 0.001 s gives 44 mixed samples. Even after a delay of 300 the fade ends at
        // sample 344, well inside the three blocks run below.
        setUpTerminal(t, {0.001, false, false}, {decl(0, "gain", true), decl(1, "latency", true)});
        Chain chain(pool, {{0, 0, c.inputLatency}});
        chain.source.signal = [](int64_t, int32_t) { return 1.0; };
        chain.connect(t);
        chain.run(1);
        // Both values are set before a single runChunk, so the terminal sees them as one change
        // and one copy takes both.
        latency->setValue(0, c.reported, nullptr, nullptr);
        gain->setValue(0, 0.25, nullptr, nullptr);
        runChunk();
        chain.run(3);
        const std::vector<double>& out = chain.sink.channel(0);
        const int32_t n = t.getCrossfadeLength();
        // While the new copy's extra latency runs off, the old module is heard alone at gain 1.
        for (int32_t i = 0; i < c.expectDelay; ++i)
            ASSERT_EQ(out[size_t(kTestFrames + i)], 1.0) << i;
        for (int32_t k = 0; k < n; ++k) {
            const double w = oldWeight(k, n);
            // The input is a constant 1, so the old module gives 1 and the new one 0.25; in the
            // middle of the fade this makes 0.625.
            ASSERT_NEAR(out[size_t(kTestFrames + c.expectDelay + k)], w + (1.0 - w) * 0.25, 1e-12) << k;
        }
        EXPECT_EQ(out[size_t(kTestFrames + c.expectDelay + n)], 0.25);
    }
}

TEST_F(TerminalFixture, ZeroLengthCrossfadeMixesNothing)
{
    CAudioParam* gain = globalParam("gain", "1");
    runChunk();
    TestTerminal t;
    setUpTerminal(t, {0, false, false}, {decl(0, "gain", true)});
    // At 4000 Hz the default crossfade comes to 0.4 samples, which rounds to 0.
    Chain chain(pool, {{0, 0, 0}}, 4000.0);
    chain.source.signal = [](int64_t, int32_t) { return 1.0; };
    chain.connect(t);
    chain.run(1);
    ASSERT_EQ(t.getCrossfadeLength(), 0);
    set(gain, 0.25);
    chain.run(2);
    const std::vector<double>& out = chain.sink.channel(0);
    // Without a fade the new gain applies from the first sample of the block after the change.
    for (size_t i = kTestFrames; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.25) << i;
    EXPECT_EQ(t.getCrossfadingCount(), 0);
}

TEST_F(TerminalFixture, SlotsFollowChannelIdsAndReuseSpareModules)
{
    TestTerminal t;
    setUpTerminal(t, {}, {});
    TestSource source(pool, {{0, 0, 0}, {1, 0, 0}});
    source.connectOutput(&t, 0, 0);
    source.process();
    t.process();
    ASSERT_EQ(t.getSlotCount(), 2);
    EXPECT_EQ(t.slotAt(0).module->channel, 0);
    EXPECT_EQ(t.slotAt(1).module->channel, 1);
    EXPECT_EQ(calls.registered, 2);
    EXPECT_EQ(calls.inits, 2);
    // Kept so that the later checks can tell whether this very object is used again.
    CAudioModule* second = t.slotAt(1).module;

    // A source without channel 1 takes that slot away, and its module must move to the spares.
    TestSource mono(pool, {{0, 0, 0}});
    source.disconnectOutput(&t, 0, 0);
    mono.connectOutput(&t, 0, 0);
    mono.process();
    t.process();
    ASSERT_EQ(t.getSlotCount(), 1);
    ASSERT_EQ(t.getSpareCount(), 1);
    EXPECT_EQ(t.spareAt(0), second);

    mono.disconnectOutput(&t, 0, 0);
    // Channel 1 returns in group 3 instead of 0, so the reused module has to take over the new
    // group.
    TestSource stereo(pool, {{0, 0, 0}, {1, 3, 0}});
    stereo.connectOutput(&t, 0, 0);
    const int fullReadsBefore = calls.fullReads;
    stereo.process();
    t.process();
    ASSERT_EQ(t.getSlotCount(), 2);
    EXPECT_EQ(t.slotAt(1).module, second) << "the spare module comes back";
    EXPECT_EQ(second->group, 3u);
    EXPECT_EQ(calls.registered, 2) << "no second registration";
    EXPECT_EQ(calls.inits, 3) << "but a new init";
    EXPECT_EQ(calls.fullReads, fullReadsBefore + 2) << "every module re-reads every parameter";
}

TEST_F(TerminalFixture, WholePortTerminalHasOneModule)
{
    TestTerminal t;
    // The third option asks for one module for the whole port. It takes the group given at setup,
    // here 2, not the groups of the channels, and its channel is -1 because it stands for no
    // single one.
    setUpTerminal(t, {0, false, true}, {}, 2);
    TestSink sink(pool);
    TestSource source(pool, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}});
    source.connectOutput(&t, 0, 0);
    t.connectOutput(&sink, 0, 0);
    source.process();
    t.process();
    sink.process();
    ASSERT_EQ(t.getSlotCount(), 1);
    EXPECT_EQ(t.slotAt(0).module->channel, -1);
    EXPECT_EQ(t.slotAt(0).module->group, 2u);
    EXPECT_EQ(t.slotAt(0).module->inputCount, 3);
    // The single module still delivers a full block for the last of its three inputs.
    EXPECT_EQ(sink.channel(2).size(), size_t(kTestFrames));
}

TEST_F(TerminalFixture, NonSmoothChangeReadsOnlyTheConcernedModules)
{
    // The defaults hold one value per group, so group 0 can change while group 1 keeps its own.
    CAudioParam* gain = globalParam("gain", "1;1");
    globalParam("latency", "0;0");
    runChunk();
    TestTerminal t;
    // Neither parameter is declared smooth, so a change is read by the running module and no copy
    // is started.
    setUpTerminal(t, {}, {decl(0, "gain"), decl(1, "latency")});
    Chain chain(pool, {{0, 0, 0}, {1, 1, 0}});
    chain.connect(t);
    chain.run(1);
    const int reads = calls.reads;
    set(gain, 0.5, 0); // the terminal's own group: bit 0 of the change word
    chain.run(1);
    EXPECT_EQ(calls.reads, reads + 1) << "only the module of group 0";
    EXPECT_EQ(calls.lastChangedIds, std::vector<int>{0});
    // A replaced module would show up here, so zero spares means the change was made in place.
    EXPECT_EQ(t.getSpareCount(), 0);
    EXPECT_EQ(chain.sink.channel(0).back(), 0.5 * 1.0);
    // Channel 1 carries 2 and its group's gain is still 1, while channel 0 carries 1 and is
    // halved.
    EXPECT_EQ(chain.sink.channel(1).back(), 2.0);
}

TEST_F(TerminalFixture, ChangeDuringACrossfadeRunsOneFollowUp)
{
    CAudioParam* gain = globalParam("gain", "1");
    runChunk();
    TestTerminal t;
    // The gain is not declared smooth, yet its changes crossfade here because the second option is
    // on.
    setUpTerminal(t, {0.015, true, false}, {decl(0, "gain")});
    Chain chain(pool, {{0, 0, 0}});
    chain.source.signal = [](int64_t, int32_t) { return 1.0; };
    chain.connect(t);
    chain.run(1);
    set(gain, 0.5);
    chain.run(1);
    const int32_t n = t.getCrossfadeLength();
    set(gain, 0.25);
    chain.run(1);
    set(gain, 0.125);
    chain.run(1);
    // Three blocks, 768 samples, have passed since the fade began. The old module stays until 662
    // samples have followed the first of these blocks, and only 512 have, so both later changes
    // have to wait.
    EXPECT_TRUE(t.slotAt(0).pending);
    EXPECT_EQ(calls.inits, 2) << "no copy started while the first fade runs";
    // Long enough for the first fade to retire its module and for the follow-up to start and
    // finish.
    chain.run(8);
    const std::vector<double>& out = chain.sink.channel(0);
    // The first fade, 1 -> 0.5, undisturbed.
    for (int32_t k = 0; k < n; ++k)
        ASSERT_NEAR(out[size_t(kTestFrames + k)], oldWeight(k, n) + (1 - oldWeight(k, n)) * 0.5, 1e-12) << k;
    // The original module, the copy for 0.5 and one copy for both waiting changes make three. The
    // output goes from 0.5 straight to 0.125 and no copy is made for 0.25.
    EXPECT_EQ(calls.inits, 3) << "exactly one follow-up copy";
    EXPECT_EQ(out.back(), 0.125) << "the follow-up read every value";
    EXPECT_EQ(t.getCrossfadingCount(), 0);
}

TEST_F(TerminalFixture, CopyWithOtherChannelIdsReplacesAtOnceAndRepublishes)
{
    CAudioParam* shift = globalParam("shift", "0");
    runChunk();
    TestTerminal t;
    // The shift moves the copy's output from channel 0 to channel 1. Old and new then have no
    // channel in common to mix, so the 0.015 s fade is not used.
    setUpTerminal(t, {0.015, false, false}, {decl(2, "shift", true)});
    Chain chain(pool, {{0, 0, 0}});
    chain.source.signal = [](int64_t, int32_t) { return 1.0; };
    chain.connect(t);
    chain.run(1);
    set(shift, 1.0);
    chain.run(1);
    EXPECT_EQ(t.getCrossfadingCount(), 0);
    EXPECT_EQ(t.getSpareCount(), 1);
    ASSERT_EQ(t.getOutputChannelCount(), 1);
    EXPECT_EQ(t.outputChannels()[0].id, 1) << "the targets know the new channel";
    // The sink has exactly one block for channel 1, the one run after the change, and it starts at
    // full level.
    ASSERT_EQ(chain.sink.channel(1).size(), size_t(kTestFrames));
    EXPECT_EQ(chain.sink.channel(1).front(), 1.0);
}

TEST_F(TerminalFixture, ThreeTargetsShareEachBlock)
{
    TestTerminal t;
    setUpTerminal(t, {}, {});
    TestSource source(pool, {{0, 0, 0}});
    TestSink a(pool), b(pool), c(pool);
    source.connectOutput(&t, 0, 0);
    for (TestSink* s : {&a, &b, &c})
        t.connectOutput(s, 0, 0);
    source.process();
    t.process();
    // The descriptors are inspected after the terminal and before the sinks run, while the
    // references for the three targets are still outstanding. All of them must point to one block
    // with a count of 3, not to copies.
    const double* block = t.targetConnection(0)->descriptorOf(0)->block;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(CAudioBufferPool::header(block)->refCount, 3);
    EXPECT_EQ(t.targetConnection(1)->descriptorOf(0)->block, block);
    EXPECT_EQ(t.targetConnection(2)->descriptorOf(0)->block, block);
    for (TestSink* s : {&a, &b, &c})
        s->process();
}

TEST_F(TerminalFixture, WithoutTargetsBlocksGoBack)
{
    TestTerminal t;
    setUpTerminal(t, {}, {});
    TestSource source(pool, {{0, 0, 0}});
    source.connectOutput(&t, 0, 0);
    // Several blocks are run so that output blocks without a receiver would add up and be missed
    // in the pool count.
    for (int i = 0; i < 3; ++i) {
        source.process();
        t.process();
    }
    source.disconnect();
    EXPECT_TRUE(poolHoldsAll(pool, kTestBlockList, source.delivered));
}

TEST_F(TerminalFixture, MissingIdIsLoggedOncePerModuleCreation)
{
    globalParam("gain", "1");
    runChunk();
    // The capture starts before the terminal is set up, so messages from module creation are
    // included.
    LogCapture log;
    TestTerminal t;
    // Only id 0 is declared, but the test module binds ids 0, 1 and 2. Two channels make two
    // modules, so 2 * 2 = 4 messages are expected.
    setUpTerminal(t, {}, {decl(0, "gain")});
    TestSource source(pool, {{0, 0, 0}, {1, 0, 0}});
    source.connectOutput(&t, 0, 0);
    source.process();
    t.process();
    int errors = 0;
    for (const std::string& line : log.texts)
        if (line.find("regModuleParam error 1 // plugin.mod") != std::string::npos ||
            line.find("regModuleParam error 2 // plugin.mod") != std::string::npos)
            ++errors;
    EXPECT_EQ(errors, 4) << "ids 1 and 2, for each of the two modules";
}

TEST_F(TerminalFixture, ResetEndsACrossfade)
{
    CAudioParam* gain = globalParam("gain", "1");
    runChunk();
    TestTerminal t;
    setUpTerminal(t, {0.015, false, false}, {decl(0, "gain", true)});
    Chain chain(pool, {{0, 0, 0}});
    chain.connect(t);
    chain.run(1);
    set(gain, 0.5);
    // One block covers 256 of the 662 samples, so the reset arrives in the middle of the fade.
    chain.run(1);
    ASSERT_EQ(t.getCrossfadingCount(), 1);
    t.reset();
    EXPECT_EQ(t.getCrossfadingCount(), 0);
    EXPECT_EQ(t.getRunCount(), 1);
    // The reset keeps the copy with the new gain of 0.5 and drops the old module from the run, so
    // the change is not undone.
    EXPECT_EQ(static_cast<TestModule*>(t.slotAt(0).module)->factor, 0.5) << "the new module stays";
}

} // namespace
