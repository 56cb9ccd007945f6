// The tables of the medium path and the recombination, and the pass plans
// with the twiddle tables that follow them.
#include "fft/FftSineTable.h"
#include "fft/FftSpec.h"
#include "fft/FftTables.h"
#include "fft/FftTwiddles.h"

#include "support/ZelTest.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace zel::test {
namespace {

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// 64-byte aligned doubles with a pattern after `used` of them.
class CTableBuffer {
public:
    // Aligning up to 64 bytes skips at most 7 doubles, so at least 9 of the 16 extra ones stay
    // behind the requested count to show an overrun.
    explicit CTableBuffer(size_t doubles) : storage_(doubles + 16, kUnwritten) {}
    double* data() { return fftAlignUp(storage_.data()); }
    // Outside [-1, 1], so no sine or cosine entry can be mistaken for an unwritten one.
    static constexpr double kUnwritten = -7.25;

private:
    std::vector<double> storage_;
};

// The sine table of order s (the fixed one up to 10).
std::vector<double> sineTableOf(int32_t s)
{
    // A smaller s still gets the whole fixed table, so callers must pass sineOrderOf(), not their
    // own order, as the order of the table.
    if (s <= kFftFixedSineOrder)
        return std::vector<double>(kFftFixedSine, kFftFixedSine + kFftFixedSineCount);
    // A quarter wave with both ends: s = 11 gives 2^9 + 1 = 513 entries, from sin 0 to sin(pi/2).
    std::vector<double> table((size_t(1) << (s - 2)) + 1);
    fftInitSinCos(s, table.data());
    return table;
}

int32_t sineOrderOf(int32_t n)
{
    return n <= kFftFixedSineOrder ? kFftFixedSineOrder : n;
}

TEST(FftTables, BitReversalTableOfOrder7AndItsEnd)
{
    std::vector<uint32_t> table(64, 0xEEEEEEEE);
    uint32_t* base = fftAlignUp(table.data());
    uint32_t* end = fftBuildBitRevTable(6, base);
    // Entry i is i with its 4 bits reversed, times 2, and a 0 closes the 16 entries. Entry 3 =
    // 0011 becomes 1100 = 12, so 24.
    const std::vector<uint32_t> expected = {0, 16, 8, 24, 4, 20, 12, 28, 2, 18, 10, 26, 6, 22, 14, 30, 0};
    EXPECT_EQ(std::vector<uint32_t>(base, base + 17), expected);
    // 17 entries take 68 bytes, which round up to 128 bytes, or 32 entries.
    EXPECT_EQ(end, base + 32) << "the next table starts at the following 64-byte boundary";
    EXPECT_EQ(fftBuildBitRevTable(1, base), base);
    // m = 2: the two zeros alone
    base[0] = base[1] = 5;
    fftBuildBitRevTable(2, base);
    EXPECT_EQ(base[0], 0u);
    EXPECT_EQ(base[1], 0u);
}

TEST(FftTables, ComputedSineTableOfOrder11)
{
    std::vector<double> table(513 + 8, CTableBuffer::kUnwritten);
    fftInitSinCos(11, table.data());
    const double step = 6.283185307179586 / 2048;
    // The comparison is exact, so the expected values must be formed in the same way as the table:
    // sine up to an eighth of a turn (entry 256), then cosine of the complement. Entry 512 is thus
    // cos 0, exactly 1.
    for (int k = 0; k <= 256; ++k)
        ASSERT_EQ(table[size_t(k)], std::sin(double(k) * step)) << "entry " << k;
    for (int k = 257; k <= 512; ++k)
        ASSERT_EQ(table[size_t(k)], std::cos(double(512 - k) * step)) << "entry " << k;
    EXPECT_EQ(table[512], 1.0);
    EXPECT_EQ(table[513], CTableBuffer::kUnwritten);
}

TEST(FftTables, FixedSineTableEntries)
{
    EXPECT_EQ(kFftFixedSine[0], 0.0);
    uint64_t bits;
    std::memcpy(&bits, &kFftFixedSine[128], 8);
    // The entry for sin(pi/4), compared by its bits because it is one unit below the correctly
    // rounded √½, which ends in BCD.
    EXPECT_EQ(bits, 0x3FE6A09E667F3BCCull);
    EXPECT_EQ(kFftFixedSine[256], 1.0);
}

// The one-level records against the definition, and the last record's
// exact values, for orders read from the fixed table and from computed ones.
TEST(FftTables, OneLevelRecombinationRecords)
{
    for (int32_t n : {5, 6, 10, 11, 16}) {
        SCOPED_TRACE(testing::Message() << "order " << n);
        const std::vector<double> sine = sineTableOf(sineOrderOf(n));
        // Bins 1 to N/4 have entries, two bins to a record of four doubles. Order 5 has N = 32, so
        // 8 bins in 4 records, 16 doubles or 128 bytes.
        const size_t bigN = size_t(1) << n, quarter = bigN / 4;
        CTableBuffer forward(bigN / 2 + 64), inverse(bigN / 2 + 64);
        // The last argument is the order from which tables take two levels; 30 is above each order
        // tested here, which keeps them all in the one-level form.
        double* fEnd = fftInitRecombineTable(n, sine.data(), sineOrderOf(n), forward.data(), 30);
        double* iEnd = fftInitTwiddleTable(n, sine.data(), sineOrderOf(n), inverse.data(), 30);
        EXPECT_EQ(fEnd, forward.data() + 2 * quarter);
        EXPECT_EQ(iEnd, inverse.data() + 2 * quarter);
        EXPECT_EQ(fftRecombineTableBytes(n, 30), 16 * quarter);
        for (size_t r = 0; r < quarter / 2; ++r) {
            for (size_t lane = 0; lane < 2; ++lane) {
                // Bin 0 has no record, so lane 0 of record 0 is bin 1. At order 5 the last record,
                // r = 3, holds bins 7 and 8 = N/4.
                const size_t k = 2 * r + 1 + lane;
                const long double angle = 2 * kPi * k / bigN;
                const double* f = forward.data() + 4 * r;
                const double* i = inverse.data() + 4 * r;
                // A record holds both lanes' cosine part, then both lanes' sine part. The forward
                // table stores them as halved weights, hence about half the tolerance of the
                // inverse one, which stores plain cosine and negated sine.
                ASSERT_NEAR(f[lane], 0.5 * cosl(angle), 1.2e-16) << "bin " << k;
                ASSERT_NEAR(f[2 + lane], 0.5 - 0.5 * sinl(angle), 1.2e-16) << "bin " << k;
                ASSERT_NEAR(i[lane], cosl(angle), 2.3e-16) << "bin " << k;
                ASSERT_NEAR(i[2 + lane], -sinl(angle), 2.3e-16) << "bin " << k;
            }
        }
        // the record of bin N/4
        const double* lastF = forward.data() + 4 * (quarter / 2 - 1);
        const double* lastI = inverse.data() + 4 * (quarter / 2 - 1);
        // At N/4 the angle is pi/2, so the forward weights are 0 and 0.5 - 0.5 = 0. They must be
        // exact zeros, not a rounded cos(pi/2), for the recombination to give the middle bin
        // without rounding.
        EXPECT_EQ(lastF[1], 0.0);
        EXPECT_EQ(lastF[3], 0.0);
        EXPECT_EQ(lastI[1], 0.0);
        EXPECT_EQ(lastI[3], -1.0);
    }
}

// The first two-level table of each level group, its coarse part and its
// identity between the directions.
TEST(FftTables, TwoLevelRecombinationTables)
{
    struct Case {
        int32_t order, twoLevelFrom;
        uint64_t bytes;
    };
    // The fine part is 256 records of 32 bytes, 8192 in all, and the coarse part N/2048 pairs of
    // 16 bytes. Order 18 adds 128 pairs: 8192 + 2048 = 10240.
    const Case cases[] = {{18, 18, 10240}, {17, 17, 9216}, {19, 19, 12288}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "order " << c.order);
        EXPECT_EQ(fftRecombineTableBytes(c.order, c.twoLevelFrom), c.bytes);
        EXPECT_EQ(fftRecombineTableBytes(c.order - 1, c.twoLevelFrom), 4u << (c.order - 1)) << "one-level below";
        const std::vector<double> sine = sineTableOf(c.order);
        CTableBuffer forward(c.bytes / 8 + 64), inverse(c.bytes / 8 + 64);
        double* fEnd = fftInitRecombineTable(c.order, sine.data(), c.order, forward.data(), c.twoLevelFrom);
        double* iEnd = fftInitTwiddleTable(c.order, sine.data(), c.order, inverse.data(), c.twoLevelFrom);
        EXPECT_EQ(fEnd, forward.data() + c.bytes / 8);
        EXPECT_EQ(iEnd, inverse.data() + c.bytes / 8);
        EXPECT_EQ(0, std::memcmp(forward.data(), inverse.data(), c.bytes)) << "the directions share the table";
        const size_t bigN = size_t(1) << c.order;
        // The fine part covers bins 1 to 512 in the record layout of the one-level inverse table,
        // which is why both directions can share it.
        for (size_t k = 1; k <= 512; ++k) {
            const double* record = forward.data() + 4 * ((k - 1) / 2);
            const size_t lane = (k - 1) % 2;
            ASSERT_NEAR(record[lane], cosl(2 * kPi * k / bigN), 2.3e-16) << "fine " << k;
            ASSERT_NEAR(record[2 + lane], -sinl(2 * kPi * k / bigN), 2.3e-16) << "fine " << k;
        }
        // Past the 256 fine records of four doubles. Pair p is the angle of bin 512 p, so each bin
        // up to N/4 is one coarse plus one fine angle: bin 1000 = 512 * 1 + 488.
        const double* coarse = forward.data() + 1024;
        EXPECT_EQ(coarse[0], 1.0);
        // A comparison with 0.0 would also accept -0.0, which negating sin 0 would give.
        EXPECT_FALSE(std::signbit(coarse[1])) << "coarse pair 0 is (1.0, +0.0)";
        for (size_t p = 0; p < bigN / 2048; ++p) {
            ASSERT_NEAR(coarse[2 * p], cosl(2 * kPi * 512 * p / bigN), 2.3e-16) << "coarse " << p;
            ASSERT_NEAR(coarse[2 * p + 1], -sinl(2 * kPi * 512 * p / bigN), 2.3e-16) << "coarse " << p;
        }
    }
}

