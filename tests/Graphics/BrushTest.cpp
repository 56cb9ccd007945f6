// Disc brushes: the masks of buildDisc and renderDiscMask, the brush record
// read in place or copied, and the cache of brushes per diameter.
#include "Core/CMemoryReaderStatic.h"
#include "Graphics/CBrush.h"
#include "Graphics/CBrushCache.h"

#include "support/StreamBytes.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace zel;

namespace {

// Byte (k, j) of the tile for the sub-pixel offset (xs, ys).
uint8_t maskByte(const CBrush& b, uint32_t xs, uint32_t ys, uint32_t k, uint32_t j)
{
    // Tiles for one ys lie side by side, so a row of the band is s * t bytes long and a band is t
    // rows high. With shift 4 and tile size 5, a row has 80 bytes and a band 400; byte (4, 2) at
    // offset (8, 0) is 2 * 80 + 8 * 5 + 4 = 204.
    const uint32_t s = 1u << b.subShift, t = b.tileSize;
    return b.strokeMasks()[ys * s * t * t + j * s * t + xs * t + k];
}

TEST(Brush, DiscOfDiameterFourHasTileFiveAndAFullInnerPixel)
{
    CBrush b;
    b.buildDisc(4, 4.0);
    // One pixel more than the diameter, which leaves room for a disc moved right or down by a
    // fraction of a pixel.
    EXPECT_EQ(b.tileSize, 5u);
    EXPECT_EQ(b.subShift, 4u);
    // The centre counts from the middle of a pixel: 4 / 2 - 0.5.
    EXPECT_EQ(b.center, 1.5);
    EXPECT_EQ(b.diameter, 4.0);
    // 16 x 16 offsets with 25 bytes each.
    EXPECT_EQ(b.masks.size(), 6400u);
    EXPECT_EQ(b.externalMasks, nullptr);
    // Centre (2, 2), radius 2: the square (1, 1)-(2, 2) lies inside.
    EXPECT_EQ(maskByte(b, 0, 0, 1, 1), 255);
    // The circle covers pi / 3 - (sqrt(3) - 1), about 0.315, of the corner pixel; times 255 that
    // is 80.4.
    EXPECT_EQ(maskByte(b, 0, 0, 0, 0), 80);
    // Mirrored about x = 2 and y = 2; column and row 4 lie outside.
    for (uint32_t j = 0; j < 4; ++j) {
        for (uint32_t k = 0; k < 4; ++k) {
            // This mirrors left and right, the next check swaps the axes; together they give the
            // mirroring of top and bottom as well.
            EXPECT_EQ(maskByte(b, 0, 0, k, j), maskByte(b, 0, 0, 3 - k, j));
            EXPECT_EQ(maskByte(b, 0, 0, k, j), maskByte(b, 0, 0, j, k));
        }
        EXPECT_EQ(maskByte(b, 0, 0, 4, j), 0);
        EXPECT_EQ(maskByte(b, 0, 0, j, 4), 0);
    }
    // Half a pixel to the right the disc reaches into column 4.
    EXPECT_GT(maskByte(b, 8, 0, 4, 2), 100);
}

TEST(Brush, DiscsWiderThanFifteenPixelsAreCutToTheLargestTile)
{
    CBrush b;
    b.buildDisc(0, 20.0);
    EXPECT_EQ(b.tileSize, 16u);
    // The centre follows the cut radius, 7.5 - 0.5, whereas diameter keeps the 20.0 that was asked
    // for.
    EXPECT_EQ(b.center, 7.0);
    EXPECT_EQ(b.diameter, 20.0);
    ASSERT_EQ(b.masks.size(), 256u);
    // Radius 7.5 around (7.5, 7.5): the middle is full, the corners empty.
    EXPECT_EQ(maskByte(b, 0, 0, 7, 7), 255);
    EXPECT_EQ(maskByte(b, 0, 0, 0, 0), 0);
    // The cut disc ends at 15.0, so the last column and row are empty at offset 0.
    EXPECT_EQ(maskByte(b, 0, 0, 15, 15), 0);
}

TEST(Brush, CoverageSumsToTheDiscArea)
{
    // 15.0 is the widest disc that is not cut; for a wider one the sum would fall short of the
    // area.
    for (double d : {3.0, 7.5, 10.0, 15.0}) {
        CBrush b;
        b.buildDisc(2, d);
        // Shift 2 gives 4 offsets per axis; v % 4 and v / 4 go through all 16 pairs.
        for (uint32_t v = 0; v < 16; ++v) {
            double sum = 0.0;
            for (uint32_t j = 0; j < b.tileSize; ++j)
                for (uint32_t k = 0; k < b.tileSize; ++k)
                    sum += maskByte(b, v % 4, v / 4, k, j);
            const double area = M_PI * d * d / 4.0;
            // Half a percent leaves room for rounding each byte: at diameter 3 the area is 7.07
            // and the slack about 9 steps of 1/255.
            EXPECT_NEAR(sum / 255.0, area, area * 0.005) << "diameter " << d << " offset " << v;
        }
    }
}

TEST(Brush, ZeroNegativeAndNaNDiametersGiveTheEmptyDisc)
{
    struct Case {
        uint32_t shift;
        double diameter;
        uint32_t bytes;
    };
    // The tile is one pixel, so the byte count is the number of offsets: shift 4 gives 16 * 16 =
    // 256. NaN needs its own case because every ordering comparison with it is false.
    for (const Case& c : {Case{0, 0.0, 1}, Case{4, 0.0, 256}, Case{4, -3.0, 256},
                          Case{2, std::numeric_limits<double>::quiet_NaN(), 16}, Case{1, -0.0, 4}}) {
        CBrush b;
        b.buildDisc(c.shift, c.diameter);
        EXPECT_EQ(b.tileSize, 1u) << c.diameter;
        EXPECT_EQ(b.diameter, 0.0) << c.diameter;
        EXPECT_EQ(b.center, -0.5) << c.diameter;
        ASSERT_EQ(b.masks.size(), c.bytes) << c.diameter;
        for (uint32_t i = 0; i < c.bytes; ++i)
            EXPECT_EQ(b.masks[i], 0) << c.diameter;
    }
}

TEST(Brush, SubShiftAboveEightLeavesAnEmptyBrush)
{
    CBrush b;
    // A valid disc comes first, so that the refused shift has something to clear.
    b.buildDisc(4, 4.0);
    b.buildDisc(9, 4.0);
    EXPECT_EQ(b.tileSize, 0u);
    EXPECT_TRUE(b.masks.isEmpty());
    EXPECT_EQ(b.strokeMasks(), nullptr);
    b.buildDisc(16, 4.0);
    EXPECT_EQ(b.strokeMasks(), nullptr);
}

TEST(Brush, RenderDiscMaskDrawsTheTileOfTheSameOffset)
{
    CBrush b;
    b.buildDisc(4, 6.5);
    // The rows are three bytes longer than the tile; the 0xee there shows a write past the end of
    // a row.
    const int32_t n = int32_t(b.tileSize), stride = n + 3;
    std::vector<uint8_t> mask(size_t(n * stride), 0xee);
    const double c = 6.5 / 2.0;
    // The centre moves by 3/16 and 11/16 of a pixel, which is tile (3, 11) at shift 4. Both ways
    // of drawing must agree byte for byte.
    renderDiscMask(n, mask.data(), stride, 6.5, c + 3.0 / 16.0, c + 11.0 / 16.0);
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t k = 0; k < n; ++k)
            EXPECT_EQ(mask[size_t(j * stride + k)], maskByte(b, 3, 11, uint32_t(k), uint32_t(j))) << k << ", " << j;
        for (int32_t k = n; k < stride; ++k)
            EXPECT_EQ(mask[size_t(j * stride + k)], 0xee);
    }
}

