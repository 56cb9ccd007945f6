// The vector helpers at every level: their checks, the factor rules of the
// scale, and fills and copies that give memset's and memcpy's bytes at every
// size class and alignment, through both the ordinary and the non-temporal
// paths.
#include "fft/FftVectorHelpers.h"

#include "FftLevelTest.h"

#include <limits>
#include <unistd.h>

namespace zel::test {
namespace {

using Helpers = FftLevelTest;
ZEL_FFT_AT_EVERY_LEVEL(Helpers);

// Cache look-ups for the kernels: none found, or a small cache so that the
// large sizes take the non-temporal paths.
uint32_t noCacheSize()
{
    return 0;
}

uint32_t smallCacheSize()
{
    // The largest fill and copy in these tests is 4 MiB, so the sizes lie on both sides of this
    // value.
    return 256 * 1024;
}

constexpr CacheSizeLookup kLookups[] = {noCacheSize, smallCacheSize};

TEST_P(Helpers, ChecksComeFirstAndWriteNothing)
{
    // Nothing in this test fills the buffer; the loop at the end relies on it starting out full of
    // kPattern.
    CGuardedBuffer buffer(64, 0), source(64, 0);
    double* d = buffer.doubles();
    struct Case {
        const char* call;
        int32_t status;
        int32_t expected;
    };
    // The helpers run while this array is being initialised, so each status is known before the
    // first one is compared. The expected values fix the order of the checks: a null pointer wins
    // over a bad size, and a size of 0 is refused even with factor 0.0 or 1.0, which have rules of
    // their own.
    const Case cases[] = {
        {"zeroBytes(p, 0)", zeroBytes(d, 0), kFftBadSize},
        {"zeroBytes(p, -1)", zeroBytes(d, -1), kFftBadSize},
        {"zeroBytes(null, 0)", zeroBytes(nullptr, 0), kFftNullPointer},
        {"zeroDoubles(p, 0)", zeroDoubles(d, 0), kFftBadSize},
        {"zeroDoubles(null, 0)", zeroDoubles(nullptr, 0), kFftNullPointer},
        {"scaleDoubles(p, 0, 2)", scaleDoubles(d, 0, 2.0), kFftBadSize},
        {"scaleDoubles(p, 0, 0)", scaleDoubles(d, 0, 0.0), kFftBadSize},
        {"scaleDoubles(p, -4, 1)", scaleDoubles(d, -4, 1.0), kFftBadSize},
        {"scaleDoubles(null, 0, 0)", scaleDoubles(nullptr, 0, 0.0), kFftNullPointer},
        {"copyBytes(s, p, 0)", copyBytes(source.data(), d, 0), kFftBadSize},
        {"copyBytes(null, p, 8)", copyBytes(nullptr, d, 8), kFftNullPointer},
        {"copyBytes(s, null, 0)", copyBytes(source.data(), nullptr, 0), kFftNullPointer},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, c.expected) << c.call;
    // ASSERT stops at the first changed byte; one stray fill would otherwise report all 64.
    for (size_t i = 0; i < buffer.size(); ++i)
        ASSERT_EQ(buffer.data()[i], CGuardedBuffer::kPattern) << "a failed check wrote byte " << i;
}

// Doubles that a scale must not disturb or must overwrite: NaNs with
// payloads and signs, infinities, a subnormal, signed zeros.
std::vector<double> specialDoubles(size_t n)
{
    // A run of 3 takes just the two NaNs and plus infinity; 37 goes through the whole list four
    // times and adds five more.
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::denorm_min(), 0.0, -0.0, 3.5};
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = specials[i % 8];
    // A quiet NaN with 0x1234 in its low bits. It shows whether the bit pattern survives, not
    // merely that the value is still a NaN.
    uint64_t payload = 0x7FF8'0000'0000'1234;
    // Replaces the first element, so n must be at least 1.
    std::memcpy(&v[0], &payload, sizeof payload);
    return v;
}

TEST_P(Helpers, ScaleFactorsOneZeroAndNan)
{
    for (int32_t n : {3, 37}) {
        const std::vector<double> data = specialDoubles(size_t(n));
        std::vector<double> v = data;
        ASSERT_EQ(scaleDoubles(v.data(), n, 1.0), kFftOk);
        // Compared as bytes because a NaN is unequal to itself, and because == would take -0.0 for
        // 0.0.
        EXPECT_EQ(std::memcmp(v.data(), data.data(), data.size() * sizeof(double)), 0) << "factor 1.0 changed data";
        // Either zero must store the bits of +0.0. A plain product would not: NaN or infinity
        // times 0.0 is NaN, and 3.5 times -0.0 is -0.0.
        for (double zero : {0.0, -0.0}) {
            v = data;
            ASSERT_EQ(scaleDoubles(v.data(), n, zero), kFftOk);
            for (double x : v) {
                uint64_t bits;
                std::memcpy(&bits, &x, sizeof bits);
                EXPECT_EQ(bits, 0u) << "factor " << zero;
            }
        }
        v = data;
        // A NaN factor must not be caught by the rules for 0.0 and 1.0: even the zeros in the data
        // have to become NaN. Payloads are not compared.
        ASSERT_EQ(scaleDoubles(v.data(), n, std::numeric_limits<double>::quiet_NaN()), kFftOk);
        for (double x : v)
            EXPECT_TRUE(std::isnan(x));
    }
}

TEST_P(Helpers, ScaleMatchesThePlainProduct)
{
    // One third has no exact binary form, so products are rounded and the byte comparison notices
    // a level that rounds differently.
    const double factor = -1.0 / 3.0;
    // Short lengths lie around 4, 8, 16 and 32 doubles to vary what is left over after whole
    // vectors; 140000 doubles are 1120000 bytes, just over 1 MiB.
    for (size_t n : {1, 2, 4, 5, 6, 7, 8, 15, 16, 17, 19, 33, 100, 1001, 140000}) {
        const std::vector<double> data = testDoubles(n, uint32_t(n));
        std::vector<double> expected = data;
        // The plain level supplies the reference once per length, since the offset of the buffer
        // must not change a result.
        ASSERT_EQ(plain().scaleDoubles(expected.data(), int32_t(n), factor), kFftOk);
        // 16- and 32-byte boundaries, 8 past them, and doubles off 8 bytes
        for (size_t offset : {0, 4, 8, 16, 24}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " offset " << offset);
            CGuardedBuffer buffer(n * sizeof(double), offset);
            // Copied as bytes because at offset 4 the buffer is not aligned for double.
            std::memcpy(buffer.data(), data.data(), n * sizeof(double));
            ASSERT_EQ(members().scaleDoubles(buffer.doubles(), int32_t(n), factor), kFftOk);
            EXPECT_EQ(std::memcmp(buffer.data(), expected.data(), n * sizeof(double)), 0);
            EXPECT_TRUE(buffer.guardsIntact());
        }
    }
}

