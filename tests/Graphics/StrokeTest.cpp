// Brush strokes: the segment clipper, the stroke buffer's union of stamps
// and its fill, stroked curves and direct stamps.
#include "Graphics/CBrushCache.h"
#include "Graphics/CStrokeBuffer.h"

#include "ShapeFixtures.h"
#include "support/SystemHeapCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace zel;
using test::Px;

namespace {

using CClipBox = CLinearBitmap::CClipBox;

// Checks brush strokes from the clipping of a single segment to the finished pixels. A stroke
// first gathers its brush stamps in the bitmap's stroke buffer, keeping the larger coverage where
// they overlap, and then blends the colour once per pixel by that coverage. The tests therefore
// look at both stages: the coverage left in the buffer and the bytes in the bitmap. Direct
// stamping skips the buffer and blends every stamp at once, so its overlaps build up.
TEST(ClipSegment, CohenSutherlandCases)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in[4];
        bool rejected;
        double out[4];
        const char* what;
    };
    // The box's edges belong to it, so a segment that only touches a corner shrinks to a point and
    // is kept. "past the corner" has one end to the left and one below, so no single side rules it
    // out; but at x = 0 it is already at y = 12, below the box.
    const Case cases[] = {
        {{1, 1, 5, 5}, false, {1, 1, 5, 5}, "inside"},
        {{-5, 1, -1, 8}, true, {}, "both left"},
        {{3, 11, 9, 14}, true, {}, "both below"},
        {{-5, 5, 5, 5}, false, {0, 5, 5, 5}, "across the left edge"},
        {{5, 5, 15, 5}, false, {5, 5, 10, 5}, "across the right edge"},
        {{3, -4, 3, 14}, false, {3, 0, 3, 10}, "across top and bottom"},
        {{-5, -5, 15, 15}, false, {0, 0, 10, 10}, "corner to corner"},
        {{-6, 6, 6, 18}, true, {}, "past the corner"},
        {{10, 10, 12, 12}, false, {10, 10, 10, 10}, "touching the corner"},
        {{nan, 1, 5, 5}, true, {}, "not a number"},
        {{1, 1, inf, 5}, true, {}, "infinite"},
    };
    const CClipBox box{0, 0, 10, 10};
    for (const Case& c : cases) {
        double x0 = c.in[0], y0 = c.in[1], x1 = c.in[2], y1 = c.in[3];
        EXPECT_EQ(CLinearBitmap::clipSegment(box, x0, y0, x1, y1), c.rejected) << c.what;
        // A rejected segment must come back unchanged, even where the clipper had to cut it before
        // finding that it misses the box.
        const double* expected = c.rejected ? c.in : c.out;
        const double got[4] = {x0, y0, x1, y1};
        for (int i = 0; i < 4; ++i) {
            // NaN equals nothing, itself included, so it needs its own check.
            if (std::isnan(expected[i]))
                EXPECT_TRUE(std::isnan(got[i])) << c.what;
            else
                EXPECT_DOUBLE_EQ(got[i], expected[i]) << c.what << " coordinate " << i;
        }
    }
}

// The coverage a stamp at (px, py) gives pixel (x, y), read from the brush's
// masks: the tile's corner at P - center, the mask of the corner's
// sub-pixel offset.
uint8_t stampCoverage(const CBrush& b, double px, double py, int32_t x, int32_t y)
{
    const double cx = px - b.center, cy = py - b.center;
    // floor, not a plain cast: a corner at -0.5 belongs to pixel -1, while a cast would give 0.
    const int32_t left = int32_t(std::floor(cx)), top = int32_t(std::floor(cy));
    const uint32_t s = 1u << b.subShift, t = b.tileSize;
    // The fraction of the corner's position picks one of s steps on each axis: with s = 4, a
    // fraction of 0.3 gives int(1.2) = 1.
    const uint32_t xs = uint32_t((cx - left) * s), ys = uint32_t((cy - top) * s);
    const int32_t k = x - left, j = y - top;
    if (k < 0 || j < 0 || k >= int32_t(t) || j >= int32_t(t))
        return 0;
    // The masks lie side by side in one sheet s x t bytes wide, s masks across and s down. With s
    // = 2, t = 3, xs = 1, ys = 0, row 2 and column 1 of the tile are at 2 x 6 + 3 + 1 = 16.
    return b.strokeMasks()[ys * s * t * t + uint32_t(j) * s * t + xs * t + uint32_t(k)];
}

// Gives each test a black bitmap of 40 x 24 and its own brush cache. The stroke buffer belongs to
// the bitmap, so the coverage of the latest stroke can still be read once stroke() has returned.
class StrokeTest : public ::testing::Test {
protected:
    void SetUp() override { test::blackBitmap(bitmap, 40, 24); }

