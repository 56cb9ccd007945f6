// One-pixel shapes: aliased polylines (Bresenham, the closing pixel) and
// curves drawn column by column; and the choice of a record's drawer.
#include "ShapeFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zel;
using test::Px;

namespace {

// Draws one-pixel shapes on bitmaps whose bytes all start at 0, then reads the pixels back. The
// helpers wrap a list of points in a shape record and hand it straight to a drawer; the row and
// column scans tell which pixels were lit, and exact pixel compares tell how they were blended.
// Bitmaps are blackened again before an unrelated drawing, because a translucent result depends on
// what lies beneath. The last test draws nothing: it checks only which drawer a record and a style
// lead to.
constexpr Px kBlack{0, 0, 0, 0};
constexpr Px kWhite{255, 255, 255, 255};

// The pixels of one row (or column) whose byte 0 is not 0.
std::vector<int32_t> litInRow(const CLinearBitmap& b, int32_t y)
{
    // Positions come out in ascending order, so front() is the leftmost lit pixel and a test can
    // compare with a plain list. Only byte 0 counts: a colour whose byte 0 is 0 would go unseen
    // here.
    std::vector<int32_t> lit;
    for (int32_t x = 0; x < b.width(); ++x)
        if (test::pixelOf(b, x, y)[0] != 0)
            lit.push_back(x);
    return lit;
}

std::vector<int32_t> litInColumn(const CLinearBitmap& b, int32_t x)
{
    std::vector<int32_t> lit;
    for (int32_t y = 0; y < b.height(); ++y)
        if (test::pixelOf(b, x, y)[0] != 0)
            lit.push_back(y);
    return lit;
}

// A braced list may be passed for the points: it lives until this call has returned, and the
// record pointing into it is gone by then.
void polyline(CLinearBitmap& b, const std::vector<CShapePoint>& points, double opacity = 1.0, int32_t dx = 0,
              int32_t dy = 0)
{
    CLinearBitmapDC::drawPolyline(b, test::shapeOf(points, opacity), dx, dy, b.bounds());
}

TEST(DrawPolyline, ASegmentDrawsItsStartColumnsAndTheClosingPixel)
{
    // The segment itself covers columns 0 to 2 and leaves its end, column 3, to the closing pixel.
    // Byte 3 tells the two apart: 255 from the segment, still 0 from the closing pixel.
    CLinearBitmap b;
    test::blackBitmap(b, 8, 4);
    polyline(b, {{0, 0}, {3, 0}});
    EXPECT_EQ(litInRow(b, 0), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(test::pixelOf(b, 2, 0), kWhite);
    // The closing pixel stores bytes 0 to 2 only.
    EXPECT_EQ(test::pixelOf(b, 3, 0), (Px{255, 255, 255, 0}));
    // Translucent: every pixel blended once (truncated, k = 15).
    test::blackBitmap(b, 8, 4);
    // Half of 255 is 127.5, truncated to 127. A pixel blended twice would go on to 127 + 64 = 191,
    // so 127 in all four columns shows that segment and closing pixel do not overlap here.
    polyline(b, {{0, 0}, {3, 0}}, 0.5);
    for (int32_t x = 0; x <= 3; ++x)
        EXPECT_EQ(test::pixelOf(b, x, 0), (Px{127, 127, 127, 0})) << x;
}

TEST(DrawPolyline, EndingOnTheLastColumnDrawsItWithinTheSegment)
{
    CLinearBitmap b;
    test::blackBitmap(b, 4, 4);
    // Column 3 is the bitmap's last, and here the segment draws it too. The closing pixel then
    // blends it again: 127 + (255 - 127) / 2 = 191, while column 2 stays at 127.
    polyline(b, {{0, 1}, {3, 1}}, 0.5);
    EXPECT_EQ(litInRow(b, 1), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(test::pixelOf(b, 2, 1), (Px{127, 127, 127, 0}));
    EXPECT_EQ(test::pixelOf(b, 3, 1), (Px{191, 191, 191, 0}));
    // Steep segments: the same at the first and last row.
    test::blackBitmap(b, 4, 4);
    polyline(b, {{2, 0}, {2, 3}}, 0.5);
    EXPECT_EQ(test::pixelOf(b, 2, 3), (Px{191, 191, 191, 0}));
    EXPECT_EQ(test::pixelOf(b, 2, 2), (Px{127, 127, 127, 0}));
}

TEST(DrawPolyline, SteepAndFlatSegmentsStepOnePixelAlongTheLongerAxis)
{
    CLinearBitmap b;
    test::blackBitmap(b, 24, 24);
    // With the offset (1, 1) the points become (2.5, 3.5), (6.5, 19.5) and (21.5, 13.5), so the
    // drawing starts in pixel (2, 3) and closes in pixel (21, 13).
    polyline(b, {{1.5, 2.5}, {5.5, 18.5}, {20.5, 12.5}}, 1.0, 1, 1);
    // Steep: one pixel in each row from 3 to 18, the column moving right.
    int32_t lastX = 0;
    for (int32_t y = 3; y < 19; ++y) {
        // Rows 13 to 18 are crossed by the flat segment as well. It lies to the right there, so
        // the leftmost lit pixel still belongs to the steep one.
        const std::vector<int32_t> lit = litInRow(b, y);
        ASSERT_FALSE(lit.empty()) << y;
        EXPECT_GE(lit.front(), lastX);
        lastX = lit.front();
    }
    EXPECT_EQ(test::pixelOf(b, 2, 3), kWhite);
    // Flat: one pixel in each column from 6 to 21, ending at the closing pixel.
    for (int32_t x = 7; x <= 21; ++x)
        EXPECT_EQ(litInColumn(b, x).size(), 1u) << x;
    EXPECT_EQ(test::pixelOf(b, 21, 13), (Px{255, 255, 255, 0}));
}

TEST(DrawPolyline, SegmentsOutsideTheClipAreLeftOut)
{
    CLinearBitmap b;
    test::blackBitmap(b, 16, 16);
    const std::vector<CShapePoint> points = {{-5, 2}, {-1, 9}, {8, 8}, {30, 8}};
    // The clip takes in columns 2 to 11 and rows 4 to 11.
    const CPixelRect clip{2, 4, 10, 8};
    CLinearBitmapDC::drawPolyline(b, test::shapeOf(points), 0, 0, clip);
    // The first segment lies left of the clip; the others are cut at its
    // edges, the closing pixel at column 11.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            if (test::pixelOf(b, x, y)[0] != 0) {
                EXPECT_TRUE(x >= clip.x && x < clip.right() && y >= clip.y && y < clip.bottom()) << x << ", " << y;
            }
    // The polyline really ends at x = 30; the closing pixel goes where the last segment was cut,
    // and again leaves byte 3 alone.
    EXPECT_EQ(test::pixelOf(b, 11, 8), (Px{255, 255, 255, 0}));
    // Ten lit pixels are all of the clip's columns. The second segment enters at x = 2 with y = 9
    // - 3 / 9 = 8.67, already in row 8, and the third carries on along that row to column 11.
    EXPECT_EQ(litInRow(b, 8).size(), 10u);
}

void curve(CLinearBitmap& b, const std::vector<CShapePoint>& points, const CPixelRect& clip, int32_t dx = 0,
           int32_t dy = 0)
{
    CLinearBitmapDC::drawCurve(b, test::shapeOf(points), dx, dy, clip);
}

TEST(DrawCurve, PointsThreeRowsApartDrawTwoRowsInEachColumn)
{
    CLinearBitmap b;
    test::blackBitmap(b, 8, 10);
    // Only the first point's x counts: it gives the first column, and each further point takes the
    // next one. Neighbours are joined by splitting the rows between them at the middle: from 2 to
    // 5 the middle is 3.5, so column 1 takes rows 2 and 3, column 2 rows 4 and 5.
    curve(b, {{1, 2}, {0, 5}}, b.bounds());
    EXPECT_EQ(litInColumn(b, 1), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(litInColumn(b, 2), (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(test::pixelOf(b, 1, 2), kWhite);
    // Upward, with an offset.
    test::blackBitmap(b, 8, 10);
    // The offset moves the points to rows 8, 2 and 2 in columns 3 to 5. The middle of 8 and 2 is
    // row 5 itself, and it goes to the right-hand column.
    curve(b, {{1, 7}, {0, 1}, {0, 1}}, b.bounds(), 2, 1);
    EXPECT_EQ(litInColumn(b, 3), (std::vector<int32_t>{6, 7, 8}));
    EXPECT_EQ(litInColumn(b, 4), (std::vector<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(litInColumn(b, 5), (std::vector<int32_t>{2}));
}

TEST(DrawCurve, OnlyTheClipsColumnsAndOneMarginColumnCount)
{
    std::vector<CShapePoint> points;
    for (int32_t i = 0; i < 20; ++i)
        points.push_back({0.0, double((i * 7) % 11)});
    // A wild point two columns left of the clip must not reach into it.
    points[3].y = 1e6;
    CLinearBitmap whole, clipped;
    test::blackBitmap(whole, 20, 12);
    test::blackBitmap(clipped, 20, 12);
    curve(whole, points, whole.bounds());
    // Columns 5 to 10 are drawn. Column 4 is the margin whose point still shapes column 5; the
    // wild point in column 3 lies beyond it.
    const CPixelRect clip{5, 0, 6, 12};
    curve(clipped, points, clip);
    for (int32_t x = 0; x < 20; ++x)
        EXPECT_EQ(litInColumn(clipped, x), x >= 5 && x < 11 ? litInColumn(whole, x) : std::vector<int32_t>{}) << x;
    // Drawn whole, the wild point's left neighbour runs to the bottom.
    EXPECT_EQ(litInColumn(whole, 2).size(), 9u);
}

TEST(DrawCurve, PointsThatAreNotFiniteDrawNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    CLinearBitmap b;
    test::blackBitmap(b, 8, 10);
    // A bad point leaves its own column empty and its neighbours unjoined on that side: column 0
    // keeps only row 2. Columns 2 and 3 are both finite and join as usual, the middle row 7 going
    // to column 3.
    curve(b, {{0, 2}, {0, nan}, {0, 6}, {0, 8}, {0, inf}, {0, 1}}, b.bounds());
    EXPECT_EQ(litInColumn(b, 0), (std::vector<int32_t>{2}));
    EXPECT_TRUE(litInColumn(b, 1).empty());
    EXPECT_EQ(litInColumn(b, 2), (std::vector<int32_t>{6}));
    EXPECT_EQ(litInColumn(b, 3), (std::vector<int32_t>{7, 8}));
    EXPECT_TRUE(litInColumn(b, 4).empty());
    EXPECT_EQ(litInColumn(b, 5), (std::vector<int32_t>{1}));
    // A first point without a finite x draws nothing at all.
    test::blackBitmap(b, 8, 10);
    curve(b, {{nan, 2}, {0, 6}}, b.bounds());
    curve(b, {{-inf, 2}, {0, 6}}, b.bounds());
    // All bytes are compared, since the row and column scans would miss a change in bytes 1 to 3.
    EXPECT_EQ(test::bytesOf(b), std::vector<uint8_t>(size_t(b.stride() * b.height()), 0));
}

TEST(DrawCurve, TranslucentCurvesBlendRounded)
{
    CLinearBitmap b;
    test::blackBitmap(b, 4, 4);
    CColor red;
    red.buildLinear(200, 0, 0);
    // Equal heights give one pixel per column. The vector has a name because the record points
    // into it beyond the statement that builds it.
    const std::vector<CShapePoint> points = {{0, 1}, {0, 1}};
    CLinearBitmapDC::CShapeRecord r = test::shapeOf(points, 0.25);
    r.color = &red;
    CLinearBitmapDC::drawCurve(b, r, 0, 0, b.bounds());
    // Rounding shows in byte 3: 255 x 0.25 = 63.75 becomes 64, where truncation would give 63.
    // Byte 0 is 200 x 0.25 = 50.
    EXPECT_EQ(test::pixelOf(b, 0, 1), (Px{50, 0, 0, 64}));
    EXPECT_EQ(test::pixelOf(b, 1, 1), (Px{50, 0, 0, 64}));
}

TEST(ShapeRecord, TheStyleChoosesTheDrawer)
{
    using CStyle = CLinearBitmapDC::CShapeRecord::CStyle;
    CBrush brush;
    brush.buildDisc(4, 3.0);
    const std::vector<CShapePoint> two = {{0, 0}, {1, 1}}, one = {{0, 0}};
    struct Case {
        const std::vector<CShapePoint>* points;
        const CBrush* brush;
        CStyle style;
        CLinearBitmapDC::CShapeRecord::Drawer drawer;
    };
    const CStyle aliased{CStyle::Edges::Aliased, CStyle::Layout::Polyline, CStyle::Body::Line};
    const CStyle aliasedCurve{CStyle::Edges::Aliased, CStyle::Layout::PerColumn, CStyle::Body::Line};
    const CStyle filled{CStyle::Edges::Aliased, CStyle::Layout::PerColumn, CStyle::Body::Filled};
    const CStyle smooth{CStyle::Edges::Smooth, CStyle::Layout::Polyline, CStyle::Body::Line};
    // The body is Filled here, yet strokeCurve is expected: with smooth edges and a brush, the
    // layout decides.
    const CStyle smoothCurve{CStyle::Edges::Smooth, CStyle::Layout::PerColumn, CStyle::Body::Filled};
    for (const Case& c : {Case{&two, nullptr, aliased, &CLinearBitmapDC::drawPolyline},
                          Case{&two, nullptr, aliasedCurve, &CLinearBitmapDC::drawCurve},
                          Case{&two, nullptr, filled, &CLinearBitmapDC::fillCurve},
                          Case{&two, &brush, smooth, &CLinearBitmapDC::strokePolyline},
                          Case{&two, &brush, smoothCurve, &CLinearBitmapDC::strokeCurve},
                          Case{&two, nullptr, smooth, &CLinearBitmapDC::drawNothing},
                          Case{&one, &brush, aliased, &CLinearBitmapDC::drawNothing}}) {
        // The last two cases draw nothing: smooth edges need a brush, and a single point is too
        // few even for an aliased line.
        const CLinearBitmapDC::CShapeRecord r = test::shapeOf(*c.points, 1.0, c.brush);
        EXPECT_EQ(CLinearBitmapDC::CShapeRecord::drawerFor(r, c.style), c.drawer);
    }
}

} // namespace
