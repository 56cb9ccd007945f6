// The partitioned FFT convolution engine: the plans of the cost search, the
// output against a direct convolution of the input extended backwards by its
// first sample and delayed by the block size, independence from the call
// sizes, priming after a reset, and no pool traffic after the first block.
#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Processes/CPartitionedConvolver.h"
#include "Audio/Processes/CPartitionedConvolverSegment.h"

#include "support/TestNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace zel;
using zel::test::uniformNoise;

namespace {

// h convolved with x extended backwards by x[0].
std::vector<double> directConvolution(const std::vector<double>& h, const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        double sum = 0;
        // The index is unsigned, so n - t would wrap once t passes n. With three taps and n = 1
        // the sum is h[0]·x[1] + h[1]·x[0] + h[2]·x[0].
        for (size_t t = 0; t < h.size(); ++t)
            sum += h[t] * x[t > n ? 0 : n - t];
        y[n] = sum;
    }
    return y;
}

// A convolution of directConvolution delayed by `delay`: before it, the
// output of the first sample held forever.
std::vector<double> delayed(const std::vector<double>& y, const std::vector<double>& h, double first, int32_t delay)
{
    double steady = 0;
    for (double v : h)
        steady += v * first;
    std::vector<double> out(y.size(), steady);
    // The length stays that of y, so its last `delay` samples drop off. `delay` must not exceed
    // y.size(), or the source range would end before it begins.
    std::copy(y.begin(), y.end() - delay, out.begin() + delay);
    return out;
}

// Runs x through the convolver in calls of the given sizes, repeated.
std::vector<double> convolve(CPartitionedConvolver& convolver, const std::vector<double>& x,
                             const std::vector<int32_t>& callSizes)
{
    // NaN marks samples process() has not written: one left over fails closeTo() and a comparison
    // with ==.
    std::vector<double> y(x.size(), std::numeric_limits<double>::quiet_NaN());
    size_t at = 0;
    for (size_t call = 0; at < x.size(); ++call) {
        // The last call is cut to what is left: 100 samples with {30} run as 30, 30, 30, 10. The
        // sizes must be positive, since the loop ends only when `at` reaches the end.
        const int32_t n = std::min(callSizes[call % callSizes.size()], int32_t(x.size() - at));
        convolver.process(x.data() + at, y.data() + at, n);
        at += size_t(n);
    }
    return y;
}

// The largest difference, against Σ|h| · max|x|.
::testing::AssertionResult closeTo(const std::vector<double>& actual, const std::vector<double>& expected,
                                   const std::vector<double>& h, const std::vector<double>& x, double relative)
{
    double hSum = 0, xMax = 0;
    for (double v : h)
        hSum += std::fabs(v);
    for (double v : x)
        xMax = std::max(xMax, std::fabs(v));
    // No exact output can exceed Σ|h| · max|x|, so the bound follows the largest possible value
    // and not a sample that cancellation has brought close to zero.
    const double bound = relative * hSum * xMax;
    // The negated <= makes a NaN difference fail. `actual` must be at least as long as `expected`.
    for (size_t i = 0; i < expected.size(); ++i)
        if (!(std::fabs(actual[i] - expected[i]) <= bound))
            return ::testing::AssertionFailure()
                << "sample " << i << ": " << actual[i] << " against " << expected[i] << " (bound " << bound << ")";
    return ::testing::AssertionSuccess();
}

class Convolver : public ::testing::Test {
protected:
    CAudioBufferPool pool;
};

