// The level-4 large path through its complex transform and through the
// public real transforms of level 4: the plain level's results under every
// flag within 4·order·2^-52 of the largest output, in place as out of
// place, the impulse, and the recursion's layout and scaling at the orders
// that split their rows again (under the opt-in label fft-huge with the
// other real orders 24 to 28). Specs, initialisation and work buffers have
// exactly the reported sizes. Skipped where the processor lacks AVX.
#include "FftLargeTest.h"
#include "FftLevelTest.h"
#include "fft/FftPlainComplex.h"
#include "support/TestNoise.h"

#include <algorithm>
#include <string>

namespace zel::test {
namespace {

double factorOf(int32_t flag, int32_t order, bool inverse)
{
    const double points = std::ldexp(1.0, order);
    if (flag == kFftScaleBoth)
        return 1.0 / std::sqrt(points);
    if (flag == (inverse ? kFftScaleInverse : kFftScaleForward))
        return 1.0 / points;
    return 1.0;
}

// One real order: 16 and 17 (the medium path's two recombination forms,
// next to the large path), 19 to 23 by default, 24 to 28 under fft-huge.
class FftLargeAvxOrder : public ::testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        if (!largeAvxAvailable())
            GTEST_SKIP() << "this processor lacks AVX (level 4)";
    }
    int32_t order() const { return GetParam(); }
};

// The table over direction and flag: level 4 against the plain level. A
// direction the flag leaves unscaled runs the flag-8 code and is that row.
// Unscaled, in place gives the bits of out of place (the tiled reversal out
// of place up to real order 23, the copy first from 24).
TEST_P(FftLargeAvxOrder, AgreesWithThePlainLevelUnderEveryFlag)
{
    const size_t count = size_t(1) << order();
    const std::vector<double> src = uniformNoise(count, uint32_t(order()));
    for (bool inverse : {false, true}) {
        const std::vector<double> expected = plainTransform(order(), inverse, src);
        ASSERT_EQ(expected.size(), src.size());
        const double largest = largestOf(expected);
        for (int32_t flag : {kFftScaleNone, kFftScaleForward, kFftScaleInverse, kFftScaleBoth}) {
            const double factor = factorOf(flag, order(), inverse);
            if (flag != kFftScaleNone && factor == 1.0)
                continue;
            // From real order 22 on the exact factor of flags 1 and 2 is left
            // to the lower orders, to keep the run short.
            if (order() >= 22 && (flag == kFftScaleForward || flag == kFftScaleInverse))
                continue;
            SCOPED_TRACE("flag " + std::to_string(flag) + (inverse ? " inverse" : " forward"));
            CLevelRealSpec spec(fftLevelMembers(kLargeAvxLevel), order(), flag);
            ASSERT_EQ(spec.status(), kFftOk);
            const std::vector<double> result = spec.run(inverse, src, false);
            double difference = 0.0;
            for (size_t i = 0; i < count; ++i)
                difference = std::fmax(difference, std::fabs(result[i] - factor * expected[i]));
            EXPECT_LE(difference, 4.0 * order() * std::ldexp(factor * largest, -52));
            if (flag == kFftScaleNone) {
                EXPECT_TRUE(spec.run(inverse, src, true) == result) << "in place";
            }
        }
    }
}

// An impulse without scaling: DC 1, Nyquist 1, every bin 1 + 0i.
TEST_P(FftLargeAvxOrder, ImpulseGivesAFlatSpectrum)
{
    if (order() > 19 && order() < 24)
        GTEST_SKIP() << "one default order is enough";
    std::vector<double> impulse(size_t(1) << order(), 0.0);
    impulse[0] = 1.0;
    CLevelRealSpec spec(fftLevelMembers(kLargeAvxLevel), order(), kFftScaleNone);
    ASSERT_EQ(spec.status(), kFftOk);
    const std::vector<double> spectrum = spec.run(false, impulse, false);
    for (size_t i = 0; i < spectrum.size(); ++i)
        ASSERT_NEAR(spectrum[i], i < 2 || i % 2 == 0 ? 1.0 : 0.0, 1e-13) << "at " << i;
}