TEST(Brush, RenderDiscMaskWritesNothingBelowOnePixel)
{
    uint8_t mask[4] = {7, 7, 7, 7};
    // Sizes of zero and below must return before touching the mask.
    renderDiscMask(0, mask, 2, 4.0, 1.0, 1.0);
    renderDiscMask(-3, mask, 2, 4.0, 1.0, 1.0);
    for (uint8_t v : mask)
        EXPECT_EQ(v, 7);
    // A NaN diameter is different: the size is valid, so all four bytes are written, as zeros.
    renderDiscMask(2, mask, 2, std::numeric_limits<double>::quiet_NaN(), 1.0, 1.0);
    for (uint8_t v : mask)
        EXPECT_EQ(v, 0);
}

TEST(Brush, RecordReadFromMemoryPointsIntoTheStreamAndWritesTheSameBytes)
{
    CBrush built;
    built.buildDisc(4, 3.0);
    const std::string record = test::written([&](COutputStream& out) { return built.write(out); });
    // Two doubles and three 32-bit numbers make the 28 bytes before the masks.
    ASSERT_EQ(record.size(), 28u + built.masks.size());
    EXPECT_EQ(record.substr(0, 28), test::Bytes().f64(1.0).f64(3.0).u32(4).u32(4).u32(built.masks.size()).data);

    CBrush inPlace;
    // The brush read from here keeps a pointer into record, so record has to outlive it.
    CMemoryReaderStatic memory(record.data(), uint32_t(record.size()));
    ASSERT_OK(inPlace.read(memory));
    EXPECT_TRUE(inPlace.masks.isEmpty());
    EXPECT_EQ(inPlace.externalMasks, reinterpret_cast<const uint8_t*>(record.data()) + 28);
    EXPECT_EQ(inPlace.strokeMasks(), inPlace.externalMasks);
    EXPECT_EQ(memory.getRemaining(), 0);
    // Writing has to work from the external masks too, since the brush owns none.
    EXPECT_EQ(test::written([&](COutputStream& out) { return inPlace.write(out); }), record);

    CBrush copied;
    // The same record through the other reader: here the brush must own a copy and hold no pointer
    // into the stream.
    CMemoryReader reader = test::readerOf(record);
    ASSERT_OK(copied.read(reader));
    EXPECT_EQ(copied.externalMasks, nullptr);
    EXPECT_EQ(copied.masks, built.masks);
    EXPECT_EQ(test::written([&](COutputStream& out) { return copied.write(out); }), record);
}

