/*
 * Exercises a reader over a fixed block of ten bytes: full and partial reads, skips, seeks and the
 * memory pointer. Calls report failure through a returned error object, and the tests check its
 * exact text together with the position, which a refused call must leave unchanged. Full reads and
 * skips are all or nothing, while a partial read shortens its count instead of failing.
 */
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryReaderStatic.h"

#include "StreamFixtures.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

using namespace zel;

namespace {

// Each byte equals its own offset, so a copy from the wrong position shows up in the comparison.
const uint8_t kTen[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

int64_t positionOf(CMemoryReader& r)
{
    // Starts at a value no position can have, so a failed query cannot pass for 0.
    int64_t p = -1;
    CError::release(r.getPosition(p));
    return p;
}

TEST(MemoryReader, ReadsUpToTheEndThenFails)
{
    CMemoryReader r(kTen, 10);
    uint8_t out[10];
    ASSERT_OK(r.read(out, 10));
    EXPECT_EQ(std::memcmp(out, kTen, 10), 0);
    EXPECT_EQ(positionOf(r), 10);
    EXPECT_EQ(r.getRemaining(), 0);
    EXPECT_ERROR(r.read(out, 1), "Premature end of memory resource while reading (pos 10, count 1, size 10).");
    EXPECT_ERROR(r.skip(1), "Premature end of memory resource while skipping (pos 10, count 1, size 10).");
    EXPECT_EQ(positionOf(r), 10);
    // Reading nothing at the very end is no error.
    EXPECT_OK(r.read(out, 0));
}

TEST(MemoryReader, EveryCountIsBoundedWithoutWrapping)
{
    // From position 3 of 10 bytes: counts that overflow a 32-bit sum, and
    // negative counts, fail without copying or moving.
    const int32_t counts[] = {8, 100, INT_MAX, INT_MAX - 2, -1, -7, INT_MIN};
    // Seven bytes are left, so 8 is the first count too many. INT_MAX - 2 is the smallest one here
    // whose sum with 3 leaves the 32-bit range, reaching 2^31.
    for (int32_t count : counts) {
        SCOPED_TRACE(count);
        CMemoryReader r(kTen, 10);
        ASSERT_OK(r.skip(3));
        uint8_t out[16];
        std::memset(out, 0xEE, sizeof out);
        const std::string tail = "(pos 3, count " + std::to_string(count) + ", size 10).";
        EXPECT_ERROR(r.read(out, count), "Premature end of memory resource while reading " + tail);
        EXPECT_ERROR(r.skip(count), "Premature end of memory resource while skipping " + tail);
        EXPECT_EQ(out[0], 0xEE);
        EXPECT_EQ(positionOf(r), 3);
    }
    // The error carries the reader's location.
    CMemoryReader r(kTen, 10);
    // The null destination is never written, because the count is refused before any copying.
    CError* e = r.read(nullptr, -1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->lines[1].toStdString().rfind("Core/CMemoryReader( ", 0), 0u);
    CError::release(e);
}

TEST(MemoryReader, PartialReadTakesWhatIsLeft)
{
    // The count is unsigned: 0x80000000 and above would turn negative as a signed number, and must
    // still mean "as much as there is".
    for (uint32_t count : {7u, 8u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        CMemoryReader r(kTen, 10);
        ASSERT_OK(r.skip(3));
        uint8_t out[10];
        uint32_t n = count;
        EXPECT_OK(r.readPartial(out, n));
        EXPECT_EQ(n, 7u);
        EXPECT_EQ(std::memcmp(out, kTen + 3, 7), 0);
        // n is both request and result, so it has to be set again. At the end the call succeeds
        // with 0, where read() would fail.
        n = count;
        EXPECT_OK(r.readPartial(out, n));
        EXPECT_EQ(n, 0u);
    }
}

TEST(MemoryReader, SeeksWithinTheBlockOnly)
{
    CMemoryReader r(kTen, 10);
    int64_t size = 0;
    EXPECT_OK(r.getSize(size));
    EXPECT_EQ(size, 10);
    // The position just past the last byte is valid; 11 is the first one refused.
    EXPECT_OK(r.setPosition(10));
    EXPECT_OK(r.setPosition(4));
    // 2^32 cut to 32 bits would be 0, a valid position, so the check must use the full 64 bits.
    for (int64_t bad : {int64_t(11), int64_t(-1), int64_t(1) << 32, INT64_MAX}) {
        SCOPED_TRACE(bad);
        EXPECT_ERROR(r.setPosition(bad),
                     "Positioning beyond memory resource end (newpos " + std::to_string(bad) + ", size 10).");
        EXPECT_EQ(positionOf(r), 4);
    }
}

TEST(MemoryReader, OnlyTheStaticReaderOffersItsMemory)
{
    CMemoryReader plain(kTen, 10);
    EXPECT_EQ(plain.getMemoryPointer(), nullptr);

    CMemoryReaderStatic fixed(kTen, 10);
    EXPECT_EQ(fixed.getMemoryPointer(), kTen);
    uint8_t out[8];
    ASSERT_OK(fixed.read(out, 8));
    // The pointer follows the position, and turns null once no bytes remain.
    EXPECT_EQ(fixed.getMemoryPointer(), kTen + 8);
    ASSERT_OK(fixed.skip(2));
    EXPECT_EQ(fixed.getMemoryPointer(), nullptr);

    CMemoryReaderStatic empty(kTen, 0);
    EXPECT_EQ(empty.getMemoryPointer(), nullptr);
}

} // namespace