INSTANTIATE_TEST_SUITE_P(Orders, FftLargeAvxOrder, ::testing::Values(16, 17, 19, 20, 21, 22, 23));
INSTANTIATE_TEST_SUITE_P(DISABLED_HugeRealOrders, FftLargeAvxOrder, ::testing::Range(24, 29));

// Complex order 18 (real 19): rows of 2^14 and two radix-4 stages; the
// complex transform against the plain one, and the factor applied once.
TEST(FftLargeAvxComplex, Order18AgreesWithThePlainTransformAndScalesOnce)
{
    if (!largeAvxAvailable())
        GTEST_SKIP() << "this processor lacks AVX (level 4)";
    constexpr int32_t kOrder = 18;
    const size_t doubles = size_t(2) << kOrder;
    const std::vector<double> src = uniformNoise(doubles, 18);
    for (EFftDirection direction : {EFftDirection::Forward, EFftDirection::Inverse}) {
        const bool inverse = direction == EFftDirection::Inverse;
        SCOPED_TRACE(inverse ? "inverse" : "forward");
        std::vector<double> expected(doubles);
        fft_plain::complexTransform(direction, src.data(), expected.data(), kOrder);
        const double largest = largestOf(expected);
        for (int32_t flag : {kFftScaleNone, inverse ? kFftScaleInverse : kFftScaleForward}) {
            CLargeSpec spec(kLargeAvxLevel, kOrder, flag);
            EXPECT_EQ(kFftSizeRulesAvx.split[kOrder], 4);
            const double factor = flag == kFftScaleNone ? 1.0 : spec.header()->factor;
            CExactBlock dst(8 * doubles);
            (inverse ? fft_avx::fftLargeInverse : fft_avx::fftLargeForward)(spec.header(), src.data(), dst.doubles(),
                                                                            kOrder, spec.work().bytes());
            double difference = 0.0;
            for (size_t i = 0; i < doubles; ++i)
                difference = std::fmax(difference, std::fabs(dst.doubles()[i] - factor * expected[i]));
            EXPECT_LE(difference, 4.0 * kOrder * std::ldexp(factor * largest, -52)) << "flag " << flag;
        }
    }
}

// Complex orders 26 and 27 split their rows of 2^18 and 2^19 once more: the
// depth-1 table lies before the depth-0 table, and the factor is applied
// once through the recursion (order 26, forward, flag 1, against flag 8).
TEST(DISABLED_HugeRealOrders, RecursiveOrdersLayOutTwoDepthsAndScaleOnce)
{
    if (!largeAvxAvailable())
        GTEST_SKIP() << "this processor lacks AVX (level 4)";
    for (int32_t m : {26, 27}) {
        CLargeSpec spec(kLargeAvxLevel, m);
        EXPECT_NE(spec.header()->depthTables[1], nullptr);
        EXPECT_LT(spec.header()->depthTables[1], spec.header()->depthTables[0]);
        EXPECT_EQ(spec.header()->depthTables[2], nullptr);
        EXPECT_LE(spec.end(), spec.tableStart() + spec.specSize());
    }
    constexpr int32_t kOrder = 26;
    const size_t doubles = size_t(2) << kOrder;
    const std::vector<double> src = uniformNoise(doubles, 26);
    CExactBlock plain(8 * doubles), scaled(8 * doubles);
    {
        CLargeSpec spec(kLargeAvxLevel, kOrder);
        fft_avx::fftLargeForward(spec.header(), src.data(), plain.doubles(), kOrder, spec.work().bytes());
    }
    CLargeSpec spec(kLargeAvxLevel, kOrder, kFftScaleForward);
    fft_avx::fftLargeForward(spec.header(), src.data(), scaled.doubles(), kOrder, spec.work().bytes());
    double largest = 0.0, difference = 0.0;
    for (size_t i = 0; i < doubles; ++i) {
        largest = std::fmax(largest, std::fabs(plain.doubles()[i]));
        difference =
            std::fmax(difference, std::fabs(scaled.doubles()[i] * std::ldexp(1.0, kOrder + 1) - plain.doubles()[i]));
    }
    EXPECT_LE(difference, 4.0 * kOrder * std::ldexp(largest, -52));
}

} // namespace
} // namespace zel::test
