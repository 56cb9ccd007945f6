// The delay line on pooled blocks: lengths and ring sizes, the output of a new
// line, crossfaded delay changes against a sample-by-sample reference, resizes
// of a running ring (history kept behind the write position), reset, and the
// module form with 512-sample segments.
#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Processes/CDSPModDelay.h"
#include "support/TestNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace zel;

namespace {

using EFill = CDSPModDelay::EFill;

// A setDelay call before the sample `at` is processed.
struct SetCall {
    int32_t at;
    int32_t delay;
};

// What the line should output: taps of the whole input (never-written places
// read 0), fades of L samples with the old tap first at full weight, one
// pending change at most, taken when the running fade ends.
std::vector<double> referenceOutput(const std::vector<double>& x, int32_t initialDelay,
                                    const std::vector<SetCall>& calls, int32_t fadeLength)
{
    const auto tap = [&x](int64_t t, int32_t d) { return t - d >= 0 ? x[size_t(t - d)] : 0.0; };
    int32_t current = initialDelay, previous = initialDelay, pending = -1, k = 0;
    bool fading = false;
    size_t next = 0;
    std::vector<double> y(x.size());
    for (int64_t t = 0; t < int64_t(x.size()); ++t) {
        for (; next < calls.size() && calls[next].at == t; ++next) {
            const int32_t d = calls[next].delay;
            if (fading) {
                pending = d == current ? -1 : d;
            } else if (d != current) {
                previous = std::exchange(current, d);
                fading = true;
                k = 0;
            }
        }
        if (!fading) {
            y[size_t(t)] = tap(t, current);
            continue;
        }
        const double g = 0.5 * std::cos(double(k) * M_PI / double(fadeLength));
        y[size_t(t)] = (0.5 + g) * tap(t, previous) + (0.5 - g) * tap(t, current);
        if (++k == fadeLength) {
            fading = pending >= 0;
            if (fading) {
                previous = std::exchange(current, pending);
                pending = -1;
                k = 0;
            }
        }
    }
    return y;
}

class DelayLine : public ::testing::Test {
protected:
    static constexpr double kRate = 44100.0;
    static constexpr int32_t kFade = 662; // 0.015 s at 44100 Hz

    // Runs x through the line in blocks of `block` frames (shorter ones where
    // a call falls), in place or into a separate block.
    std::vector<double> run(CDSPModDelay& line, const std::vector<double>& x, const std::vector<SetCall>& calls,
                            int32_t block, bool inPlace = false)
    {
        std::vector<double> y(x.size());
        size_t next = 0;
        for (int32_t t = 0; t < int32_t(x.size());) {
            for (; next < calls.size() && calls[next].at == t; ++next)
                line.setDelay(calls[next].delay);
            int32_t n = std::min(block, int32_t(x.size()) - t);
            if (next < calls.size())
                n = std::min(n, calls[next].at - t);
            if (inPlace) {
                std::copy(x.begin() + t, x.begin() + t + n, y.begin() + t);
                line.process(y.data() + t, y.data() + t, n);
            } else {
                line.process(x.data() + t, y.data() + t, n);
            }
            t += n;
        }
        return y;
    }

    static double maxError(const std::vector<double>& a, const std::vector<double>& b)
    {
        double worst = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::fabs(a[i] - b[i]));
        return worst;
    }

    CAudioBufferPool pool;
};

