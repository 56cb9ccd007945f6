// The large path's complex transforms at levels 0 to 3: the plain level's
// results under every scaling flag, in place and out of place, the orders
// on both sides of each bit-reversal threshold, the factor at recursive
// orders and the round trip. Specs and work buffers have exactly the
// reported sizes.
#include "FftLargeTest.h"
#include "FftLevelTest.h"
#include "fft/FftPlainComplex.h"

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

bool levelAvailable(uint32_t level)
{
    const bool available = cpuForceLevel(level) == kCpuOk;
    cpuInit();
    return available;
}

// The direction's result scaled as `flag` asks, and whether it is.
double factorOf(int32_t flag, int32_t n, bool inverse)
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

// One complex order: the plain level's forward and inverse transforms, and
// the levels whose large path covers it. Level 0 runs the source of level 1
// built for the baseline; above its tiled threshold (complex order 19) it is
// left to level 1 to keep the run short.
class FftLargeOrder : public ::testing::TestWithParam<int32_t> {
protected:
    int32_t n() const { return GetParam(); }
    std::vector<uint32_t> levels() const
    {
        std::vector<uint32_t> result;
        for (uint32_t level = n() > 19 ? 1 : 0; level < kLargeLevels; ++level)
            if (n() >= largeMembers(level).firstOrder && levelAvailable(level))
                result.push_back(level);
        return result;
    }
};

// Every level, direction and flag against the plain level within
// 4·(n + 1)·2^-52 of the largest output. A direction that the flag leaves
// unscaled runs the flag-8 code (its scaling field is 0), so it is the
// flag-8 row; from complex order 21 on, flags 1 and 2 (an exact factor, as
// at the lower orders and in the recursion test) are left out to keep the
// run short. In place gives the bits of out of place, and src stays as it
// was.
TEST_P(FftLargeOrder, AgreesWithThePlainLevelUnderEveryFlag)
{
    const size_t doubles = size_t(2) << n();
    const std::vector<double> src = quickDoubles(doubles, uint64_t(n()));
    std::vector<double> expected[2] = {std::vector<double>(doubles), std::vector<double>(doubles)};
    fft_plain::complexTransform(EFftDirection::Forward, src.data(), expected[0].data(), n());
    fft_plain::complexTransform(EFftDirection::Inverse, src.data(), expected[1].data(), n());
    const double largest[2] = {largestOf(expected[0]), largestOf(expected[1])};
    for (uint32_t level : levels()) {
        const CLargeMembers& members = largeMembers(level);
        for (int32_t flag : {kFftScaleNone, kFftScaleForward, kFftScaleInverse, kFftScaleBoth}) {
            CLargeSpec spec(level, n(), flag);
            for (bool inverse : {false, true}) {
                const double factor = factorOf(flag, n(), inverse);
                if (flag != kFftScaleNone && factor == 1.0)
                    continue;
                if (n() >= 21 && (flag == kFftScaleForward || flag == kFftScaleInverse))
                    continue;
                SCOPED_TRACE("level " + std::to_string(level) + " flag " + std::to_string(flag) +
                             (inverse ? " inverse" : " forward"));
                const Transform transform = inverse ? members.inverse : members.forward;
                const std::vector<double> copy = src;
                const std::vector<double> result = run(transform, spec, copy, n(), false);
                EXPECT_EQ(copy, src);
                double difference = 0.0;
                for (size_t i = 0; i < doubles; ++i)
                    difference = std::fmax(difference, std::fabs(result[i] - factor * expected[inverse][i]));
                EXPECT_LE(difference, 4.0 * (n() + 1) * std::ldexp(factor * largest[inverse], -52));
                if (flag == kFftScaleNone && (!inverse || n() <= 19)) {
                    const std::vector<double> inPlace = run(transform, spec, src, n(), true);
                    EXPECT_EQ(std::memcmp(inPlace.data(), result.data(), 8 * doubles), 0) << "in place";
                }
            }
        }
    }
}

// Unscaled forward then inverse gives M·x; scaled in both directions (flag
// 4, factor f), f²·M·x.
TEST_P(FftLargeOrder, RoundTripGivesMTimesTheInput)
{
    if (n() > 19)
        GTEST_SKIP() << "the first orders and the first tiled orders suffice";
    const size_t doubles = size_t(2) << n();
    const std::vector<double> src = quickDoubles(doubles, uint64_t(n()) + 7);
    for (uint32_t level : levels()) {
        for (int32_t flag : {kFftScaleNone, kFftScaleBoth}) {
            SCOPED_TRACE("level " + std::to_string(level) + " flag " + std::to_string(flag));
            CLargeSpec spec(level, n(), flag);
            const std::vector<double> spectrum = run(largeMembers(level).forward, spec, src, n(), false);
            const std::vector<double> back = run(largeMembers(level).inverse, spec, spectrum, n(), true);
            const double f = factorOf(flag, n(), false);
            const double scale = f * f * std::ldexp(1.0, n());
            std::vector<double> expected(src);
            for (double& x : expected)
                x *= scale;
            EXPECT_LE(largestDifference(back.data(), expected.data(), doubles),
                      8.0 * (n() + 1) * std::ldexp(scale, -52));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ComplexOrders, FftLargeOrder, ::testing::Range(15, 23),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return "N" + std::to_string(info.param);
                         });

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
