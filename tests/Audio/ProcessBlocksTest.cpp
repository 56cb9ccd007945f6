// The per-block input side of the process base, measured through small
// processes: combining several sources, block ownership (every reference
// released exactly once), latency alignment (an impulse through latencies 0
// and 584), delays on shared blocks, and what rate changes and resets do to
// the delay lines. The update step is tested with real parameters in
// ProcessParamsTest.cpp.
#include "ProcessTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zel;
using namespace zel::test;

namespace {

using CFormatEntry = CAudioProcessBase::CFormatEntry;
using EFill = CDSPModDelay::EFill;

// Tests drive the input side block by block and check both sample values and the pool's free list.
// The helpers build constant inputs, locate an impulse and empty the pool so that allocations can
// be counted.
class ProcessBlocks : public ::testing::Test {
protected:
    // Sources that each deliver one constant on channel 0 (latency 0).
    std::vector<std::unique_ptr<TestSource>> constantSources(const std::vector<double>& values, TestSink& sink)
    {
        // The sources are held by pointer so that their addresses stay fixed while the vector
        // grows, since each is connected before the next is added. The caller must disconnect them
        // before they and the sink go away.
        std::vector<std::unique_ptr<TestSource>> sources;
        for (double v : values) {
            sources.push_back(std::make_unique<TestSource>(pool, std::vector<CFormatEntry>{{0, 0, 0}}));
            // The value is captured by copy because the loop variable is gone by the time the
            // source is processed.
            sources.back()->signal = [v](int64_t, int32_t) { return v; };
            sources.back()->connectOutput(&sink, 0, 0);
        }
        return sources;
    }

    // Index of the largest magnitude.
    static size_t peakAt(const std::vector<double>& samples)
    {
        // The strict comparison keeps the earliest of equal peaks. An empty vector gives 0, the
        // same as a peak at the first sample.
        size_t at = 0;
        for (size_t i = 1; i < samples.size(); ++i)
            if (std::fabs(samples[i]) > std::fabs(samples[at]))
                at = i;
        return at;
    }

    // Takes every free block of the test block list, so that each block a
    // step allocates is a new one and each it gives back shows on the list.
    std::vector<void*> drainPool()
    {
        std::vector<void*> held;
        // The free count is read once, before the loop, because each allocation lowers it. The
        // requested size is one block of doubles, which is what the test block list serves. The
        // caller owns the blocks and has to release them.
        for (int32_t n = pool.freeCount(kTestBlockList); n > 0; --n)
            held.push_back(pool.alloc(kTestFrames * int32_t(sizeof(double))));
        return held;
    }

