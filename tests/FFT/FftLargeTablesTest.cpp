// The large path's set-up: schedules, the region's layout and sizes, the
// tile table and pair list, the recursion depth and the kernel tables.
#include "FftLargeTest.h"
#include "FftLevelTest.h"
#include "fft/FftTwiddles.h"

#include <limits>

namespace zel::test {
namespace {

uint64_t pow2(int32_t e)
{
    return uint64_t(1) << e;
}

template <typename T>
T* alignedUp(T* p)
{
    return fftAlignUp(p);
}

TEST(FftLargeTables, SchedulesJoinTheRowsWithRadix8And4EndingInRadix4)
{
    const struct {
        int32_t split;
        std::vector<int32_t> radices;
    } cases[] = {{4, {4, 4}}, {6, {4, 4, 4}}, {7, {8, 4, 4}}, {8, {8, 8, 4}}};
    for (const auto& c : cases) {
        int32_t radices[4] = {};
        const int32_t count = fftLargeSchedule(c.split, radices);
        EXPECT_EQ(std::vector<int32_t>(radices, radices + count), c.radices) << "split " << c.split;
    }
}

// Complex order 15 at levels 0-1: the bit-reversal table of order 15, the
// kernel table of order 11 and the depth-0 table of order 15, each from the
// next 64-byte boundary; 32768 bytes of work, reported as 32832 for real
// order 16 (64 bytes of rounding).
TEST(FftLargeTables, FirstOrderOfLevels0And1LaysThreeTablesOnBoundaries)
{
    for (uint32_t level : {0u, 1u}) {
        CLargeSpec spec(level, 15);
        const CFftSpecHeader* header = spec.header();
        unsigned char* bitRevEnd = spec.tableStart() + 4 * (pow2(13) + 1);
        EXPECT_EQ(header->complexTwiddles, alignedUp(bitRevEnd));
        unsigned char* kernelTable = static_cast<unsigned char*>(header->complexTwiddles);
        EXPECT_EQ(header->depthTables[0], alignedUp(kernelTable + 16 * pow2(11)));
        EXPECT_EQ(header->depthTables[1], nullptr);
        EXPECT_EQ(spec.end(), static_cast<unsigned char*>(header->depthTables[0]) + 16 * pow2(14));
        EXPECT_EQ(header->workSize, 32768);
        EXPECT_LE(uint64_t(spec.end() - spec.tableStart()), spec.specSize());
    }
    uint32_t specSize, initSize, workSize;
    ASSERT_EQ(fftRealGetSizeByRules(kFftSizeRulesSse3, 16, kFftScaleNone, 1, &specSize, &initSize, &workSize), 0);
    EXPECT_EQ(workSize, 32832u);

    // The depth table: 128 column blocks of 768 bytes for the first pass
    // (16 positions, powers 1 to 3) and 1024 for the last (32 positions,
    // powers 1 and 2).
    CExactBlock table(16 * pow2(14));
    std::vector<double> sine(pow2(14) + 1);
    fftInitSinCos(16, sine.data());
    const double* end = fftLargeBuildDepthTable(kFftSizeRulesSse3, 15, sine.data(), 16, 2, table.doubles());
    EXPECT_EQ(size_t(reinterpret_cast<const unsigned char*>(end) - table.bytes()), 229376u);
}

// The tile table and the pair list of the first tiled orders, and the
// permutation they make of a tile.
TEST(FftLargeTables, TileTableAndPairListOfTheFirstTiledOrders)
{
    const struct {
        uint32_t level;
        int32_t n, k;
        size_t tiles, listEntries, pairs, selfReversed;
        int32_t workAtLeast;
    } cases[] = {{0, 19, 6, 128, 1025, 496, 31, 131072}, {2, 18, 5, 256, 257, 120, 15, 32768}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        CExactBlock block(4 * (c.tiles + c.listEntries));
        uint32_t* table = reinterpret_cast<uint32_t*>(block.bytes());
        uint32_t* end = fftLargeBuildBitRevTable(c.n, c.k, table);
        EXPECT_EQ(end, alignedUp(table + c.tiles + c.listEntries));
        const int32_t tileBits = c.n - 2 * c.k;
        for (size_t j = 0; j < c.tiles; ++j) {
            size_t reversed = 0;
            for (int32_t b = 0; b < tileBits; ++b)
                reversed |= ((j >> b) & 1) << (tileBits - 1 - b);
            ASSERT_EQ(table[j], reversed << c.k) << "tile " << j;
        }
        const uint32_t* list = table + c.tiles;
        size_t pairs = 0;
        while (list[2 * pairs] != 0)
            ++pairs;
        EXPECT_EQ(pairs, c.pairs);
        size_t self = 0;
        while (list[2 * pairs + 1 + self] != 0)
            ++self;
        EXPECT_EQ(self, c.selfReversed);
        EXPECT_EQ(2 * pairs + 1 + self + 1, c.listEntries);

        // The list reverses the 2k bits of a tile's positions.
        const size_t tile = size_t(1) << (2 * c.k);
        std::vector<double> values(2 * tile);
        for (size_t x = 0; x < tile; ++x)
            values[2 * x] = double(x);
        fft_sse2::fftBitRevSwapPairs(values.data(), int64_t(tile), list);
        for (size_t x = 0; x < tile; ++x) {
            size_t reversed = 0;
            for (int32_t b = 0; b < 2 * c.k; ++b)
                reversed |= ((x >> b) & 1) << (2 * c.k - 1 - b);
            ASSERT_EQ(values[2 * reversed], double(x)) << "position " << x;
        }

        CLargeSpec spec(c.level, c.n);
        EXPECT_GE(spec.header()->workSize, c.workAtLeast);
        EXPECT_EQ(spec.header()->complexTwiddles, alignedUp(spec.tableStart() + 4 * (c.tiles + c.listEntries)));
    }
}

// The recursion in the sizes: order 27 runs rows of order 19 one level
// down, whose rows of order 13 (levels 0-2) or 11 (level 3) go to the
// kernel; the region holds that kernel table, the depth-1 table of order 19
// and the depth-0 table of order 27 after the tile table and pair list.
TEST(FftLargeTables, Order27RecursesOnceWithItsKernelAndDepthTables)
{
    for (uint32_t level = 0; level < kLargeLevels; ++level) {
        const CLargeMembers& members = largeMembers(level);
        const int32_t kernelOrder = level == 3 ? 11 : 13;
        const int32_t k = members.rules->tileExponent;
        uint32_t specSize, initSize, workSize;
        members.getSize(27, &specSize, &initSize, &workSize);
        const uint64_t kernelTable = (16 * pow2(kernelOrder) + 79) & ~uint64_t(63);
        const uint64_t expected = kernelTable + 16 * pow2(18) + 16 * pow2(26) + 4 * pow2(27 - 2 * k) +
                                  members.rules->tileSpecBytes;
        EXPECT_EQ(specSize, expected) << "level " << level;
        EXPECT_EQ(initSize, 0u);
    }
}

// The first order with a depth-1 table at levels 0-1; the order below
// has none, and the depth-2 field stays 0.
TEST(FftLargeTables, Depth1FromOrder23AtLevels0And1)
{
    CLargeSpec below(0, 22), first(0, 23);
    EXPECT_EQ(below.header()->depthTables[1], nullptr);
    EXPECT_NE(first.header()->depthTables[1], nullptr);
    EXPECT_EQ(first.header()->depthTables[2], nullptr);
    // The kernel's table is that of the deepest rows: 23 - 8 = 15 one level
    // down, 15 - 4 = 11 to the kernel.
    EXPECT_EQ(static_cast<unsigned char*>(first.header()->depthTables[1]),
              alignedUp(static_cast<unsigned char*>(first.header()->complexTwiddles) + 16 * pow2(11)));
}

// Every order from the level's first up to 22: init ends within the
// reported spec size and asks for no more work than reported.
TEST(FftLargeTables, InitKeepsWithinTheReportedSizes)
{
    for (uint32_t level = 0; level < kLargeLevels; ++level) {
        for (int32_t n = largeMembers(level).firstOrder; n <= 22; ++n) {
            CLargeSpec spec(level, n);
            EXPECT_LE(uint64_t(spec.end() - spec.tableStart()), spec.specSize()) << level << " " << n;
            EXPECT_LE(uint32_t(spec.header()->workSize), spec.workSize()) << level << " " << n;
        }
    }
}

// The kernel twiddle tables take 16·(n - 8) bytes of the 16·n reserved under
// both plans; n = 2048 under plan A: 896 + 7168 + 24576 = 32640.
TEST(FftLargeTables, KernelTablesTake16BytesPerPointLessEight)
{
    for (EFftPlan plan : {EFftPlan::A, EFftPlan::B}) {
        const int32_t last = plan == EFftPlan::A ? 14 : 16;
        for (int32_t m = 11; m <= last; ++m) {
            const size_t doubles = 2 * pow2(m);
            CExactBlock table(8 * doubles);
            const double marker = std::numeric_limits<double>::quiet_NaN();
            for (size_t i = 0; i < doubles; ++i)
                table.doubles()[i] = marker;
            std::vector<double> sine(pow2(m - 1) + 1);
            fftInitSinCos(m + 1, sine.data());
            fftInitCplxTwiddles(plan, m, sine.data(), m + 1, table.doubles());
            size_t written = doubles;
            while (written > 0 && std::isnan(table.doubles()[written - 1]))
                --written;
            EXPECT_EQ(8 * written, 16 * (pow2(m) - 8)) << "m " << m;
        }
    }
    const CFftPassPlan plan = fftPassPlan(EFftPlan::A, 11);
    std::vector<uint64_t> segments;
    uint64_t span = uint64_t(plan.radix[0]);
    for (int pass = 1; pass < plan.count; ++pass) {
        segments.push_back(16 * uint64_t(plan.radix[pass] - 1) * span);
        span *= uint64_t(plan.radix[pass]);
    }
    EXPECT_EQ(segments, (std::vector<uint64_t>{896, 7168, 24576}));
}

} // namespace
} // namespace zel::test