TEST(Brush, BadRecordsAreRefusedAndLeaveTheBrushAsItWas)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        test::Bytes record;
        const char* message;
    };
    // 16 bytes is the right amount for tile size 2 and shift 1: 2 * 2 offsets with 4 bytes each.
    const std::string masks16(16, 'x');
    // The first three records end after the header, so their messages also show that the fields
    // are checked before any mask is read.
    const Case cases[] = {
        {test::Bytes().f64(1.0).f64(2.0).u32(0).u32(0).u32(0), "Invalid brush tile size 0."},
        {test::Bytes().f64(1.0).f64(2.0).u32(17).u32(0).u32(289), "Invalid brush tile size 17."},
        {test::Bytes().f64(1.0).f64(2.0).u32(1).u32(9).u32(65536), "Invalid brush sub-pixel shift 9."},
        {test::Bytes().f64(1.0).f64(2.0).u32(2).u32(1).u32(15).raw(masks16), "Brush masks of 15 bytes instead of 16."},
        {test::Bytes().f64(nan).f64(2.0).u32(2).u32(1).u32(16).raw(masks16), "Invalid brush centre or diameter."},
        {test::Bytes().f64(1.0).f64(-1.0).u32(2).u32(1).u32(16).raw(masks16), "Invalid brush centre or diameter."},
        {test::Bytes().f64(40.0).f64(2.0).u32(2).u32(1).u32(16).raw(masks16), "Invalid brush centre or diameter."},
    };
    for (const Case& c : cases) {
        CBrush b;
        b.buildDisc(2, 3.0);
        // Taken before the read, so that a failed read which had already replaced the masks would
        // be noticed.
        const CBuffer before = b.masks;
        CMemoryReaderStatic memory(c.record.data.data(), uint32_t(c.record.size()));
        EXPECT_ERROR(b.read(memory), c.message);
        EXPECT_EQ(b.tileSize, 4u);
        EXPECT_EQ(b.masks, before);
        EXPECT_EQ(b.externalMasks, nullptr);
    }
    // Cut short inside the masks, in place and copied.
    const std::string cut = test::Bytes().f64(1.0).f64(2.0).u32(2).u32(1).u32(16).raw(masks16.substr(0, 9)).data;
    // The header is valid but 9 of the 16 mask bytes are there. The brush starts out empty and
    // must still be so after both failures.
    CBrush b;
    CMemoryReaderStatic memory(cut.data(), uint32_t(cut.size()));
    EXPECT_ANY_ERROR(b.read(memory));
    CMemoryReader reader = test::readerOf(cut);
    EXPECT_ANY_ERROR(b.read(reader));
    EXPECT_EQ(b.tileSize, 0u);
}

TEST(BrushCache, OneBrushPerDiameterBits)
{
    CBrushCache cache;
    const CBrush& three = cache.getBrush(3.0);
    EXPECT_EQ(&cache.getBrush(3.0), &three);
    EXPECT_EQ(three.subShift, 4u);
    EXPECT_EQ(three.diameter, 3.0);
    // The very next double above 3.0; a cache that compared with a tolerance would return the same
    // brush.
    const CBrush& nextUp = cache.getBrush(std::nextafter(3.0, 4.0));
    EXPECT_NE(&nextUp, &three);
    EXPECT_EQ(nextUp.diameter, std::nextafter(3.0, 4.0));
    // The two zeros compare equal but differ in the sign bit, so they show that the key is the bit
    // pattern.
    EXPECT_NE(&cache.getBrush(0.0), &cache.getBrush(-0.0));
    // 3.0, its neighbour and the two zeros; the repeated 3.0 added nothing.
    EXPECT_EQ(cache.count(), 4);
    // Building more moves no brush.
    for (int i = 1; i < 40; ++i)
        cache.getBrush(i * 0.375);
    // The loop adds 38 brushes, as 8 * 0.375 is 3.0 again. Callers hold references, so growing the
    // cache must leave existing brushes at their addresses.
    EXPECT_EQ(&cache.getBrush(3.0), &three);
    EXPECT_EQ(three.tileSize, 4u);
}

} // namespace