    CAudioBufferPool pool;
};

// Combining must never write into a source's block, since other consumers may read it. The test
// therefore checks the result, the number of blocks taken and that the inputs are unchanged.
TEST_F(ProcessBlocks, SeveralSourcesCombineIntoANewBlock)
{
    struct Case {
        const char* label;
        ECombineMode mode;
        std::vector<double> values;
        double expected;
        int32_t allocated; // blocks the gathering took from the pool
    };
    // The maximum goes by signed value, not magnitude: of -3, 2, -7 and 1.5 it is 2. The average
    // divides the sum by the number of sources: (1 + 1 + 1 + 5) / 4 = 2.
    const Case cases[] = {
        {"sum of two", ECombineMode::Sum, {1.0, 2.0}, 3.0, 1},
        {"sum of four: the fourth makes the only block", ECombineMode::Sum, {1.0, 2.0, 3.0, 4.0}, 10.0, 1},
        {"sum of five", ECombineMode::Sum, {1.0, 2.0, 3.0, 4.0, 5.0}, 15.0, 2},
        {"sum of seven", ECombineMode::Sum, {1, 1, 1, 1, 1, 1, 1}, 7.0, 2},
        {"average of 1, 2, 6", ECombineMode::Average, {1.0, 2.0, 6.0}, 3.0, 1},
        {"average of 1, 1, 1, 5", ECombineMode::Average, {1.0, 1.0, 1.0, 5.0}, 2.0, 2},
        {"maximum is the greater value", ECombineMode::Maximum, {-1.0, -0.5}, -0.5, 1},
        {"maximum of four", ECombineMode::Maximum, {-3.0, 2.0, -7.0, 1.5}, 2.0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestSink sink(pool);
        sink.setInputOptions({c.mode, EFill::Zero});
        auto sources = constantSources(c.values, sink);
        // The sources need blocks of their own, so they run before the pool is drained; otherwise
        // their allocations would be counted too.
        for (auto& s : sources)
            s->process();
        const std::vector<void*> held = drainPool();
        // Gathering is called directly instead of a full process step, so that the combined block
        // is still held by the port when it is examined.
        sink.gatherInputs();
        // Blocks made: the result, which the sink holds, and those it gave back.
        EXPECT_EQ(pool.freeCount(kTestBlockList) + 1, c.allocated);
        for (void* b : held)
            CAudioBufferPool::release(b);

        const double* result = sink.port0()->block(0);
        ASSERT_NE(result, nullptr);
        EXPECT_DOUBLE_EQ(result[0], c.expected);
        EXPECT_DOUBLE_EQ(result[kTestFrames - 1], c.expected);
        for (size_t i = 0; i < sources.size(); ++i) { // the sources' blocks keep their values
            // Each source ran once with a single channel, so its set of delivered blocks has one
            // element.
            const double* own = *sources[i]->delivered.begin();
            EXPECT_NE(own, result);
            EXPECT_EQ(own[0], c.values[i]);
            EXPECT_EQ(own[kTestFrames - 1], c.values[i]);
        }
        // This is the counterpart to the direct gathering above. Afterwards the result pointer
        // serves only as an identity to look up in the pool and is no longer read.
        sink.releaseBuffers();
        for (auto& s : sources)
            s->disconnect();
        EXPECT_TRUE(poolHoldsAll(pool, kTestBlockList, {result}));
    }
}

// Graphs run for several blocks; after each block every block that passed
// is back in the pool, once.
TEST_F(ProcessBlocks, EveryReferenceIsReleasedExactlyOnce)
{
    // A reference released too few times leaves a block missing from the pool. The cases vary what
    // adds or moves references: summing, delay lines, a second consumer of the same block and a
    // forward.
    struct Case {
        const char* label;
        int32_t sources;
        int32_t secondLatency; // latency of every source after the first
        bool secondSink;       // the first source also feeds a sink of its own
        bool throughComposite;
    };
    const Case cases[] = {
        {"one source", 1, 0, false, false},
        {"two summed", 2, 0, false, false},
        {"four summed", 4, 0, false, false},
        {"aligned by 584", 2, 584, false, false},
        {"shared block, delayed for one consumer", 2, 584, true, false},
        {"through a composite's forward", 2, 100, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::unique_ptr<TestSource>> sources;
        TestSink sink(pool), other(pool);
        TestComposite composite(pool);
        // With the composite as consumer, the sink is reached through its port 0 forward;
        // otherwise the sources feed the sink directly and the composite runs with nothing
        // attached.
        CAudioProcessBase* consumer = c.throughComposite ? static_cast<CAudioProcessBase*>(&composite) : &sink;
        if (c.throughComposite)
            composite.addPortForward(0, &sink, 0);
        for (int32_t i = 0; i < c.sources; ++i) {
            // The first source has latency 0, so when the others report more, it is the one whose
            // signal gets delayed.
            sources.push_back(std::make_unique<TestSource>(pool, std::vector<CFormatEntry>{{0, 0, i == 0 ? 0 : c.secondLatency}}));
            sources.back()->connectOutput(consumer, 0, 0);
        }
        // The first source's block now has two readers, one of which may need it delayed.
        if (c.secondSink)
            sources[0]->connectOutput(&other, 0, 0);
        // Six rounds span more than 584 frames, so the delay lines are observed both while filling
        // and once they deliver real samples.
        for (int block = 0; block < 6; ++block) {
            SCOPED_TRACE(block);
            std::set<const double*> used;
            for (auto& s : sources) {
                // Cleared each round, so that the set of source blocks describes this round alone.
                s->delivered.clear();
                s->process();
                used.insert(s->delivered.begin(), s->delivered.end());
            }
            // The composite has to run before the sink it forwards to. Processes without inputs
            // run as well and must not upset the pool.
            composite.process();
            sink.process();
            other.process();
            // The sink may have read blocks that no source delivered, such as sums or delayed
            // copies, and these must return to the pool too.
            used.insert(sink.seen.begin(), sink.seen.end());
            used.insert(other.seen.begin(), other.seen.end());
            ASSERT_TRUE(poolHoldsAll(pool, kTestBlockList, used));
        }
        for (auto& s : sources)
            s->disconnect();
        composite.disconnect();
    }
}

// source -> stage that delays by 584 and says so -> sink, and source -> sink
// directly: the sink aligns the direct path, so both impulses arrive at 584.
TEST_F(ProcessBlocks, ImpulseThroughLatencies0And584ArrivesAligned)
{
    struct Case {
        const char* label;
        int32_t directChannel; // the direct path's input channel at the sink
        double peak;
    };
    const Case cases[] = {
        {"on channels of their own", 1, 1.0},
        {"summed into one channel", 0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestSource source(pool, {{0, 0, 0}});
        // The id equals the input channel at the sink: 1 keeps the direct path separate, while 0
        // makes it meet the stage's output and add up.
        TestSource direct(pool, {{c.directChannel, 0, 0}});
        const auto impulse = [](int64_t i, int32_t) { return i == 0 ? 1.0 : 0.0; };
        source.signal = impulse;
        direct.signal = impulse;
        TestDelayStage stage(pool, 584);
        TestSink sink(pool);
        source.connectOutput(&stage, 0, 0);
        stage.connectOutput(&sink, 0, 0);
        direct.connectOutput(&sink, 0, 0);
        // The stage runs after its source and before the sink, so the graph itself adds no block
        // of delay beyond the stage's 584 samples.
        for (int block = 0; block < 5; ++block)
            for (CAudioProcessBase* p : std::initializer_list<CAudioProcessBase*>{&source, &direct, &stage, &sink})
                p->process();

        // The sink's latency is that of its slowest path. The direct path reports 0 and is
        // therefore held back by 584 - 0 = 584.
        EXPECT_EQ(sink.getInputLatency(), 584);
        ASSERT_EQ(sink.getDelayCount(), 1); // only the direct path has a line
        EXPECT_EQ(sink.delayAt(0)->line.getDelay(), 584);
        // The direct source was connected second, hence index 1. The line has to belong to its
        // channel and not to the stage's.
        EXPECT_EQ(sink.delayAt(0)->descriptor, sink.incomingAt(1)->descriptorOf(c.directChannel));
        for (const auto& [key, samples] : sink.received) {
            SCOPED_TRACE(key.second);
            ASSERT_EQ(samples.size(), size_t(5 * kTestFrames));
            EXPECT_EQ(peakAt(samples), 584u);
            // With separate channels, both carry one impulse of 1.0. In the shared channel the two
            // land on the same sample and give 1 + 1 = 2.
            EXPECT_DOUBLE_EQ(samples[584], key.second == c.directChannel && c.directChannel != 0 ? 1.0 : c.peak);
        }
        source.disconnect();
        direct.disconnect();
        stage.disconnect();
    }
}

TEST_F(ProcessBlocks, DelayOnASharedBlockWorksIntoANewBlock)
{
    TestSource shared(pool, {{0, 0, 0}});
    // The ramp starts at 1 and has no zero in it, so zeros in the delayed channel come from the
    // line, and each value tells which sample it was.
    shared.signal = [](int64_t i, int32_t) { return double(i + 1); };
    // This source merely reports a latency of 584; it is there to make the sink delay the shared
    // channel, and its own signal is not checked.
    TestSource late(pool, {{1, 0, 584}});
    TestSink aligning(pool), plain(pool);
    shared.connectOutput(&aligning, 0, 0);
    shared.connectOutput(&plain, 0, 0);
    late.connectOutput(&aligning, 0, 0);
    std::set<const double*> all;
    for (int block = 0; block < 4; ++block) {
        // Cleared so that the first element is the block of this round; the complete history is
        // kept in the other set for the pool check at the end.
        shared.delivered.clear();
        shared.process();
        late.process();
        const double* delivered = *shared.delivered.begin();
        all.insert(delivered);
        // The delaying sink runs first on purpose: if it worked in the shared block, the plain
        // sink would then read delayed samples.
        aligning.process();
        plain.process();
        EXPECT_EQ(plain.lastBlock[TestSink::Key(0, 0)], delivered); // read in place, no copy
        EXPECT_NE(aligning.lastBlock[TestSink::Key(0, 0)], delivered);
    }
    const std::vector<double>& delayed = aligning.channel(0);
    const std::vector<double>& undelayed = plain.channel(0);
    ASSERT_EQ(delayed.size(), size_t(4 * kTestFrames));
    for (size_t i = 0; i < delayed.size(); ++i) {
        ASSERT_EQ(undelayed[i], double(i + 1)) << i;
        // The first sample emerges at index 584, where 584 + 1 - 584 = 1; before that the line
        // gives zeros.
        ASSERT_EQ(delayed[i], i < 584 ? 0.0 : double(i + 1 - 584)) << i;
    }
    shared.disconnect();
    late.disconnect();
    EXPECT_TRUE(poolHoldsAll(pool, kTestBlockList, all));
}

// A new latency at the same rate can be reached from the samples already stored, so the line is
// kept and fades over. A new rate makes those samples useless, so the line starts empty.
TEST_F(ProcessBlocks, RateChangeDiscardsTheLinesAndLatencyChangeFades)
{
    TestSource early(pool, {{0, 0, 0}});
    early.signal = [](int64_t, int32_t) { return 1.0; };
    TestSource late(pool, {{1, 0, 584}});
    TestSink sink(pool);
    early.connectOutput(&sink, 0, 0);
    late.connectOutput(&sink, 0, 0);
    const auto runBlock = [&] {
        early.process();
        late.process();
        sink.process();
    };
    for (int block = 0; block < 4; ++block)
        runBlock();
    ASSERT_EQ(sink.getDelayCount(), 1);
    EXPECT_EQ(sink.delayAt(0)->line.getCrossfadeLength(), 662);
    // Four blocks run past the 584 samples of delay, so the line is full of ones before the steps
    // begin.
    EXPECT_EQ(sink.channel(0).back(), 1.0);

    struct Step {
        const char* label;
        int32_t latency;
        double rate;
        bool fading;
        int32_t fadeLength;
        double firstSample; // of the next block on the delayed channel
    };
    // The second step keeps the latency of the first, so just the rate differs. The fade lengths
    // both come to 15 ms: 0.015 * 48000 = 720, and 0.015 * 44100 = 661.5, which rounds up to 662.
    const Step steps[] = {
        {"latency 584 -> 600 at the same rate: the line fades", 600, kTestRate, true, 662, 1.0},
        {"rate 44100 -> 48000: a new, empty line", 600, 48000.0, false, 720, 0.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        // Both sources are switched before the next block, so the sink sees one common rate.
        early.setFormat(0, s.rate);
        late.setFormat(s.latency, s.rate);
        sink.received.clear();
        runBlock();
        ASSERT_EQ(sink.getDelayCount(), 1);
        // Fetched anew in each step, after the block has run, because a rate change replaces the
        // line.
        const CDSPModDelay& line = sink.delayAt(0)->line;
        EXPECT_EQ(line.getDelay(), s.latency);
        EXPECT_EQ(line.isCrossfading(), s.fading);
        EXPECT_EQ(line.getCrossfadeLength(), s.fadeLength);
        // The constant signal tells the two outcomes apart at the first sample: a kept line still
        // gives 1.0, an emptied one gives 0.0.
        EXPECT_EQ(sink.channel(0).front(), s.firstSample);
    }
    // A reset empties the line too.
    for (int block = 0; block < 4; ++block)
        runBlock();
    // The line was filled again just above, so zeros after this point can only result from the
    // reset. It is already waiting before another block is processed.
    sink.reset();
    EXPECT_TRUE(sink.delayAt(0)->line.isWaiting());
    sink.received.clear();
    runBlock();
    EXPECT_EQ(sink.channel(0).front(), 0.0);
    // One block is shorter than the 600 samples of delay, so the emptied line yields zeros right
    // to its end.
    EXPECT_EQ(sink.channel(0).back(), 0.0);
    early.disconnect();
    late.disconnect();
}

// The fill mode decides what a delayed input gives before its own samples arrive: silence, or its
// first sample held.
TEST_F(ProcessBlocks, CompensatedInputsStartWithTheirFirstSample)
{
    struct Case {
        EFill fill;
        double expectedStart;
    };
    for (const Case& c : {Case{EFill::Zero, 0.0}, Case{EFill::FirstSample, 3.0}}) {
        SCOPED_TRACE(c.expectedStart);
        TestSource early(pool, {{0, 0, 0}});
        // The rising signal separates a held first sample, which stays at 3.0, from samples passed
        // on undelayed, which would have reached 102.0 at index 99.
        early.signal = [](int64_t i, int32_t) { return 3.0 + double(i); };
        TestSource late(pool, {{1, 0, 100}});
        TestSink sink(pool);
        sink.setInputOptions({ECombineMode::Sum, c.fill});
        early.connectOutput(&sink, 0, 0);
        late.connectOutput(&sink, 0, 0);
        early.process();
        late.process();
        sink.process();
        EXPECT_EQ(sink.channel(0)[0], c.expectedStart);
        // The delay is 100 - 0 = 100 samples, so index 99 is the last filled one and index 100
        // carries the first real sample, 3.0 in both modes.
        EXPECT_EQ(sink.channel(0)[99], c.expectedStart);
        EXPECT_EQ(sink.channel(0)[100], 3.0);
        early.disconnect();
        late.disconnect();
    }
}

} // namespace
