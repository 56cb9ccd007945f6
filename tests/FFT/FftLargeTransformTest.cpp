// The large path at levels 0 to 3 through the public real transforms of
// each level: the plain level's results under every scaling flag, in place
// and out of place, the orders on both sides of each bit-reversal
// threshold, the round trip; and through the complex transforms, the
// factor at recursive orders and the order above the out-of-place tiled
// reversal. Specs and work buffers have exactly the reported sizes.
#include "FftLargeTest.h"
#include "FftLevelTest.h"
#include "fft/FftPlainComplex.h"

#include <algorithm>
#include <string>

namespace zel::test {
namespace {

// Values in [-1, 1) from a linear congruential generator: cheap enough for
// arrays of millions.
std::vector<double> quickDoubles(size_t count, uint64_t seed)
{
    std::vector<double> v(count);
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (double& x : v) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        x = double(int64_t(state >> 11) - (int64_t(1) << 52)) * 0x1p-52;
    }
    return v;
}

// The direction's result scaled as `flag` asks, and whether it is.
double factorOfComplexOrder(int32_t flag, int32_t n, bool inverse)
{
    const double points = std::ldexp(1.0, n + 1);
    if (flag == kFftScaleBoth)
        return 1.0 / std::sqrt(points);
    if (flag == (inverse ? kFftScaleInverse : kFftScaleForward))
        return 1.0 / points;
    return 1.0;
}

using Transform = void (*)(const CFftSpecHeader*, const double*, double*, int32_t, void*);

// Runs a transform of complex order n from src into a fresh exact block (or
// in place on a copy) and returns the result.
std::vector<double> run(Transform transform, CLargeSpec& spec, const std::vector<double>& src, int32_t n,
                        bool inPlace)
{
    const size_t doubles = size_t(2) << n;
    CExactBlock dst(8 * doubles);
    if (inPlace) {
        std::memcpy(dst.doubles(), src.data(), 8 * doubles);
        transform(spec.header(), dst.doubles(), dst.doubles(), n, spec.work().bytes());
    } else {
        transform(spec.header(), src.data(), dst.doubles(), n, spec.work().bytes());
    }
    return std::vector<double>(dst.doubles(), dst.doubles() + doubles);
}

// The bits of the doubles, summed: whether src stayed as it was.
uint64_t checksum(const std::vector<double>& v)
{
    uint64_t sum = 0;
    for (double x : v) {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        sum = sum * 31 + bits;
    }
    return sum;
}

// The direction's factor under a flag (1 where the direction is unscaled).
double realFactorOf(int32_t flag, int32_t order, bool inverse)
{
    return factorOfComplexOrder(flag, order - 1, inverse);
}

// One real order (16 to 23; 24 to 28 under the opt-in label fft-huge): the
// plain level's forward and inverse transforms, and the levels whose large
// path serves it. Level 0 runs the source of level 1 built for the
// baseline; above real order 20 (its tiled reversal begins at 20) it is
// left to level 1 to keep the run short.
class FftLargeOrder : public ::testing::TestWithParam<int32_t> {
protected:
    int32_t order() const { return GetParam(); }
    std::vector<uint32_t> levels() const
    {
        std::vector<uint32_t> result;
        for (uint32_t level = order() > 20 ? 1 : 0; level < kLargeLevels; ++level)
            if (order() > largeMembers(level).firstOrder && levelAvailable(level))
                result.push_back(level);
        return result;
    }
};

// The table over level, direction and flag: the public real transforms
// against the plain level within 4·order·2^-52 of the largest output. A
// direction that the flag leaves unscaled runs the flag-8 code (its scaling
// field is 0), so it is the flag-8 row; from real order 22 on, flags 1 and 2
// (an exact factor, as at the lower orders and in the recursion test) are
// left out to keep the run short. The forward transform in place gives the
// bits of out of place (which covers both sides of every bit-reversal
// threshold), and src stays as it was.
TEST_P(FftLargeOrder, AgreesWithThePlainLevelUnderEveryFlag)
{
    const size_t count = size_t(1) << order();
    const std::vector<double> src = quickDoubles(count, uint64_t(order()));
    const uint64_t srcSum = checksum(src);
    // One direction at a time: at order 28 an array takes 2 GiB.
    for (bool inverse : {false, true}) {
        const std::vector<double> expected = plainTransform(order(), inverse, src);
        ASSERT_EQ(expected.size(), src.size());
        const double largest = largestOf(expected);
        for (uint32_t level : levels()) {
            for (int32_t flag : {kFftScaleNone, kFftScaleForward, kFftScaleInverse, kFftScaleBoth}) {
                const double factor = realFactorOf(flag, order(), inverse);
                if (flag != kFftScaleNone && factor == 1.0)
                    continue;
                if (order() >= 22 && (flag == kFftScaleForward || flag == kFftScaleInverse))
                    continue;
                SCOPED_TRACE("level " + std::to_string(level) + " flag " + std::to_string(flag) +
                             (inverse ? " inverse" : " forward"));
                CLevelRealSpec spec(fftLevelMembers(level), order(), flag);
                ASSERT_EQ(spec.status(), kFftOk);
                std::vector<double> result = spec.run(inverse, src, false);
                EXPECT_EQ(checksum(src), srcSum);
                double difference = 0.0;
                for (size_t i = 0; i < count; ++i)
                    difference = std::fmax(difference, std::fabs(result[i] - factor * expected[i]));
                EXPECT_LE(difference, 4.0 * order() * std::ldexp(factor * largest, -52));
                if (flag == kFftScaleNone && !inverse) {
                    const std::vector<double> outOfPlace = std::move(result);
                    const std::vector<double> inPlace = spec.run(inverse, src, true);
                    EXPECT_EQ(std::memcmp(inPlace.data(), outOfPlace.data(), 8 * count), 0) << "in place";
                }
            }
        }
    }
}

// Unscaled forward then inverse gives N·x; scaled in both directions (flag
// 4, factor f), f²·N·x = x.
TEST_P(FftLargeOrder, RoundTripGivesNTimesTheInput)
{
    if (order() > 20)
        GTEST_SKIP() << "the first orders and the first tiled orders suffice";
    const size_t count = size_t(1) << order();
    const std::vector<double> src = quickDoubles(count, uint64_t(order()) + 7);
    for (uint32_t level : levels()) {
        for (int32_t flag : {kFftScaleNone, kFftScaleBoth}) {
            SCOPED_TRACE("level " + std::to_string(level) + " flag " + std::to_string(flag));
            CLevelRealSpec spec(fftLevelMembers(level), order(), flag);
            const std::vector<double> back = spec.run(true, spec.run(false, src, false), true);
            const double f = realFactorOf(flag, order(), false);
            const double scale = f * f * double(count);
            std::vector<double> expected(src);
            for (double& x : expected)
                x *= scale;
            EXPECT_LE(largestDifference(back.data(), expected.data(), count), 8.0 * order() * std::ldexp(scale, -52));
        }
    }
}

std::string realOrderName(const ::testing::TestParamInfo<int32_t>& info)
{
    return "Order" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(RealOrders, FftLargeOrder, ::testing::Range(16, 24), realOrderName);

// Orders 24 to 28: order 28 needs about 1.1 GB of spec, 0.5 GB of
// initialisation buffer and 2 GiB an array. Opt in: ctest -L fft-huge (with
// ZEL_FFT_HUGE_TESTS=ON), or test_fft --gtest_also_run_disabled_tests
// --gtest_filter='*FftLargeOrder*'.
INSTANTIATE_TEST_SUITE_P(DISABLED_HugeRealOrders, FftLargeOrder, ::testing::Range(24, 29), realOrderName);

// Arrays 8 bytes off a 16-byte boundary (rows, gathers, scatters and the
// bit reversal on their unaligned paths) give the bits of aligned ones, in
// place and out of place, at the first order and the first tiled order.
TEST(FftLargeTransform, UnalignedArraysGiveTheBitsOfAlignedOnes)
{
    for (uint32_t level = 0; level < kLargeLevels; ++level) {
        if (!levelAvailable(level))
            continue;
        const CLargeMembers& members = largeMembers(level);
        for (int32_t n : {members.firstOrder, members.rules->tiledFrom}) {
            SCOPED_TRACE("level " + std::to_string(level) + " n " + std::to_string(n));
            CLargeSpec spec(level, n);
            const size_t doubles = size_t(2) << n;
            const std::vector<double> src = quickDoubles(doubles, uint64_t(n) + 11);
            for (Transform transform : {members.forward, members.inverse}) {
                const std::vector<double> aligned = run(transform, spec, src, n, false);
                for (bool inPlace : {false, true}) {
                    CExactBlock from(8 * doubles + 8), to(8 * doubles + 8);
                    double* srcOff = from.doubles() + 1;
                    double* dstOff = inPlace ? srcOff : to.doubles() + 1;
                    std::memcpy(srcOff, src.data(), 8 * doubles);
                    transform(spec.header(), srcOff, dstOff, n, spec.work().bytes());
                    EXPECT_EQ(std::memcmp(dstOff, aligned.data(), 8 * doubles), 0) << "in place " << inPlace;
                }
            }
        }
    }
}

// The forward transform of the tone e^(2πi·f·j/M) is M at bin f and zero
// elsewhere, to rounding; any misplaced value shows.
void expectTone(const std::vector<double>& spectrum, int32_t n, size_t bin, double scale)
{
    const size_t count = size_t(1) << n;
    const double peak = scale * double(count), bound = 4.0 * (n + 1) * std::ldexp(peak, -52) * 64;
    for (size_t k = 0; k < count; ++k) {
        const double re = spectrum[2 * k] - (k == bin ? peak : 0.0), im = spectrum[2 * k + 1];
        ASSERT_LE(std::fabs(re) + std::fabs(im), bound) << "bin " << k;
    }
}

std::vector<double> tone(int32_t n, size_t bin)
{
    const size_t count = size_t(1) << n;
    std::vector<double> v(2 * count);
    const long double step = 2.0L * 3.141592653589793238462643383279502884L / (long double)(count);
    for (size_t j = 0; j < count; ++j) {
        const long double angle = step * (long double)((bin * j) & (count - 1));
        v[2 * j] = double(std::cos(angle));
        v[2 * j + 1] = double(std::sin(angle));
    }
    return v;
}

// Complex order 23 at levels 2 and 3: above the tiled reversal out of place,
// a copy in steps and the in-place reversal (which runs alone in place at
// order 22).
TEST(FftLargeTransform, Order23AtLevels2And3CopiesThenReversesInPlace)
{
    const int32_t n = 23;
    const size_t bin = 0x2A5F3;
    const std::vector<double> src = tone(n, bin);
    for (uint32_t level : {2u, 3u}) {
        if (!levelAvailable(level))
            continue;
        SCOPED_TRACE(level);
        CLargeSpec spec(level, n);
        const std::vector<double> result = run(largeMembers(level).forward, spec, src, n, false);
        expectTone(result, n, bin, 1.0);
    }
}

// At the first recursive order of levels 0-1 the factor is applied once:
// flag 1 gives the bits of flag 8 divided by N, a power of two. (Level 0
// and the inverse run the same code, covered at the lower orders.)
TEST(FftLargeTransform, FactorOnceAtTheFirstRecursiveOrder)
{
    const int32_t n = 23;
    const size_t bin = 0x1D2C5;
    const std::vector<double> src = tone(n, bin);
    const double oneOverN = std::ldexp(1.0, -(n + 1));
    const struct {
        uint32_t level;
        bool inverse;
    } cases[] = {{1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const Transform transform = c.inverse ? largeMembers(c.level).inverse : largeMembers(c.level).forward;
        std::vector<double> unscaled;
        {
            CLargeSpec spec(c.level, n, kFftScaleNone);
            unscaled = run(transform, spec, src, n, false);
        }
        // The inverse turns the other way: its peak is at M - f.
        expectTone(unscaled, n, c.inverse ? (size_t(1) << n) - bin : bin, 1.0);
        CLargeSpec spec(c.level, n, c.inverse ? kFftScaleInverse : kFftScaleForward);
        const std::vector<double> scaled = run(transform, spec, src, n, false);
        for (double& x : unscaled)
            x *= oneOverN;
        EXPECT_EQ(std::memcmp(scaled.data(), unscaled.data(), 8 * scaled.size()), 0);
    }
}

} // namespace
} // namespace zel::test