TEST_F(Convolver, SegmentsFollowThePlanSearch)
{
    struct Segment {
        int32_t blockSize, partitions;
    };
    struct Case {
        int32_t taps, blockSize;
        std::vector<Segment> segments;
    };
    // Partitions times block sizes must add up to at least the taps: 1000 taps at 64 need 3·64 +
    // 4·256 = 1216, as three blocks of 256 would reach only 960. A larger segment starts at the
    // tap equal to its own block size less the first one's: 256 at tap 192, 1024 at tap 960.
    const Case cases[] = {
        {1, 64, {{64, 1}}},
        {64, 64, {{64, 1}}},
        {65, 64, {{64, 2}}},
        {100, 64, {{64, 2}}},
        {661, 64, {{64, 3}, {256, 2}}},
        {1000, 64, {{64, 3}, {256, 4}}},
        {10000, 64, {{64, 3}, {256, 3}, {1024, 9}}},
        {661, 128, {{128, 6}}},
        {661, 32, {{32, 3}, {128, 5}}},
        {1063, 128, {{128, 9}}},
        {65, 32, {{32, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.taps << " taps, B " << c.blockSize);
        const std::vector<double> h = uniformNoise(size_t(c.taps), 1);
        CPartitionedConvolver convolver;
        ASSERT_TRUE(convolver.init(&pool, c.blockSize, h.data(), c.taps));
        EXPECT_EQ(convolver.blockSize(), c.blockSize);
        // Stops here on a mismatch, because the loop indexes c.segments by the convolver's count.
        ASSERT_EQ(convolver.segmentCount(), int32_t(c.segments.size()));
        for (int32_t i = 0; i < convolver.segmentCount(); ++i) {
            EXPECT_EQ(convolver.segment(i).blockSize(), c.segments[size_t(i)].blockSize) << "segment " << i;
            EXPECT_EQ(convolver.segment(i).partitionCount(), c.segments[size_t(i)].partitions) << "segment " << i;
        }
    }
}

TEST_F(Convolver, OutputIsTheResponseDelayedByTheBlockSize)
{
    for (int32_t taps : {1, 64, 65, 1000, 10000}) {
        const std::vector<double> h = uniformNoise(size_t(taps), uint32_t(taps));
        const std::vector<double> x = uniformNoise(size_t(taps) + 3000, 7);
        const std::vector<double> reference = directConvolution(h, x);
        for (int32_t blockSize : {16, 32, 64, 128}) {
            SCOPED_TRACE(testing::Message() << taps << " taps, B " << blockSize);
            CPartitionedConvolver convolver;
            ASSERT_TRUE(convolver.init(&pool, blockSize, h.data(), taps));
            // calls across block boundaries of every segment
            const std::vector<double> y = convolve(convolver, x, {1, blockSize - 1, 3 * blockSize + 5, 97});
            EXPECT_TRUE(closeTo(y, delayed(reference, h, x[0], blockSize), h, x, 1e-12));
        }
    }
}

TEST_F(Convolver, CallsOfOneFrameAndOfFourBlocksGiveTheSameBits)
{
    const std::vector<double> h = uniformNoise(1000, 3), x = uniformNoise(5000, 4);
    std::vector<double> results[2];
    // One call of 256 frames spans four blocks of the first segment and one whole block of the
    // second, while calls of one frame must gather both piece by piece.
    const int32_t callSizes[2] = {1, 4 * 64};
    for (int run = 0; run < 2; ++run) {
        CPartitionedConvolver convolver;
        ASSERT_TRUE(convolver.init(&pool, 64, h.data(), 1000));
        ASSERT_EQ(convolver.segmentCount(), 2);
        results[run] = convolve(convolver, x, {callSizes[run]});
    }
    // This is stricter than a tolerance or ==: even 0.0 against -0.0 would fail.
    EXPECT_EQ(0, std::memcmp(results[0].data(), results[1].data(), x.size() * sizeof(double)));
}

TEST_F(Convolver, ConstantInputIsSteadyFromTheFirstSample)
{
    const std::vector<double> h = uniformNoise(10000, 5);
    double steady = 0;
    for (double v : h)
        steady += 0.7 * v;
    // With 4000 samples the taps from 4000 on never meet real input, so their share of the steady
    // value can come only from the priming.
    const std::vector<double> x(4000, 0.7);
    CPartitionedConvolver convolver;
    ASSERT_TRUE(convolver.init(&pool, 64, h.data(), 10000));
    ASSERT_EQ(convolver.segmentCount(), 3);
    const std::vector<double> y = convolve(convolver, x, {100});
    EXPECT_TRUE(closeTo(y, std::vector<double>(x.size(), steady), h, x, 1e-12));
}

TEST_F(Convolver, UnitImpulseResponseIsAPureDelay)
{
    std::vector<double> h(1000, 0.0);
    h[0] = 1.0;
    const std::vector<double> x = uniformNoise(4000, 6);
    CPartitionedConvolver convolver;
    ASSERT_TRUE(convolver.init(&pool, 64, h.data(), 1000));
    const std::vector<double> y = convolve(convolver, x, {64});
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR(y[n], x[n < 64 ? 0 : n - 64], 1e-14) << "sample " << n;
}

TEST_F(Convolver, ResetMidStreamPrimesFromTheNextBlock)
{
    const std::vector<double> h = uniformNoise(661, 8), before = uniformNoise(1500, 9), after = uniformNoise(3000, 10);
    CPartitionedConvolver running, fresh;
    ASSERT_TRUE(running.init(&pool, 64, h.data(), 661));
    ASSERT_TRUE(fresh.init(&pool, 64, h.data(), 661));
    // 1500 samples end 28 into a block of 64 and 220 into a block of 256, so reset() meets partly
    // filled blocks.
    convolve(running, before, {37}); // stops in the middle of a block of each segment
    running.reset();
    const std::vector<double> y = convolve(running, after, {50});
    // Exact equality needs reset() to drop the old samples and the block position but keep the
    // response, as init() is not called again. The direct convolution below rules out that both
    // agree on a wrong result.
    EXPECT_EQ(y, convolve(fresh, after, {50}));
    EXPECT_TRUE(closeTo(y, delayed(directConvolution(h, after), h, after[0], 64), h, after, 1e-12));
}

TEST_F(Convolver, NonFiniteInputLeavesNothingBehind)
{
    // Each sample reaches the output through at most P + 2 blocks of a
    // segment (64 x 3, 256 x 4 here); after that the output is the finite
    // convolution again.
    const std::vector<double> h = uniformNoise(1000, 14);
    std::vector<double> x = uniformNoise(8000, 15);
    x[100] = std::numeric_limits<double>::quiet_NaN();
    x[200] = std::numeric_limits<double>::infinity();
    CPartitionedConvolver convolver;
    ASSERT_TRUE(convolver.init(&pool, 64, h.data(), 1000));
    const std::vector<double> y = convolve(convolver, x, {64});
    // The last non-finite sample, the delay, the response length and P + 2 = 6 blocks of 256 add
    // up to 2800.
    const size_t clean = 200 + 64 + 1000 + 6 * 256;
    // Starts at 1600, past both non-finite samples, so the reference stays finite. The first 1200
    // samples are a run-up: the reference extends tail[0] backwards where the engine saw other
    // input, and that difference is gone after 1000 taps and 64 samples of delay.
    std::vector<double> tail(x.begin() + ptrdiff_t(clean) - 1200, x.end());
    const std::vector<double> expected = delayed(directConvolution(h, tail), h, tail[0], 64);
    const std::vector<double> actual(y.end() - ptrdiff_t(tail.size()), y.end());
    EXPECT_TRUE(closeTo(std::vector<double>(actual.begin() + 1200, actual.end()),
                        std::vector<double>(expected.begin() + 1200, expected.end()), h, tail, 1e-12));
}

TEST_F(Convolver, TakesNothingFromThePoolAfterTheFirstBlock)
{
    // Blocks the engine took stay taken until it is destroyed: the pool's free
    // lists afterwards count everything it ever took.
    const std::vector<double> h = uniformNoise(10000, 11), x = uniformNoise(20000, 12);
    auto freeCounts = [&](bool longRun) {
        CAudioBufferPool own;
        {
            CPartitionedConvolver convolver;
            EXPECT_TRUE(convolver.init(&own, 32, h.data(), 10000));
            std::vector<double> y(x.size());
            convolver.process(x.data(), y.data(), 32);
            if (longRun) {
                convolve(convolver, x, {1, 31, 700});
                convolver.reset();
                convolve(convolver, x, {4096});
            }
        }
        // The convolver's scope has closed, so its blocks are back in the pool; counting any
        // earlier would miss them.
        std::vector<int32_t> counts;
        for (int32_t list = 0; list < CAudioBufferPool::kListCount; ++list)
            counts.push_back(own.freeCount(list));
        return counts;
    };
    EXPECT_EQ(freeCounts(true), freeCounts(false));
}

TEST_F(Convolver, WithoutTapsTheOutputIsSilent)
{
    CPartitionedConvolver convolver;
    ASSERT_TRUE(convolver.init(&pool, 64, nullptr, 0));
    EXPECT_EQ(convolver.segmentCount(), 0);
    const std::vector<double> x = uniformNoise(100, 13);
    // convolve() fills its output with NaN first, so zeros here mean that process() wrote them.
    EXPECT_EQ(convolve(convolver, x, {30}), std::vector<double>(100, 0.0));
}

TEST_F(Convolver, BlockSizesOutsideTheRangeAreHeldToIt)
{
    struct Case {
        int32_t asked, used;
    };
    const Case cases[] = {{1, 16}, {8, 16}, {100, 128}, {16384, 16384}, {1 << 20, 16384}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const double h[2] = {0.5, 0.25};
        CPartitionedConvolver convolver;
        ASSERT_TRUE(convolver.init(&pool, c.asked, h, 2));
        EXPECT_EQ(convolver.blockSize(), c.used);
        std::vector<double> x(size_t(c.used) + 4, 0.0);
        // The impulse sits at 1 because the first sample is extended backwards: at 0 it would act
        // as a constant 1 before the start. For a block of 16 the taps come out at y[17] and
        // y[18], with y[16] still 0.
        x[1] = 1.0;
        const std::vector<double> y = convolve(convolver, x, {1000});
        EXPECT_NEAR(y[size_t(c.used) + 1], 0.5, 1e-15);
        EXPECT_NEAR(y[size_t(c.used) + 2], 0.25, 1e-15);
        EXPECT_NEAR(y[size_t(c.used)], 0.0, 1e-15);
    }
}

TEST(ConvolverLatency, LatencyValuesAreHeldToTheEnginesBlockSizes)
{
    struct Case {
        double latency;
        int32_t blockSize;
    };
    // The block size is 2 to the power of the rounded latency, with the exponent held to 4..14.
    // 6.49 gives 6 and so 64, 6.5 rounds up to 7 and so 128, and 14.6 rounds to 15 and is cut to
    // 14. NaN has no place in that order and gives 128.
    const Case cases[] = {
        {-3, 16},
        {0, 16},
        {3.4, 16},
        {4, 16},
        {5, 32},
        {6, 64},
        {6.49, 64},
        {6.5, 128},
        {7, 128},
        {13.5, 16384},
        {14, 16384},
        {14.6, 16384},
        {30, 16384},
        {std::numeric_limits<double>::quiet_NaN(), 128},
        {std::numeric_limits<double>::infinity(), 16384},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPartitionedConvolver::blockSizeForLatency(c.latency), c.blockSize) << "latency " << c.latency;
}

} // namespace