std::vector<int32_t> radicesOf(EFftPlan plan, int32_t m)
{
    const CFftPassPlan p = fftPassPlan(plan, m);
    return std::vector<int32_t>(p.radix, p.radix + p.count);
}

TEST(FftTwiddles, PassPlansOfTheThreeLevelGroups)
{
    using V = std::vector<int32_t>;
    struct Row {
        int32_t m;
        V a, b, c;
    };
    // The radices of a row multiply to 2^m, in pass order: plan C at m = 11 is 4 * 8 * 4 * 4 * 4 =
    // 2048. An empty list means that the plan is not checked at that m.
    const Row rows[] = {
        {6, {4, 4, 4}, {8, 8}, {8, 8}},
        {7, {8, 4, 4}, {4, 4, 8}, {8, 4, 4}},
        {8, {8, 8, 4}, {4, 8, 8}, {8, 8, 4}},
        {9, {8, 8, 8}, {8, 8, 8}, {8, 8, 8}},
        {10, {8, 8, 4, 4}, {4, 8, 4, 8}, {8, 8, 4, 4}},
        {11, {8, 8, 8, 4}, {8, 8, 4, 8}, {4, 8, 4, 4, 4}},
        {12, {8, 8, 8, 8}, {8, 8, 8, 8}, {4, 4, 4, 4, 4, 4}},
        {13, {8, 8, 8, 4, 4}, {8, 8, 4, 4, 8}, {4, 8, 8, 8, 4}},
        {14, {8, 8, 8, 8, 4}, {8, 8, 8, 4, 8}, {4, 4, 4, 4, 4, 4, 4}},
        {15, {}, {8, 8, 8, 8, 8}, {4, 8, 8, 4, 8, 4}},
        {16, {}, {8, 8, 8, 4, 4, 8}, {4, 4, 4, 4, 4, 4, 4, 4}},
        {17, {}, {}, {4, 8, 8, 4, 8, 4, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "m " << row.m);
        if (!row.a.empty()) {
            EXPECT_EQ(radicesOf(EFftPlan::A, row.m), row.a);
        }
        if (!row.b.empty()) {
            EXPECT_EQ(radicesOf(EFftPlan::B, row.m), row.b);
        }
        EXPECT_EQ(radicesOf(EFftPlan::C, row.m), row.c);
    }
}

// Every record against the definition; the bytes written are those of the
// segments, 16 (2^m - r1), of the 16 2^m reserved.
TEST(FftTwiddles, TablesFollowTheirPlans)
{
    struct Case {
        EFftPlan plan;
        int32_t m;
        size_t writtenBytes;
    };
    // The first pass needs no twiddles. A later pass of radix r over span s writes (r - 1) s
    // pairs, its length less its span, so the sum telescopes. Plan A at m = 6, radices 4, 4, 4,
    // writes 12 + 48 = 60 pairs, 960 bytes.
    const Case cases[] = {{EFftPlan::A, 6, 960},        {EFftPlan::A, 11, 16 * (2048 - 8)},
                          {EFftPlan::B, 7, 16 * 124},   {EFftPlan::B, 16, 16 * (65536 - 8)},
                          {EFftPlan::C, 7, 16 * 120},   {EFftPlan::C, 11, 16 * (2048 - 4)},
                          {EFftPlan::C, 17, 16 * (131072 - 4)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "plan " << int(c.plan) << " m " << c.m);
        // A complex transform of 2^m points serves the real order m + 1, so the sine table is
        // taken for that order.
        const std::vector<double> sine = sineTableOf(sineOrderOf(c.m + 1));
        const size_t points = size_t(1) << c.m;
        CTableBuffer table(2 * points + 64);
        double* end = fftInitCplxTwiddles(c.plan, c.m, sine.data(), sineOrderOf(c.m + 1), table.data());
        // The end returned counts the reserved space, not the written part, which is r1 pairs
        // shorter.
        EXPECT_EQ(end, table.data() + 2 * points);
        EXPECT_EQ(table.data()[c.writtenBytes / 8 - 1] == CTableBuffer::kUnwritten, false);
        EXPECT_EQ(table.data()[c.writtenBytes / 8], CTableBuffer::kUnwritten) << "written past the segments";

        const CFftPassPlan plan = fftPassPlan(c.plan, c.m);
        const size_t width = size_t(fftTwiddleWidth(c.plan));
        const double* record = table.data();
        size_t span = size_t(plan.radix[0]);
        for (int pass = 1; pass < plan.count; ++pass) {
            const size_t radix = size_t(plan.radix[pass]), length = radix * span;
            for (size_t j = 0; j < span; j += width) {
                // For each group of `width` neighbouring positions the radix - 1 exponents follow
                // one another, each as `width` cosines and then `width` negated sines. The reading
                // pointer runs on across passes, so this also checks that segments lie back to
                // back.
                for (size_t e = 1; e < radix; ++e, record += 2 * width) {
                    for (size_t u = 0; u < width; ++u) {
                        const long double angle = 2 * kPi * (long double)(e * (j + u)) / length;
                        ASSERT_NEAR(record[u], cosl(angle), 2.3e-16) << "pass " << pass << " j " << j << " e " << e;
                        ASSERT_NEAR(record[width + u], -sinl(angle), 2.3e-16) << "pass " << pass << " j " << j;
                    }
                }
            }
            // The span is the product of the radices done so far: 4, 16, 64 for radices 4, 4, 4.
            span = length;
        }
    }
    // A 64-byte aligned address with no buffer behind it: the call may only hand it back, and
    // aligning would not change it.
    double* anywhere = reinterpret_cast<double*>(std::uintptr_t(64));
    EXPECT_EQ(fftInitCplxTwiddles(EFftPlan::A, 3, kFftFixedSine, 10, anywhere), anywhere) << "m up to 3: nothing";
}

} // namespace
} // namespace zel::test