    void stroke(const std::vector<CShapePoint>& points, const CBrush& brush, double opacity = 1.0)
    {
        CLinearBitmapDC::strokePolyline(bitmap, test::shapeOf(points, opacity, &brush), 0, 0, bitmap.bounds());
    }
    uint8_t coverage(int32_t x, int32_t y) { return bitmap.strokeBuffer().coverageAt(x, y); }

    CLinearBitmapDC bitmap;
    CBrushCache brushes;
};

TEST_F(StrokeTest, ASegmentWhollyOutsideDrawsNothingNotEvenItsEnd)
{
    // Both segments lie much farther outside than a brush of diameter 4 can reach, one to the left
    // and one above. The stamp that closes a polyline must be dropped with them.
    stroke({{-30, 5}, {-20, 6}}, brushes.getBrush(4.0));
    stroke({{10, -25}, {30, -19}}, brushes.getBrush(4.0));
    for (int32_t y = 0; y < bitmap.height(); ++y)
        for (int32_t x = 0; x < bitmap.width(); ++x)
            ASSERT_EQ(test::pixelOf(bitmap, x, y), (Px{0, 0, 0, 0})) << x << ", " << y;
}

TEST_F(StrokeTest, AShortSegmentIsStampedAtItsStartAndTheEndOnceMore)
{
    // 0.5 pixels is shorter than 4 / 3.7: one stamp at each end.
    const CBrush& brush = brushes.getBrush(4.0);
    stroke({{10, 10}, {10.5, 10}}, brush);
    // The range is wider than both stamps, so pixels next to them are checked for 0 as well.
    for (int32_t y = 5; y < 16; ++y)
        for (int32_t x = 5; x < 17; ++x)
            EXPECT_EQ(coverage(x, y),
                      std::max(stampCoverage(brush, 10, 10, x, y), stampCoverage(brush, 10.5, 10, x, y)))
                << x << ", " << y;
}

TEST_F(StrokeTest, OverlappingStampsKeepTheLargerCoverage)
{
    const CBrush& brush = brushes.getBrush(6.0);
    // The centre line at 10.3 with a radius of 3 spans 7.3 to 13.3, which makes rows 7 and 13 the
    // edge rows.
    stroke({{4.25, 10.3}, {35.75, 10.3}}, brush);
    // Along its length every row of the stroke reads much the same: the
    // inner rows by a step at most, the two edge rows, which only the caps of
    // the stamps (every 6 / 3.7 pixels) reach, by less than 32.
    for (int32_t y = 7; y <= 13; ++y) {
        uint8_t lo = 255, hi = 0;
        // The columns near the two ends are left out, because the round ends lower the coverage
        // there.
        for (int32_t x = 9; x <= 31; ++x) {
            lo = std::min(lo, coverage(x, y));
            hi = std::max(hi, coverage(x, y));
        }
        EXPECT_LE(hi - lo, y == 7 || y == 13 ? 31 : 1) << "row " << y;
    }
    for (int32_t x = 5; x <= 34; ++x)
        EXPECT_EQ(coverage(x, 10), 255) << x;
    // Fully covered pixels are blended at 255 x 128.
    EXPECT_EQ(test::pixelOf(bitmap, 20, 10), (Px{254, 254, 254, 254}));
}

TEST_F(StrokeTest, AStampLeftOfTheSpanTakesNoCoverageOfAnEarlierStroke)
{
    // The first stroke leaves full coverage in the buffer's bytes; the
    // second, drawn right to left with a mask whose first column is empty,
    // must read 0 there, not what the earlier stroke left.
    stroke({{0, 5}, {30, 5}}, brushes.getBrush(12.0));
    // Without full coverage here beforehand, the 0 expected below would prove nothing.
    ASSERT_EQ(coverage(5, 5), 255);
    // The top row of the tile is 0, 200. Stamps at x = 25 down to 5 therefore cover columns 26
    // down to 6, and the last one touches column 5 only with its empty first column.
    test::CTileBrush hook(2, {0, 200, 0, 0});
    stroke({{25, 5}, {5, 5}}, hook.brush);
    EXPECT_EQ(coverage(5, 5), 0);
    for (int32_t x = 6; x <= 26; ++x)
        EXPECT_EQ(coverage(x, 5), 200) << x;
}