TEST_F(DelayLine, CrossfadeLengthIsFifteenMillisecondsAndAtLeastOneSample)
{
    struct Case {
        double rate;
        int32_t samples;
    };
    const Case cases[] = {
        {44100.0, 662}, // 661.5 rounds away from zero
        {48000.0, 720},
        {96000.0, 1440},
        {34.0, 1},
        {33.0, 1}, // 0.495 samples
        {1.0, 1},  // a connection whose rate was never set
        {0.0, 1},
        {std::numeric_limits<double>::quiet_NaN(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(CDSPModDelay::crossfadeSamples(c.rate), c.samples);
        const CDSPModDelay::CSetup setup = CDSPModDelay::alignment(c.rate, EFill::Zero);
        EXPECT_EQ(setup.crossfadeLength, c.samples);
        EXPECT_EQ(setup.minimumLength, c.samples);
        EXPECT_EQ(setup.segmentLength, 1024);
    }
}

TEST_F(DelayLine, RingCoversTheDelayPlusSlackInWholeSegments)
{
    struct Case {
        int32_t segment;
        int32_t minimum;
        int32_t delay;
        int32_t blocks;
    };
    const Case cases[] = {
        {1024, 662, 2000, 3}, // (2000 + 256) / 1024 rounded up
        {1024, 662, 584, 1},  // the minimum length decides: (662 + 256) / 1024
        {1024, 662, 0, 1},
        {1024, 662, 768, 1},
        {1024, 662, 769, 2},
        {512, 0, 1, 1}, // the module form
        {512, 0, 300, 2},
        {300, 0, 300, 2}, // segments are rounded up to a power of two: 512
        {1, 0, 0, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        CDSPModDelay line;
        line.init(&pool, {c.segment, kFade, c.minimum, EFill::Zero});
        line.setDelay(c.delay);
        EXPECT_EQ(line.getRingBlockCount(), c.blocks);
        EXPECT_EQ(line.getHeldBlockCount(), 0); // blocks are taken when first touched
        EXPECT_EQ(line.getSegmentLength() & (line.getSegmentLength() - 1), 0);
        EXPECT_GE(line.getSegmentLength(), c.segment);
    }
}

TEST_F(DelayLine, NewLineOutputsItsFillValueThenTheDelayedInput)
{
    struct Case {
        const char* label;
        CDSPModDelay::CSetup setup;
        int32_t delay;
        int32_t block;
        bool inPlace;
    };
    const Case cases[] = {
        {"alignment 584", CDSPModDelay::alignment(kRate, EFill::Zero), 584, 256, false},
        {"alignment 584 in place", CDSPModDelay::alignment(kRate, EFill::Zero), 584, 256, true},
        {"first sample fills", CDSPModDelay::alignment(kRate, EFill::FirstSample), 584, 100, true},
        {"long delay, odd blocks", CDSPModDelay::alignment(kRate, EFill::Zero), 5000, 37, false},
        {"delay 0 passes through", CDSPModDelay::alignment(kRate, EFill::Zero), 0, 256, true},
        {"module form, 1 sample", {512, kFade, 0, EFill::Zero}, 1, 64, false},
        {"module form, 700 in place", {512, kFade, 0, EFill::Zero}, 700, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<double> x(12000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 10.0 + double(i);
        CDSPModDelay line;
        line.init(&pool, c.setup);
        line.setDelay(c.delay, CDSPModDelay::kPlainValue); // before the first block: at once
        EXPECT_EQ(line.getDelay(), c.delay);
        EXPECT_FALSE(line.isCrossfading());

        const std::vector<double> y = run(line, x, {}, c.block, c.inPlace);
        const double fill = c.setup.fill == EFill::FirstSample ? x[0] : 0.0;
        EXPECT_EQ(line.getFillValue(), fill);
        for (size_t i = 0; i < y.size(); ++i) {
            const double expected = int64_t(i) < c.delay ? fill : x[i - size_t(c.delay)];
            ASSERT_EQ(y[i], expected) << "sample " << i;
        }
    }
}

// Changes of a running line, against the reference sample by sample.
TEST_F(DelayLine, DelayChangesFadeBetweenTheTwoTaps)
{
    struct Case {
        const char* label;
        std::vector<SetCall> calls;
        int32_t pendingAfterCalls; // the line's pending delay right after the last call
    };
    const Case cases[] = {
        {"100 to 300", {{3000, 300}}, -1},
        {"a change during the fade follows it", {{3000, 300}, {3200, 500}}, 500},
        {"300 again during the fade to 300", {{3000, 300}, {3200, 500}, {3300, 300}}, -1},
        {"back to 100 during the fade", {{3000, 300}, {3100, 100}}, 100},
        {"the last of several pending wins", {{3000, 300}, {3100, 700}, {3150, 20}}, 20},
        {"change at the fade's last sample", {{3000, 300}, {3000 + kFade - 1, 50}}, 50},
    };
    const std::vector<double> x = test::uniformNoise(9000, 7);
    for (const Case& c : cases) {
        for (int32_t block : {64, 256, 1000}) {
            SCOPED_TRACE(testing::Message() << c.label << ", blocks of " << block);
            CDSPModDelay line;
            line.init(&pool, CDSPModDelay::alignment(kRate, EFill::Zero));
            line.setDelay(100);
            std::vector<double> y(x.size());
            // Up to the last call, which is checked for what it leaves pending.
            const int32_t end = c.calls.back().at;
            const std::vector<double> head(x.begin(), x.begin() + end);
            const std::vector<double> yHead = run(line, head, c.calls, block);
            line.setDelay(c.calls.back().delay);
            EXPECT_EQ(line.getPendingDelay(), c.pendingAfterCalls);
            std::copy(yHead.begin(), yHead.end(), y.begin());
            line.process(x.data() + end, y.data() + end, int32_t(x.size()) - end);

            EXPECT_LT(maxError(y, referenceOutput(x, 100, c.calls, kFade)), 1e-12);
            EXPECT_FALSE(line.isCrossfading());
            EXPECT_EQ(line.getPendingDelay(), -1);
        }
    }
}

TEST_F(DelayLine, FadeStartsWithTheOldTapAtFullWeight)
{
    // 100 -> 300 at 3000: impulses show each tap's weight where it reads them.
    const double fade = kFade;
    const auto g = [fade](int32_t k) { return 0.5 * std::cos(double(k) * M_PI / fade); };
    struct Case {
        int32_t impulse;
        int32_t at;
        double expected;
    };
    const Case cases[] = {
        {2000, 2100, 1.0},                // steady, before the change
        {2900, 3000, 1.0},                // first fade sample: the old tap alone
        {3031, 3131, 0.5 + g(131)},       // old tap, k = 131
        {3031, 3331, 0.5 - g(331)},       // the same impulse on the new tap, k = 331
        {3500, 3800, 1.0},                // after L samples: the new tap alone
    };
    std::vector<double> x(4500, 0.0);
    for (const Case& c : cases)
        x[size_t(c.impulse)] = 1.0;
    CDSPModDelay line;
    line.init(&pool, CDSPModDelay::alignment(kRate, EFill::Zero));
    line.setDelay(100);
    const std::vector<double> y = run(line, x, {{3000, 300}}, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_NEAR(y[size_t(c.at)], c.expected, 1e-12);
    }
}

// The ring grows from 1 to 3 blocks at the change to 2000 and shrinks back to
// 1 when the fade to 300 ends. Impulses sit where the ring has kept them; any
// place read from the wrong block shows as a missing or stray impulse. The
// change times sweep the write offset across the block.
TEST_F(DelayLine, ImpulsesSurviveResizesOfARunningRing)
{
    for (int32_t shift : {0, 5, 29, 31, 300, 700, 1000, 1023}) {
        for (int32_t shift2 : {0, 97, 400, 800}) {
            SCOPED_TRACE(testing::Message() << "change to 2000 at +" << shift << ", to 300 at +" << shift2);
            const int32_t t1 = 2048 + shift;
            const int32_t t2 = t1 + 1500 + shift2;
            std::vector<double> x(size_t(t2 + kFade + 3000), 0.0);
            for (int32_t at : {t1 - 30, t1 - 300, t2 - 50, t2 + kFade - 100, t2 + kFade - 250, t2 + kFade + 100})
                x[size_t(at)] = 1.0;
            const std::vector<SetCall> calls = {{t1, 2000}, {t2, 300}};

            CDSPModDelay line;
            line.init(&pool, CDSPModDelay::alignment(kRate, EFill::Zero));
            line.setDelay(100);
            const std::vector<double> y = run(line, x, calls, 64);
            EXPECT_LT(maxError(y, referenceOutput(x, 100, calls, kFade)), 1e-12);
            EXPECT_EQ(line.getRingBlockCount(), 1);
        }
    }
}

TEST_F(DelayLine, NoisePassesThroughGrowingAndShrinkingRings)
{
    // Delays inside what the ring has kept at each change, so that every tap
    // reads real input: 100 -> 700 -> 1000 (grows to 2 blocks) -> 1700 (3)
    // -> 40 (shrinks to 1 after the fade) -> 600.
    const std::vector<double> x = test::uniformNoise(20000, 11);
    const std::vector<SetCall> calls = {{3000, 700}, {4100, 1000}, {6001, 1700}, {9111, 40}, {12345, 600}};
    for (int32_t block : {1, 100, 256, 4096}) {
        SCOPED_TRACE(block);
        CDSPModDelay line;
        line.init(&pool, CDSPModDelay::alignment(kRate, EFill::Zero));
        line.setDelay(100);
        const std::vector<double> y = run(line, x, calls, block, block == 100);
        EXPECT_LT(maxError(y, referenceOutput(x, 100, calls, kFade)), 1e-12);
    }
}

TEST_F(DelayLine, ShortestFadeStaysFinite)
{
    // A rate below 33.3 Hz gives a fade of one sample: the old tap for that
    // sample, then the new one.
    CDSPModDelay line;
    line.init(&pool, CDSPModDelay::alignment(1.0, EFill::Zero));
    ASSERT_EQ(line.getCrossfadeLength(), 1);
    line.setDelay(3);
    std::vector<double> x(40);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = double(i);
    const std::vector<double> y = run(line, x, {{20, 7}}, 8);
    for (double v : y)
        ASSERT_TRUE(std::isfinite(v));
    EXPECT_EQ(y[20], x[17]);
    EXPECT_EQ(y[21], x[14]);
    EXPECT_EQ(y, referenceOutput(x, 3, {{20, 7}}, 1));
}

TEST_F(DelayLine, ResetForgetsTheHistoryAndEndsTheFade)
{
    CDSPModDelay line;
    line.init(&pool, CDSPModDelay::alignment(kRate, EFill::FirstSample));
    line.setDelay(100);
    std::vector<double> x(3000, 2.0), y(3000);
    line.process(x.data(), y.data(), 2000);
    line.setDelay(2000); // fade running, ring grown
    line.setDelay(50);   // pending
    line.process(x.data(), y.data(), 10);
    const int32_t held = line.getHeldBlockCount();
    ASSERT_GT(held, 0);
    const int32_t freeBefore = pool.freeCount(15); // 8192-byte blocks

    line.reset();
    EXPECT_EQ(pool.freeCount(15), freeBefore + held);
    EXPECT_EQ(line.getHeldBlockCount(), 0);
    EXPECT_TRUE(line.isWaiting());
    EXPECT_FALSE(line.isCrossfading());
    EXPECT_EQ(line.getDelay(), 50);
    EXPECT_EQ(line.getPendingDelay(), -1);
    EXPECT_EQ(line.getRingBlockCount(), 1);

    // The next first block brings a new fill value.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 5.0 + double(i);
    line.process(x.data(), y.data(), 200);
    EXPECT_EQ(line.getFillValue(), 5.0);
    EXPECT_EQ(y[49], 5.0);
    EXPECT_EQ(y[50], x[0]);
    EXPECT_EQ(y[199], x[149]);
}

TEST_F(DelayLine, DestroyingALineGivesItsBlocksBack)
{
    {
        CDSPModDelay line;
        line.init(&pool, CDSPModDelay::alignment(kRate, EFill::Zero));
        line.setDelay(5000);
        std::vector<double> x(6000, 1.0);
        line.process(x.data(), x.data(), 6000);
        EXPECT_EQ(line.getHeldBlockCount(), 6);
    }
    EXPECT_EQ(pool.freeCount(15), 6);
}

TEST_F(DelayLine, ValueWithTheDelayIsKept)
{
    CDSPModDelay line;
    line.init(&pool, {512, kFade, 0, EFill::Zero});
    EXPECT_EQ(line.getValue(), 0.5);
    line.setDelay(1, 0.25);
    EXPECT_EQ(line.getValue(), 0.25);
    EXPECT_EQ(line.getDelay(), 1);
    line.setDelay(-5); // no negative delays
    EXPECT_EQ(line.getDelay(), 0);
}

} // namespace