// Every fill from the small sizes to the non-temporal ones, at every
// destination offset.
struct CSizeOffsets {
    size_t size;
    std::vector<std::pair<size_t, size_t>> offsets; // (source, destination)
};

std::vector<CSizeOffsets> sizesAndOffsets()
{
    // The full list has 16 x 16 = 256 pairs, the short one 16 + 16 + 4 = 36, which keeps the
    // megabyte sizes affordable.
    std::vector<std::pair<size_t, size_t>> all, some;
    for (size_t s = 0; s < 16; ++s)
        for (size_t d = 0; d < 16; ++d)
            all.emplace_back(s, d);
    // every source offset against one destination, every destination against
    // one source, and a few mixed
    for (size_t i = 0; i < 16; ++i) {
        some.emplace_back(i, 0);
        some.emplace_back(3, i);
    }
    for (auto pair : {std::pair<size_t, size_t>{4, 8}, {12, 4}, {8, 12}, {5, 11}})
        some.push_back(pair);
    std::vector<CSizeOffsets> list;
    for (size_t size = 1; size <= 300; ++size)
        list.push_back({size, all});
    constexpr size_t kMiB = 1 << 20;
    // Sizes next to powers of two, where a choice by size could be off by one. The largest stays
    // last, because the copy test takes the length of its data from the last entry.
    for (size_t size : {size_t(32767), size_t(32768), size_t(524287), size_t(524288), size_t(524289), kMiB - 1, kMiB,
                        kMiB + 1, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, 4 * kMiB})
        list.push_back({size, some});
    return list;
}