TEST_F(StrokeTest, CoverageBytesOneAndTwoAreNotDrawn)
{
    // The tile's first row is 1, 2, 3 and its second starts with 255. Two equal points place its
    // corner at (5, 5).
    test::CTileBrush dots(3, {1, 2, 3, 255, 0, 0, 0, 0, 0});
    stroke({{5, 5}, {5, 5}}, dots.brush);
    EXPECT_EQ(coverage(5, 5), 1);
    // The buffer does hold the 1; it is the fill that passes over it. Coverage 2 would otherwise
    // round to 2, just as coverage 3 gives 255 x 384 / 32768 = 2.99, so 3.
    EXPECT_EQ(test::pixelOf(bitmap, 5, 5), (Px{0, 0, 0, 0}));
    EXPECT_EQ(test::pixelOf(bitmap, 6, 5), (Px{0, 0, 0, 0}));
    EXPECT_EQ(test::pixelOf(bitmap, 7, 5), (Px{3, 3, 3, 3}));
    EXPECT_EQ(test::pixelOf(bitmap, 5, 6), (Px{254, 254, 254, 254}));
}

TEST_F(StrokeTest, FillWeightIsCoverageTimesTheOpacityOn128Steps)
{
    test::CTileBrush dot(1, {255});
    CColor halfWhite;
    halfWhite.buildFromRGB(255, 255, 255, 0.5, 0.5, 0.0);
    // Both 95s come from a = 48: 0.375 x 128, and 0.75 x 128 x 0.5 with the half-opaque colour.
    // Then 255 x (255 x 48) / 32768 = 95.25. An opacity of 2 is held at a = 128, a negative one or
    // NaN at 0, and 0.001 rounds to 0.
    struct Case {
        double opacity;
        const CColor* color;
        uint8_t expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // a = rnd(opacity x 128 x colour opacity) in 0..128; weight 255 x a.
    for (const Case& c : {Case{0.375, nullptr, 95}, Case{0.75, &halfWhite, 95}, Case{2.0, nullptr, 254},
                          Case{-1.0, nullptr, 0}, Case{nan, nullptr, 0}, Case{0.001, nullptr, 0}}) {
        test::blackBitmap(bitmap, 8, 8);
        // Named rather than braced in the call, since the record is still used in later
        // statements.
        const std::vector<CShapePoint> points = {{3, 3}, {3, 3}};
        CLinearBitmapDC::CShapeRecord r = test::shapeOf(points, c.opacity, &dot.brush);
        r.color = c.color;
        CLinearBitmapDC::strokePolyline(bitmap, r, 0, 0, bitmap.bounds());
        EXPECT_EQ(test::pixelOf(bitmap, 3, 3)[0], c.expected) << c.opacity;
        EXPECT_EQ(test::pixelOf(bitmap, 4, 3)[0], 0) << c.opacity;
    }
}

TEST_F(StrokeTest, StrokesOnlyDrawInsideTheClipAndFollowTheOffset)
{
    const CBrush& brush = brushes.getBrush(3.0);
    const std::vector<CShapePoint> points = {{2, 2}, {30, 18}};
    CLinearBitmapDC whole;
    test::blackBitmap(whole, 40, 24);
    CLinearBitmapDC::strokePolyline(whole, test::shapeOf(points, 1.0, &brush), 3, 2, whole.bounds());
    const CPixelRect clip{10, 4, 12, 10};
    CLinearBitmapDC::strokePolyline(bitmap, test::shapeOf(points, 1.0, &brush), 3, 2, clip);
    // Counts lit pixels inside the clip, so two empty drawings cannot pass as equal.
    int32_t drawn = 0;
    for (int32_t y = 0; y < bitmap.height(); ++y) {
        for (int32_t x = 0; x < bitmap.width(); ++x) {
            const bool inside = x >= clip.x && x < clip.right() && y >= clip.y && y < clip.bottom();
            EXPECT_EQ(test::pixelOf(bitmap, x, y), inside ? test::pixelOf(whole, x, y) : (Px{0, 0, 0, 0}))
                << x << ", " << y;
            drawn += inside && test::pixelOf(bitmap, x, y)[0] > 0;
        }
    }
    EXPECT_GT(drawn, 20);
}

TEST(StrokeBuffer, PositionsHoldOnBitmapsWiderThan2000Pixels)
{
    CLinearBitmapDC wide;
    test::blackBitmap(wide, 2100, 12);
    CBrushCache brushes;
    const CBrush& brush = brushes.getBrush(3.0);
    CLinearBitmapDC::strokePolyline(wide, test::shapeOf({{2050, 5}, {2090, 5}}, 1.0, &brush), 0, 0, wide.bounds());
    // The checked columns stop two short of each end, clear of the round ends.
    for (int32_t x = 2052; x <= 2088; ++x)
        EXPECT_EQ(test::pixelOf(wide, x, 5)[0], 254) << x;
    EXPECT_EQ(test::pixelOf(wide, 2045, 5)[0], 0);
    EXPECT_EQ(test::pixelOf(wide, 2095, 5)[0], 0);
    // A position folded into a smaller range would show up in these columns.
    for (int32_t x = 0; x < 2040; ++x)
        ASSERT_EQ(test::pixelOf(wide, x, 5)[0], 0) << x;
    // The last column is reachable too.
    CLinearBitmapDC::strokePolyline(wide, test::shapeOf({{2099, 2}, {2099, 9}}, 1.0, &brush), 0, 0, wide.bounds());
    // Part of every stamp falls beyond the right edge; the last column must still be fully
    // covered.
    EXPECT_EQ(test::pixelOf(wide, 2099, 6)[0], 254);
}

TEST_F(StrokeTest, NoBrushOrARefusedBrushDrawsNothing)
{
    CBrush refused;
    refused.buildDisc(9, 4.0);
    // The record's brush pointer is not null here, so a null check alone would not stop this
    // stroke.
    stroke({{5, 5}, {30, 15}}, refused);
    // The drawers are called directly, without drawerFor choosing drawNothing, so each has to cope
    // with a missing brush itself.
    CLinearBitmapDC::strokePolyline(bitmap, test::shapeOf({{5, 5}, {30, 15}}), 0, 0, bitmap.bounds());
    CLinearBitmapDC::strokeCurve(bitmap, test::shapeOf({{5, 5}, {6, 15}}), 0, 0, bitmap.bounds());
    CLinearBitmapDC::stampPolyline(bitmap, test::shapeOf({{5, 5}, {30, 15}}), 0, 0, bitmap.bounds());
    CLinearBitmapDC::stampPolyline(bitmap, test::shapeOf({{5, 5}, {30, 15}}, 1.0, &refused), 0, 0, bitmap.bounds());
    for (int32_t y = 0; y < bitmap.height(); ++y)
        for (int32_t x = 0; x < bitmap.width(); ++x)
            ASSERT_EQ(test::pixelOf(bitmap, x, y), (Px{0, 0, 0, 0}));
}

TEST_F(StrokeTest, AZeroDiameterStampsOncePerSubPixelStep)
{
    // floor(length x 3.7 / 0) stamps would never end; one per sub-pixel
    // step (a whole pixel here) still covers every column.
    test::CTileBrush dot(1, {255}, 0.0, 0.0);
    // 28 pixels at one stamp per pixel, plus the closing stamp, light columns 2 to 30 once each.
    stroke({{2, 3}, {30, 3}}, dot.brush);
    for (int32_t x = 0; x < bitmap.width(); ++x)
        EXPECT_EQ(test::pixelOf(bitmap, x, 3)[0], x >= 2 && x <= 30 ? 254 : 0) << x;
    // A disc built with diameter 0 must also come to an end, and leaves the line black.
    CBrush zero;
    zero.buildDisc(4, 0.0);
    stroke({{2, 8}, {30, 8}}, zero);
    EXPECT_EQ(test::pixelOf(bitmap, 10, 8)[0], 0);
}

TEST_F(StrokeTest, PointsThatAreNotNumbersLeaveTheirSegmentsOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CBrush& brush = brushes.getBrush(3.0);
    // The NaN point spoils both segments it belongs to, so not even the valid start at (5, 5) is
    // stamped. The segment from 20 to 30 is whole again and drawn.
    stroke({{5, 5}, {nan, 5}, {20, 12}, {30, 12}}, brush);
    EXPECT_EQ(coverage(5, 5), 0);
    EXPECT_EQ(coverage(25, 12), 255);
}

TEST_F(StrokeTest, AStrokedCurveIsThePolylineThroughItsColumns)
{
    const CBrush& brush = brushes.getBrush(2.5);
    std::vector<CShapePoint> curve, polyline;
    for (int32_t i = 0; i < 30; ++i) {
        const double y = 12.0 + 8.0 * std::sin(i * 0.3);
        // Only the first x matters to a curve, and its fraction is dropped: 4.7 becomes column 4.
        // The -1000 would spoil the picture if a later x were read.
        curve.push_back({i == 0 ? 4.7 : -1000.0, y});
        polyline.push_back({4.0 + i, y});
    }
    CLinearBitmapDC expected;
    test::blackBitmap(expected, 40, 24);
    CLinearBitmapDC::strokePolyline(expected, test::shapeOf(polyline, 1.0, &brush), 1, 0, expected.bounds());
    CLinearBitmapDC::strokeCurve(bitmap, test::shapeOf(curve, 1.0, &brush), 1, 0, bitmap.bounds());
    EXPECT_EQ(test::bytesOf(bitmap), test::bytesOf(expected));
    // Within a clip only the points that can reach it count, and the clip
    // looks the same.
    test::blackBitmap(bitmap, 40, 24);
    const CPixelRect clip{15, 0, 6, 24};
    // Columns 15 to 20 must match the unclipped drawing, including where points outside the clip
    // reach into it.
    CLinearBitmapDC::strokeCurve(bitmap, test::shapeOf(curve, 1.0, &brush), 1, 0, clip);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 40; ++x)
            EXPECT_EQ(test::pixelOf(bitmap, x, y),
                      x >= clip.x && x < clip.right() ? test::pixelOf(expected, x, y) : (Px{0, 0, 0, 0}));
}

