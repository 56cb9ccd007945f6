// The small-order kernels at every level: the values they must give, the
// constants they are built on, and order 0's bit-exact copy.
#include "fft/FftReal.h"
#include "fft/FftSmallConstants.h"

#include "SmallKernelTest.h"

#include <array>
#include <bit>
#include <complex>
#include <limits>

namespace zel::test {
namespace {

using SmallKernelValues = FftLevelTest;
ZEL_FFT_AT_EVERY_LEVEL(SmallKernelValues);

constexpr EFftDirection kForward = EFftDirection::Forward;
constexpr EFftDirection kInverse = EFftDirection::Inverse;
const double kSqrtHalf = std::bit_cast<double>(uint64_t(0x3FE6A09E667F3BCD));
const double kSqrtTwo = std::bit_cast<double>(uint64_t(0x3FF6A09E667F3BCD));

// The slot's result for src, out of place.
std::vector<double> run(uint32_t level, const CSmallSlot& slot, std::vector<double> src, double factor = 1.0)
{
    std::vector<double> dst(src.size());
    runSmallSlot(level, slot, src.data(), dst.data(), factor);
    return dst;
}

CSmallSlot real(EFftDirection direction, int index, bool scaled = false)
{
    return {direction, false, scaled, index};
}

CSmallSlot complex(EFftDirection direction, int index, bool scaled = false)
{
    return {direction, true, scaled, index};
}

// Every value equal, sign of zero included.
::testing::AssertionResult exactly(const std::vector<double>& actual, const std::vector<double>& expected)
{
    return sameBits(actual.data(), expected.data(), expected.size());
}

// The constants by bit pattern: correctly rounded but for the two sines
// that are one unit in the last place low.
TEST(SmallKernelConstants, HaveTheirBitPatterns)
{
    struct CRow {
        const char* name;
        double value;
        uint64_t bits;
        long double exact;
        int ulpsLow;
    };
    const long double pi = 3.141592653589793238462643383279502884L;
    const CRow rows[] = {
        {"sqrt(1/2)", kFftSqrtHalf, 0x3FE6A09E667F3BCD, sqrtl(0.5L), 0},
        {"sqrt(2)", kFftSqrtTwo, 0x3FF6A09E667F3BCD, sqrtl(2.0L), 0},
        {"cos(pi/8)", kFftCosPi8, 0x3FED906BCF328D46, cosl(pi / 8), 0},
        {"sin(pi/8)", kFftSinPi8, 0x3FD87DE2A6AEA963, sinl(pi / 8), 0},
        {"cos(pi/16)", kFftCosPi16, 0x3FEF6297CFF75CB0, cosl(pi / 16), 0},
        {"sin(pi/16)", kFftSinPi16, 0x3FC8F8B83C69A60A, sinl(pi / 16), 1},
        {"cos(3pi/16)", kFftCos3Pi16, 0x3FEA9B66290EA1A3, cosl(3 * pi / 16), 0},
        {"sin(3pi/16)", kFftSin3Pi16, 0x3FE1C73B39AE68C8, sinl(3 * pi / 16), 0},
        {"cos(pi/32)", kFftCosPi32, 0x3FEFD88DA3D12526, cosl(pi / 32), 0},
        {"sin(pi/32)", kFftSinPi32, 0x3FB917A6BC29B42C, sinl(pi / 32), 0},
        {"cos(3pi/32)", kFftCos3Pi32, 0x3FEE9F4156C62DDA, cosl(3 * pi / 32), 0},
        {"sin(3pi/32)", kFftSin3Pi32, 0x3FD294062ED59F05, sinl(3 * pi / 32), 1},
        {"cos(5pi/32)", kFftCos5Pi32, 0x3FEC38B2F180BDB1, cosl(5 * pi / 32), 0},
        {"sin(5pi/32)", kFftSin5Pi32, 0x3FDE2B5D3806F63B, sinl(5 * pi / 32), 0},
        {"cos(7pi/32)", kFftCos7Pi32, 0x3FE8BC806B151741, cosl(7 * pi / 32), 0},
        {"sin(7pi/32)", kFftSin7Pi32, 0x3FE44CF325091DD6, sinl(7 * pi / 32), 0},
    };
    for (const CRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(std::bit_cast<uint64_t>(row.value), row.bits);
        // The correctly rounded value, `ulpsLow` units below.
        const double rounded = double(row.exact);
        EXPECT_EQ(std::bit_cast<uint64_t>(rounded) - row.bits, uint64_t(row.ulpsLow));
    }
}

TEST_P(SmallKernelValues, OrderZeroCopiesTheBitPattern)
{
    const double nan = std::bit_cast<double>(uint64_t(0x7FF800000000BEEF));
    for (EFftDirection direction : {kForward, kInverse}) {
        EXPECT_TRUE(exactly(run(level(), real(direction, 0), {nan}), {nan}));
        EXPECT_TRUE(exactly(run(level(), real(direction, 0), {-0.0}), {-0.0}));
        EXPECT_TRUE(exactly(run(level(), complex(direction, 0), {nan, -0.0}), {nan, -0.0}));
        EXPECT_TRUE(exactly(run(level(), real(direction, 0, true), {3.0}, 0.5), {1.5}));
        EXPECT_TRUE(exactly(run(level(), real(direction, 1), {5.0, 2.0}), {7.0, 3.0}));
    }
}

TEST_P(SmallKernelValues, ForwardRealKernelsGiveTheListedSpectra)
{
    EXPECT_TRUE(exactly(run(level(), real(kForward, 2), {1, 2, 3, 4}), {10, -2, -2, 2}));
    EXPECT_TRUE(exactly(run(level(), real(kForward, 2, true), {1, 0, 0, 0}, 0.25), {0.25, 0.25, 0.25, 0}));
    EXPECT_TRUE(exactly(run(level(), real(kForward, 2, true), {0, 1, 0, 0}, 0.25), {0.25, -0.25, 0, -0.25}));
    // An impulse at n = 1, with sqrt(1/2) exactly the stored constant; the
    // imaginary part of bin 2 of an impulse at 0 is +0.0.
    EXPECT_TRUE(exactly(run(level(), real(kForward, 3), {0, 1, 0, 0, 0, 0, 0, 0}),
                        {1, -1, kSqrtHalf, -kSqrtHalf, 0, -1, -kSqrtHalf, -kSqrtHalf}));
    const std::vector<double> ofImpulse = run(level(), real(kForward, 3), {1, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(ofImpulse, (std::vector<double>{1, 1, 1, 0, 1, 0, 1, 0}));
    EXPECT_FALSE(std::signbit(ofImpulse[5]));
}

// An impulse at 0 gives DC 1, Nyquist 1 and every bin 1 + 0i; a constant c
// gives N c at DC; the alternating input gives N at Nyquist.
TEST_P(SmallKernelValues, ForwardRealKernelsOfImpulseConstantAndAlternation)
{
    for (int index = 2; index < kFftSmallRealKernels; ++index) {
        const size_t n = size_t(1) << index;
        SCOPED_TRACE(n);
        std::vector<double> impulse(n, 0.0), constant(n, 0.75), alternating(n);
        impulse[0] = 1;
        for (size_t i = 0; i < n; ++i)
            alternating[i] = i % 2 == 0 ? 1 : -1;
        std::vector<double> ones(n, 1.0), dc(n, 0.0), nyquist(n, 0.0);
        for (size_t k = 3; k < n; k += 2)
            ones[k] = 0.0;
        dc[0] = 0.75 * double(n);
        nyquist[1] = double(n);
        EXPECT_EQ(run(level(), real(kForward, index), impulse), ones);
        EXPECT_TRUE(closeToPlain(run(level(), real(kForward, index), constant).data(), dc, n));
        EXPECT_TRUE(closeToPlain(run(level(), real(kForward, index), alternating).data(), nyquist, n));
    }
}

TEST_P(SmallKernelValues, InverseRealKernelsGiveTheListedSamples)
{
    EXPECT_TRUE(exactly(run(level(), real(kInverse, 2), {1, 0, 0, 0}), {1, 1, 1, 1}));
    EXPECT_TRUE(exactly(run(level(), real(kInverse, 2), {0, 1, 0, 0}), {1, -1, 1, -1}));
    EXPECT_TRUE(exactly(run(level(), real(kInverse, 2), {0, 0, 1, 0}), {2, 0, -2, 0}));
    EXPECT_TRUE(exactly(run(level(), real(kInverse, 2), {0, 0, 0, 1}), {0, -2, 0, 2}));
    EXPECT_TRUE(exactly(run(level(), real(kInverse, 2), {1, 2, 3, 4}), {9, -9, -3, 7}));
    EXPECT_TRUE(exactly(run(level(), real(kInverse, 2, true), {1, 2, 3, 4}, 0.25), {2.25, -2.25, -0.75, 1.75}));
    // Re X[1] = 1 and Im X[1] = 1, with sqrt(2) exactly twice the stored
    // sqrt(1/2).
    EXPECT_TRUE(exactly(run(level(), real(kInverse, 3), {0, 0, 1, 0, 0, 0, 0, 0}),
                        {2, kSqrtTwo, 0, -kSqrtTwo, -2, -kSqrtTwo, 0, kSqrtTwo}));
    EXPECT_TRUE(exactly(run(level(), real(kInverse, 3), {0, 0, 0, 1, 0, 0, 0, 0}),
                        {0, -kSqrtTwo, -2, -kSqrtTwo, 0, kSqrtTwo, 2, kSqrtTwo}));
}

TEST_P(SmallKernelValues, ComplexKernelsTurnTheWayTheirDirectionSays)
{
    // The 4-point inverse of Z[1] = 1 is [1, i, -1, -i]; of Z[0] = 1, 1 everywhere.
    EXPECT_TRUE(exactly(run(level(), complex(kInverse, 2), {0, 0, 1, 0, 0, 0, 0, 0}), {1, 0, 0, 1, -1, 0, 0, -1}));
    EXPECT_TRUE(exactly(run(level(), complex(kInverse, 2), {1, 0, 0, 0, 0, 0, 0, 0}), {1, 0, 1, 0, 1, 0, 1, 0}));
    const CFftSmallTableView table = fftSmallKernelTable(level(), kForward);
    for (int index = 1; index < table.complexCount; ++index) {
        // z[n] = e^(2 pi i n/M) gives M at Z[1], 0 elsewhere.
        const size_t m = size_t(1) << index;
        SCOPED_TRACE(m);
        std::vector<double> z(2 * m), expected(2 * m, 0.0);
        for (size_t n = 0; n < m; ++n) {
            const std::complex<long double> w = std::polar(1.0L, 2 * 3.141592653589793238462643383279502884L * n / m);
            z[2 * n] = double(w.real());
            z[2 * n + 1] = double(w.imag());
        }
        expected[2] = double(m);
        EXPECT_TRUE(closeToPlain(run(level(), complex(kForward, index), z).data(), expected, m));
    }
}

// The 32-point impulse at 1 gives the twiddles W_32^k (forward) and V_32^k
// (inverse); Z[1] is exactly the stored cos and sin(pi/16), the sine one
// unit low. At level 4 the 64-point kernel's Z[3] holds sin(3 pi/32) so.
TEST_P(SmallKernelValues, ImpulseAtOneGivesTheTwiddles)
{
    for (const auto& [direction, sign] : {std::pair{kForward, -1.0L}, std::pair{kInverse, 1.0L}}) {
        std::vector<double> impulse(64, 0.0), expected(64);
        impulse[2] = 1.0;
        for (size_t k = 0; k < 32; ++k) {
            const std::complex<long double> w = std::polar(1.0L, sign * 3.141592653589793238462643383279502884L * k / 16);
            expected[2 * k] = double(w.real());
            expected[2 * k + 1] = double(w.imag());
        }
        const std::vector<double> z = run(level(), complex(direction, 5), impulse);
        EXPECT_TRUE(closeToPlain(z.data(), expected, 32));
        EXPECT_EQ(z[2], kFftCosPi16);
        EXPECT_EQ(z[3], double(sign) * kFftSinPi16);
        if (fftSmallKernelTable(level(), direction).complexCount > 6) {
            std::vector<double> impulse64(128, 0.0);
            impulse64[2] = 1.0;
            const std::vector<double> z64 = run(level(), complex(direction, 6), impulse64);
            EXPECT_EQ(z64[6], kFftCos3Pi32);
            EXPECT_EQ(z64[7], double(sign) * kFftSin3Pi32);
        }
    }
}

// Forward then inverse gives N times the input, within rounding.
TEST_P(SmallKernelValues, InverseUndoesForwardTimesN)
{
    for (int index = 0; index < kFftSmallRealKernels; ++index) {
        const size_t n = size_t(1) << index;
        SCOPED_TRACE(n);
        const std::vector<double> x = testDoubles(n, 40 + uint32_t(index));
        const std::vector<double> back = run(level(), real(kInverse, index), run(level(), real(kForward, index), x));
        std::vector<double> expected(n);
        for (size_t i = 0; i < n; ++i)
            expected[i] = x[i] * double(n);
        EXPECT_TRUE(closeToPlain(back.data(), expected, std::max<size_t>(n, 4)));
    }
}

// The public transforms serve the small-kernel orders (0 to 5, at level 4
// 0 to 4) with the level's real kernels, the scaled one with the spec's
// factor in a scaled direction.
TEST_P(SmallKernelValues, PublicTransformsRunTheTableAtSmallOrders)
{
    const int32_t lastOrder = level() == kCpuLevelAvx ? 4 : 5;
    for (int32_t order = 0; order <= lastOrder; ++order)
        for (int32_t flag : {kFftScaleForward, kFftScaleInverse, kFftScaleBoth, kFftScaleNone}) {
            SCOPED_TRACE(testing::Message() << "order " << order << " flag " << flag);
            uint32_t specSize = 0, initSize = 0, workSize = 0;
            ASSERT_EQ(fftRealGetSize(order, flag, 1, &specSize, &initSize, &workSize), kFftOk);
            std::vector<unsigned char> memory(specSize);
            void* spec = nullptr;
            ASSERT_EQ(fftRealInit(&spec, order, flag, 1, memory.data(), nullptr), kFftOk);
            const CFftSpecHeader& header = *static_cast<const CFftSpecHeader*>(spec);
            const std::vector<double> x = testDoubles(size_t(1) << order, uint32_t(order));
            for (EFftDirection direction : {kForward, kInverse}) {
                const bool scaled = (direction == kForward ? header.forwardScaling : header.inverseScaling) != 0;
                std::vector<double> y = x;
                const auto transform = direction == kForward ? fftRealForward : fftRealInverse;
                ASSERT_EQ(transform(y.data(), y.data(), spec, nullptr), kFftOk);
                EXPECT_TRUE(exactly(y, run(level(), real(direction, order, scaled), x, header.factor)));
            }
        }
}

} // namespace
} // namespace zel::test
