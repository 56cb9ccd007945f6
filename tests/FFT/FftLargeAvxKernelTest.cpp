// The pieces of the level-4 large path: the layout of its tables in exactly
// the reported spec size, the block kernels on bit-reversed input, the
// whole-array and pair-list bit reversals, and the last radix-4 column
// stage against the general stage. Skipped where the processor lacks AVX.
#include "FftLargeTest.h"
#include "FftLevelTest.h"
#include "fft/FftPlainComplex.h"
#include "fft/FftTables.h"
#include "support/TestNoise.h"

#include <complex>

namespace zel::test {
namespace {

#define ZEL_REQUIRE_AVX()                                                                                              \
    if (!largeAvxAvailable())                                                                                          \
    GTEST_SKIP() << "this processor lacks AVX (level 4)"

size_t reversed(size_t i, int32_t bits)
{
    size_t r = 0;
    for (int32_t b = 0; b < bits; ++b)
        r |= ((i >> b) & 1) << (bits - 1 - b);
    return r;
}

// Complex values (interleaved) put at their bit-reversed positions.
std::vector<double> bitReversedCopy(const std::vector<double>& v, int32_t bits)
{
    std::vector<double> out(v.size());
    for (size_t i = 0; i < v.size() / 2; ++i) {
        out[2 * reversed(i, bits)] = v[2 * i];
        out[2 * reversed(i, bits) + 1] = v[2 * i + 1];
    }
    return out;
}

// Split blocks of four back to interleaved values.
std::vector<double> interleavedOf(const double* split, size_t count)
{
    std::vector<double> out(2 * count);
    for (size_t p = 0; p < count; ++p) {
        out[2 * p] = split[8 * (p / 4) + p % 4];
        out[2 * p + 1] = split[8 * (p / 4) + 4 + p % 4];
    }
    return out;
}

// Reads the record vector `index` of a table: lane u's cosine and negated sine.
std::complex<double> laneOf(const double* table, size_t index, size_t lane)
{
    return {table[8 * index + lane], table[8 * index + 4 + lane]};
}

std::complex<double> twiddle(double numerator, double denominator)
{
    const double angle = 2.0 * M_PI * numerator / denominator;
    return {std::cos(angle), -std::sin(angle)};
}

// Every complex order of the path: the set-up ends within the reported spec
// size (exact allocation) and sets a work size no larger than reported.
TEST(FftLargeAvxTables, EverySetUpKeepsToItsReportedSizes)
{
    ZEL_REQUIRE_AVX();
    for (int32_t m = 18; m <= 23; ++m) {
        SCOPED_TRACE("m " + std::to_string(m));
        CLargeSpec spec(kLargeAvxLevel, m);
        EXPECT_LE(spec.end(), spec.tableStart() + spec.specSize());
        EXPECT_LE(uint32_t(spec.header()->workSize), spec.workSize());
        EXPECT_EQ(spec.header()->depthTables[1], nullptr);
    }
}

// The 64-byte boundary at or below the table start (8 bytes past one, after
// the 136-byte header), from which the region's byte counts run.
unsigned char* regionBase(CLargeSpec& spec)
{
    return spec.tableStart() - (reinterpret_cast<uintptr_t>(spec.tableStart()) % 64);
}

TEST(FftLargeAvxTables, Order18Layout)
{
    ZEL_REQUIRE_AVX();
    CLargeSpec spec(kLargeAvxLevel, 18);
    CFftSpecHeader* header = spec.header();
    unsigned char* start = regionBase(spec);
    EXPECT_EQ(static_cast<unsigned char*>(header->complexTwiddles), start + 2112);
    EXPECT_EQ(static_cast<unsigned char*>(header->depthTables[0]), start + 2112 + 262144);
    EXPECT_EQ(spec.end(), start + 2112 + 262144 + 2097152);
    EXPECT_EQ(header->workSize, 262144);
    // The first radix-4 stage: powers q = 1, 2, 3 of columns c = 0 .. 3,
    // angles 2π·4c·q/2^18.
    const double* table = static_cast<const double*>(header->depthTables[0]);
    for (size_t q = 1; q <= 3; ++q)
        for (size_t c = 0; c < 4; ++c) {
            const std::complex<double> expected = twiddle(double(4 * c * q), 262144.0);
            EXPECT_NEAR(laneOf(table, q - 1, c).real(), expected.real(), 1e-15);
            EXPECT_NEAR(laneOf(table, q - 1, c).imag(), expected.imag(), 1e-15);
        }
}

// Order 22: the tile table of 4096 entries and the 1024-value pair list take
// 17472 bytes; the first tile's records take 1016 vectors (56 + 448 + 512),
// so the second tile's (columns 32 to 35, first radix-8 stage, power 1 over
// 2^17) start at vector 1016.
TEST(FftLargeAvxTables, Order22Layout)
{
    ZEL_REQUIRE_AVX();
    CLargeSpec spec(kLargeAvxLevel, 22);
    CFftSpecHeader* header = spec.header();
    EXPECT_EQ(static_cast<unsigned char*>(header->complexTwiddles), regionBase(spec) + 17472);
    EXPECT_EQ(static_cast<unsigned char*>(header->depthTables[0]), regionBase(spec) + 17472 + 262144);
    const double* table = static_cast<const double*>(header->depthTables[0]);
    for (size_t lane = 0; lane < 4; ++lane) {
        const std::complex<double> expected = twiddle(double(32 + lane), 131072.0);
        EXPECT_NEAR(laneOf(table, 1016, lane).real(), expected.real(), 1e-15);
        EXPECT_NEAR(laneOf(table, 1016, lane).imag(), expected.imag(), 1e-15);
    }
    // The last vector of the first tile: power 2, columns 252 to 255 of the
    // last stage's first half (c + 31·2^14... over 2^22).
    const size_t column = 28 + 31 * (size_t(1) << 14);
    for (size_t lane = 0; lane < 4; ++lane) {
        const std::complex<double> expected = twiddle(double(2 * (column + lane)), 4194304.0);
        EXPECT_NEAR(laneOf(table, 1015, lane).real(), expected.real(), 1e-15);
        EXPECT_NEAR(laneOf(table, 1015, lane).imag(), expected.imag(), 1e-15);
    }
}

// A block kernel's twiddle table (plan C) of 2^m points.
struct CKernelTable {
    explicit CKernelTable(int32_t m) : block((size_t(16) << m) + 64)
    {
        std::vector<double> sine((size_t(1) << (m - 1)) + 1);
        fftInitSinCos(m + 1, sine.data());
        fftInitCplxTwiddles(EFftPlan::C, m, sine.data(), m + 1, block.doubles());
    }
    CExactBlock block;
};

class FftLargeAvxBlockKernel : public ::testing::TestWithParam<int32_t> {};

// On bit-reversed input: final 1 gives the DFT in natural order, final 0
// the same bits in split blocks of four; data only 16-byte aligned goes
// through work with the same bits. Both directions.
TEST_P(FftLargeAvxBlockKernel, GivesTheDftInBothLayouts)
{
    ZEL_REQUIRE_AVX();
    const int32_t m = GetParam();
    const size_t n = size_t(1) << m;
    const CKernelTable table(m);
    CExactBlock work(16 * n), data(16 * n + 16);
    const std::vector<double> x = uniformNoise(2 * n, uint32_t(m));
    const std::vector<double> input = bitReversedCopy(x, m);
    for (EFftDirection direction : {EFftDirection::Forward, EFftDirection::Inverse}) {
        SCOPED_TRACE(direction == EFftDirection::Forward ? "forward" : "inverse");
        const auto kernel =
            direction == EFftDirection::Forward ? fft_avx::fftLargeCplxForward : fft_avx::fftLargeCplxInverse;
        std::vector<double> expected(2 * n);
        fft_plain::complexTransform(direction, x.data(), expected.data(), m);

        std::memcpy(data.doubles(), input.data(), 16 * n);
        kernel(data.doubles(), int64_t(n), table.block.doubles(), work.doubles(), 1);
        const std::vector<double> natural(data.doubles(), data.doubles() + 2 * n);
        EXPECT_LE(largestDifference(natural.data(), expected.data(), 2 * n),
                  4.0 * m * std::ldexp(largestOf(expected), -52));

        std::memcpy(data.doubles(), input.data(), 16 * n);
        kernel(data.doubles(), int64_t(n), table.block.doubles(), work.doubles(), 0);
        EXPECT_EQ(interleavedOf(data.doubles(), n), natural);

        double* offset = data.doubles() + 2; // 16 bytes past a 64-byte boundary
        for (int32_t final : {0, 1}) {
            std::memcpy(offset, input.data(), 16 * n);
            kernel(offset, int64_t(n), table.block.doubles(), work.doubles(), final);
            const std::vector<double> result =
                final == 1 ? std::vector<double>(offset, offset + 2 * n) : interleavedOf(offset, n);
            EXPECT_EQ(result, natural) << "16-byte aligned, final " << final;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FftLargeAvxBlockKernel, ::testing::Values(11, 12, 14, 15));

// The whole-array reversals over the half-size table: position i holds
// input rev(i); the in-place one twice restores the input.
TEST(FftLargeAvxBitReversal, WholeArrayReversalsPermuteByTheReversedIndex)
{
    ZEL_REQUIRE_AVX();
    for (int32_t m : {3, 4, 5, 12}) {
        SCOPED_TRACE("m " + std::to_string(m));
        const size_t n = size_t(1) << m;
        std::vector<uint32_t> table((n / 4) + 1);
        fftBuildBitRevTable(m, table.data());
        const std::vector<double> x = uniformNoise(2 * n, uint32_t(m));
        const std::vector<double> expected = bitReversedCopy(x, m);
        std::vector<double> copied(2 * n);
        fft_avx::fftBitRevCopy(x.data(), copied.data(), int64_t(n), table.data());
        EXPECT_EQ(copied, expected);
        std::vector<double> data = x;
        fft_avx::fftBitRevInPlace(data.data(), int64_t(n), table.data());
        EXPECT_EQ(data, expected);
        fft_avx::fftBitRevInPlace(data.data(), int64_t(n), table.data());
        EXPECT_EQ(data, x);
    }
}

TEST(FftLargeAvxBitReversal, PairListReversesTenBitsAndIsAnInvolution)
{
    ZEL_REQUIRE_AVX();
    std::vector<uint32_t> list(1024 + 64);
    fftLargeBuildBitRevPairs(10, list.data());
    const std::vector<double> x = uniformNoise(2048, 10);
    std::vector<double> data = x;
    fft_avx::fftBitRevSwapPairs(data.data(), 1024, list.data());
    EXPECT_EQ(data, bitReversedCopy(x, 10));
    fft_avx::fftBitRevSwapPairs(data.data(), 1024, list.data());
    EXPECT_EQ(data, x);
    for (int64_t n : {0, 1, 2, 3}) {
        std::vector<double> small = uniformNoise(8, 3);
        const std::vector<double> before = small;
        fft_avx::fftBitRevSwapPairs(small.data(), n, list.data());
        EXPECT_EQ(small, before) << "n " << n;
    }
}

// The last radix-4 stage (count 1) against the general stage (count 2, the
// same data in both groups) fed with w1(c), w2(c), w3 = w1·w2, the second
// half's twiddles turned by e^(-iπ/4) and -i.
TEST(FftLargeAvxColumnPass, LastStageEqualsTheGeneralStage)
{
    ZEL_REQUIRE_AVX();
    constexpr size_t kSpan = 64, kHalf = kSpan / 2;
    const std::vector<double> angles = uniformNoise(2 * kHalf, 7);
    std::vector<std::complex<double>> w1(kSpan), w2(kSpan);
    for (size_t c = 0; c < kHalf; ++c) {
        w1[c] = std::polar(1.0, M_PI * angles[c]);
        w2[c] = std::polar(1.0, M_PI * angles[kHalf + c]);
        w1[c + kHalf] = w1[c] * std::polar(1.0, -M_PI / 4);
        w2[c + kHalf] = w2[c] * std::complex<double>(0.0, -1.0);
    }
    CExactBlock half(16 * kHalf * 2), full(16 * kSpan * 3);
    const auto put = [](double* table, size_t c, size_t power, size_t powers, std::complex<double> w) {
        double* record = table + 8 * ((c / 4) * powers + power);
        record[c % 4] = w.real();
        record[4 + c % 4] = w.imag();
    };
    for (size_t c = 0; c < kSpan; ++c) {
        if (c < kHalf) {
            put(half.doubles(), c, 0, 2, w1[c]);
            put(half.doubles(), c, 1, 2, w2[c]);
        }
        put(full.doubles(), c, 0, 3, w1[c]);
        put(full.doubles(), c, 1, 3, w2[c]);
        put(full.doubles(), c, 2, 3, w1[c] * w2[c]);
    }
    const std::vector<double> data = uniformNoise(8 * kSpan, 9);
    for (bool inverse : {false, true}) {
        SCOPED_TRACE(inverse ? "inverse" : "forward");
        const auto pass = inverse ? fft_avx::fftColumnPassRadix4Inverse : fft_avx::fftColumnPassRadix4;
        CExactBlock last(8 * data.size()), general(16 * data.size());
        std::memcpy(last.doubles(), data.data(), 8 * data.size());
        std::memcpy(general.doubles(), data.data(), 8 * data.size());
        std::memcpy(general.doubles() + data.size(), data.data(), 8 * data.size());
        pass(last.doubles(), kSpan, 1, half.doubles());
        pass(general.doubles(), kSpan, 2, full.doubles());
        EXPECT_LE(largestDifference(last.doubles(), general.doubles(), data.size()), 1e-14);
        EXPECT_LE(largestDifference(last.doubles(), general.doubles() + data.size(), data.size()), 1e-14);
    }
}

} // namespace
} // namespace zel::test