TEST(StampPolyline, OverlappingStampsAccumulate)
{
    test::CTileBrush dot(1, {128});
    struct Case {
        double opacity;
        uint8_t once;
        uint8_t twice;
    };
    // Opaque: truncated blends by the coverage (k = 8); translucent: by
    // coverage x alpha (k = 23).
    for (const Case& c : {Case{1.0, 127, 191}, Case{0.5, 63, 111}}) {
        CLinearBitmapDC b;
        test::blackBitmap(b, 8, 8);
        // Two equal points still make two stamps, one for the segment's start and one for the
        // closing end.
        CLinearBitmapDC::stampPolyline(b, test::shapeOf({{2, 2}, {2, 2}}, c.opacity, &dot.brush), 0, 0, b.bounds());
        EXPECT_EQ(test::pixelOf(b, 2, 2), (Px{c.twice, c.twice, c.twice, 0})) << c.opacity;
        // Stamps of this brush lie a whole pixel apart, so the pixels along the line, its end
        // included, are blended just once.
        CLinearBitmapDC::stampPolyline(b, test::shapeOf({{5, 2}, {5, 7}}, c.opacity, &dot.brush), 0, 0, b.bounds());
        EXPECT_EQ(test::pixelOf(b, 5, 3), (Px{c.once, c.once, c.once, 0})) << c.opacity;
        EXPECT_EQ(test::pixelOf(b, 5, 7), (Px{c.once, c.once, c.once, 0})) << c.opacity;
    }
}