// The first byte is zero and every byte equals the one before it.
bool allZero(const unsigned char* p, size_t n)
{
    // Comparing the range with itself shifted by one carries the zero of p[0] along: for n = 3 it
    // checks p[0] == p[1] and p[1] == p[2]. The test for n == 0 keeps p[0] from being read.
    return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

// Matches the offsets 0 to 15 of sizesAndOffsets; the buffers are built with it so that moveTo can
// go that far.
constexpr size_t kLargestOffset = 15;

TEST_P(Helpers, ZeroFillGivesMemsetsBytes)
{
    // A fill has no source, so the offset pairs are ignored and every destination offset is tried
    // at every size.
    for (const CSizeOffsets& s : sizesAndOffsets()) {
        CGuardedBuffer buffer(s.size, 0, kLargestOffset);
        for (size_t offset = 0; offset <= kLargestOffset; ++offset) {
            buffer.moveTo(offset);
            for (CacheSizeLookup lookup : kLookups) {
                // Without the reset, zeros left by the previous fill could pass for the work of
                // this one.
                buffer.reset();
                members().zeroBytesKernel(buffer.data(), s.size, lookup);
                ASSERT_TRUE(allZero(buffer.data(), s.size) && buffer.guardsIntact())
                    << "size " << s.size << " offset " << offset;
            }
            buffer.reset();
            // The public function takes no look-up, so it is checked once per offset, after the
            // kernel has run with both.
            ASSERT_EQ(zeroBytes(buffer.data(), int32_t(s.size)), kFftOk);
            ASSERT_TRUE(allZero(buffer.data(), s.size) && buffer.guardsIntact())
                << "size " << s.size << " offset " << offset;
        }
    }
}

TEST_P(Helpers, CopyGivesMemcpysBytes)
{
    const std::vector<CSizeOffsets> cases = sizesAndOffsets();
    // As long as the largest size; smaller copies use the front of it.
    const std::vector<unsigned char> bytes = testBytes(cases.back().size, 7);
    for (const CSizeOffsets& s : cases) {
        CGuardedBuffer source(s.size, 0, kLargestOffset), destination(s.size, 0, kLargestOffset);
        for (auto [sourceOffset, destinationOffset] : s.offsets) {
            source.moveTo(sourceOffset);
            destination.moveTo(destinationOffset);
            // Written again after each move, since data() now starts at another offset.
            std::memcpy(source.data(), bytes.data(), s.size);
            for (CacheSizeLookup lookup : kLookups) {
                destination.reset();
                members().copyBytesKernel(source.data(), destination.data(), s.size, lookup);
                ASSERT_EQ(std::memcmp(destination.data(), bytes.data(), s.size), 0)
                    << "size " << s.size << " offsets " << sourceOffset << ", " << destinationOffset;
                ASSERT_TRUE(destination.guardsIntact());
            }
            destination.reset();
            ASSERT_EQ(copyBytes(source.data(), destination.data(), int32_t(s.size)), kFftOk);
            ASSERT_EQ(std::memcmp(destination.data(), bytes.data(), s.size), 0) << "size " << s.size;
            ASSERT_TRUE(destination.guardsIntact());
        }
    }
}

// One buffer of 2 GiB for all levels, so the test runs alone.
TEST(HelpersAllLevels, ZeroDoublesCountsBytesIn64Bits)
{
    // 2^28 + 1 doubles: a 32-bit byte count would clear 8 bytes.
    constexpr int32_t kCount = (1 << 28) + 1;
    // 2^31 + 8 bytes, more than an int32_t can hold.
    constexpr size_t kBytes = size_t(kCount) * sizeof(double);
    const long pages = sysconf(_SC_AVPHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure, which skips the test too. The demand is twice the buffer, 4096
    // MiB.
    if (pages <= 0 || size_t(pages) * size_t(pageSize) < 2 * kBytes)
        GTEST_SKIP() << "needs " << 2 * (kBytes >> 20) << " MiB of free memory";
    CGuardedBuffer buffer(kBytes, 0);
    double* d = buffer.doubles();
    for (uint32_t level = 0; level < kCpuLevelCount; ++level) {
        // Levels that cannot be forced on this machine are passed over.
        if (cpuForceLevel(level) != kCpuOk)
            continue;
        SCOPED_TRACE(level);
        // The marks are set anew because the previous level cleared them. They lie at byte 0, 2^30
        // and 2^31, so the last one is reached just by a fill that counts past 2^31.
        d[0] = 1.0;
        d[kCount / 2] = 2.0;
        d[kCount - 1] = 3.0;
        ASSERT_EQ(zeroDoubles(d, kCount), kFftOk);
        EXPECT_EQ(d[0], 0.0);
        EXPECT_EQ(d[kCount / 2], 0.0);
        EXPECT_EQ(d[kCount - 1], 0.0);
        EXPECT_TRUE(buffer.guardsIntact());
    }
    // The loop leaves a forced level behind; this sets the level up afresh for whatever runs next.
    cpuInit();
}

} // namespace
} // namespace zel::test