TEST(StampPolyline, StampsAreCutToTheClip)
{
    CBrushCache brushes;
    CLinearBitmapDC b;
    test::blackBitmap(b, 30, 20);
    const CPixelRect clip{5, 5, 10, 6};
    // A disc of diameter 8 on row 8 reaches from about row 4 to row 12, past the clip's rows 5 to
    // 10 on both sides, and the line runs past its columns too.
    CLinearBitmapDC::stampPolyline(b, test::shapeOf({{0, 8}, {29, 8}}, 1.0, &brushes.getBrush(8.0)), 0, 0, clip);
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 30; ++x) {
            if (x < clip.x || x >= clip.right() || y < clip.y || y >= clip.bottom()) {
                ASSERT_EQ(test::pixelOf(b, x, y), (Px{0, 0, 0, 0})) << x << ", " << y;
            }
        }
    }
    // Full coverage, blended by 255 / 256 again and again.
    EXPECT_EQ(test::pixelOf(b, 10, 8)[0], 254);
}

TEST(StrokeBuffer, StrokesReuseTheBufferWithoutTheSystemHeap)
{
    CBrushCache brushes;
    const CBrush& brush = brushes.getBrush(12.0);
    CLinearBitmapDC b;
    test::blackBitmap(b, 300, 200);
    std::vector<CShapePoint> points;
    for (int32_t i = 0; i < 200; ++i)
        points.push_back({1.5 * i, 100.0 + 80.0 * std::sin(i * 0.1)});
    // The first stroke lets the buffer grow to the size this shape needs, before counting starts.
    CLinearBitmapDC::strokePolyline(b, test::shapeOf(points, 0.8, &brush), 0, 0, b.bounds());
    // A counter that cannot count would make the 0 below meaningless.
    ASSERT_TRUE(test::SystemHeapCounter::isAvailable());
    test::SystemHeapCounter::begin();
    CLinearBitmapDC::strokePolyline(b, test::shapeOf(points, 0.8, &brush), 0, 0, b.bounds());
    // As a curve the 200 points take columns 0 to 199 at the same heights, within the area the
    // polyline already needed.
    CLinearBitmapDC::strokeCurve(b, test::shapeOf(points, 0.8, &brush), 0, 0, b.bounds());
    EXPECT_EQ(test::SystemHeapCounter::end(), 0);
}

} // namespace
