// The curve fill: its gradient profile, the colour and alpha-gradient modes
// with and without a lower curve, and the fading edge.
#include "ShapeFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zel;

namespace {

using CRecord = CLinearBitmapDC::CShapeRecord;

struct CGradient {
    double top = 0.0;
    double height = 0.0;
    double peakPosition = 0.0;
    double peakValue = 1.0;
    double endValue = 1.0;
};

class CurveFillTest : public ::testing::Test {
protected:
    void SetUp() override { test::blackBitmap(bitmap, 6, 60); }

    // A flat curve (or one through the given rows) over every column.
    static std::vector<CShapePoint> flat(double y, int32_t columns = 6)
    {
        return std::vector<CShapePoint>(size_t(columns), CShapePoint{0.0, y});
    }

    void fill(const std::vector<CShapePoint>& curve, CRecord::GradientMode mode, const CGradient& g,
              const std::vector<CShapePoint>* lower = nullptr, bool edge = false)
    {
        CRecord r = test::shapeOf(curve);
        r.gradientMode = mode;
        r.gradientTop = g.top;
        r.gradientHeight = g.height;
        r.peakPosition = g.peakPosition;
        r.peakValue = g.peakValue;
        r.endValue = g.endValue;
        r.lowerPoints = lower != nullptr ? lower->data() : nullptr;
        r.useLowerCurve = lower != nullptr;
        r.hasEdge = edge;
        CLinearBitmapDC::fillCurve(bitmap, r, 0, 0, bitmap.bounds());
    }

    // Byte 0 of the rows of column 2.
    std::vector<int> column(int32_t from, int32_t to)
    {
        std::vector<int> bytes;
        for (int32_t y = from; y <= to; ++y)
            bytes.push_back(test::pixelOf(bitmap, 2, y)[0]);
        return bytes;
    }

    CLinearBitmap bitmap;
};

TEST_F(CurveFillTest, TheGradientReachesTheEndValueAtItsTopAndBottom)
{
    // Peak at row 10 + 40 x 0.25 = 20; end value 0.2 at rows 10 and 50.
    fill(flat(0), CRecord::GradientMode::Color, {10, 40, 0.25, 1.0, 0.2});
    EXPECT_EQ(column(0, 0), std::vector<int>{0});
    EXPECT_EQ(column(10, 10), std::vector<int>{51});
    EXPECT_EQ(column(20, 20), std::vector<int>{255});
    EXPECT_EQ(column(30, 30), std::vector<int>{187});
    EXPECT_EQ(column(50, 50), std::vector<int>{51});
    // Beyond the gradient the value goes on falling.
    EXPECT_EQ(column(55, 55), std::vector<int>{17});
    EXPECT_EQ(test::pixelOf(bitmap, 2, 30), (test::Px{187, 187, 187, 255}));
}

TEST_F(CurveFillTest, AlphaModeFillsBetweenTheCurveAndThePeakRow)
{
    // Peak row 30, value 1 everywhere: table alpha 32767 blends to 255.
    const CGradient peakAt30{30, 0, 0, 1, 0};
    fill(flat(5), CRecord::GradientMode::Alpha, peakAt30);
    EXPECT_EQ(column(4, 7), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(column(28, 31), (std::vector<int>{255, 255, 0, 0}));

    test::blackBitmap(bitmap, 6, 60);
    fill(flat(40), CRecord::GradientMode::Alpha, peakAt30);
    EXPECT_EQ(column(28, 31), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(column(39, 42), (std::vector<int>{255, 255, 0, 0}));

    // A peak row below the clip is held to the clip's bottom.
    test::blackBitmap(bitmap, 6, 60);
    fill(flat(50), CRecord::GradientMode::Alpha, {500, 0, 0, 1, 0});
    EXPECT_EQ(column(49, 59), (std::vector<int>{0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
}

TEST_F(CurveFillTest, AlphaModeRampsBetweenTwoCurves)
{
    // From peak value x alpha below the curve to end value x alpha at the
    // lower curve: 32767 down by (0 - 32767) / 9 per row.
    const std::vector<CShapePoint> lower = flat(20);
    fill(flat(10), CRecord::GradientMode::Alpha, {0, 0, 0, 1, 0}, &lower);
    EXPECT_EQ(column(10, 11), (std::vector<int>{0, 255}));
    EXPECT_EQ(column(15, 15), std::vector<int>{142});
    EXPECT_EQ(column(20, 21), (std::vector<int>{0, 0}));
    // The lower curve above the curve: the ramp turns round.
    test::blackBitmap(bitmap, 6, 60);
    const std::vector<CShapePoint> above = flat(2);
    fill(flat(10), CRecord::GradientMode::Alpha, {0, 0, 0, 1, 0}, &above);
    EXPECT_EQ(column(2, 3), (std::vector<int>{0, 0}));
    EXPECT_EQ(column(10, 11), (std::vector<int>{255, 0}));
}

TEST_F(CurveFillTest, ColourModeFillsBetweenTwoCurves)
{
    const std::vector<CShapePoint> lower = flat(20);
    fill(flat(10), CRecord::GradientMode::Color, {}, &lower);
    EXPECT_EQ(column(9, 12), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(column(19, 22), (std::vector<int>{255, 255, 0, 0}));
}

TEST_F(CurveFillTest, TheEdgeFadesInTowardThePeakRow)
{
    // The curve above the peak row: the run and the row above it, 0 at the
    // top, then 32767 / 2.
    fill(flat(10), CRecord::GradientMode::Color, {40, 0, 0, 1, 1}, nullptr, true);
    EXPECT_EQ(column(8, 12), (std::vector<int>{0, 0, 127, 255, 255}));
    // Below the peak row: the run and the row below it, fading downward;
    // the colour fill then covers the row below.
    test::blackBitmap(bitmap, 6, 60);
    fill(flat(30), CRecord::GradientMode::Color, {5, 0, 0, 1, 1}, nullptr, true);
    EXPECT_EQ(column(29, 32), (std::vector<int>{0, 127, 255, 255}));
    // Alpha mode: table alpha x ramp >> 15.
    test::blackBitmap(bitmap, 6, 60);
    fill(flat(10), CRecord::GradientMode::Alpha, {40, 0, 0, 1, 1}, nullptr, true);
    EXPECT_EQ(column(8, 12), (std::vector<int>{0, 0, 127, 255, 255}));
    EXPECT_EQ(column(39, 40), (std::vector<int>{255, 0}));
}

TEST_F(CurveFillTest, TheFillStartsBelowEachColumnsRun)
{
    // Column 0 runs from 5 to 9 (half the way to 15), column 1 from 10 to 15.
    fill({{2, 5}, {0, 15}}, CRecord::GradientMode::Color, {});
    EXPECT_EQ(test::pixelOf(bitmap, 2, 9)[0], 0);
    EXPECT_EQ(test::pixelOf(bitmap, 2, 10)[0], 255);
    EXPECT_EQ(test::pixelOf(bitmap, 3, 15)[0], 0);
    EXPECT_EQ(test::pixelOf(bitmap, 3, 16)[0], 255);
    EXPECT_EQ(test::pixelOf(bitmap, 4, 16)[0], 0);
}

TEST_F(CurveFillTest, APointThatIsNotANumberLeavesItsColumnEmpty)
{
    std::vector<CShapePoint> curve = flat(10);
    curve[2].y = std::numeric_limits<double>::quiet_NaN();
    const std::vector<CShapePoint> lower = flat(30);
    fill(curve, CRecord::GradientMode::Color, {});
    EXPECT_EQ(test::pixelOf(bitmap, 2, 20)[0], 0);
    EXPECT_EQ(test::pixelOf(bitmap, 1, 20)[0], 255);
    EXPECT_EQ(test::pixelOf(bitmap, 3, 20)[0], 255);
    test::blackBitmap(bitmap, 6, 60);
    std::vector<CShapePoint> badLower = lower;
    badLower[4].y = std::numeric_limits<double>::infinity();
    fill(flat(10), CRecord::GradientMode::Color, {}, &badLower);
    EXPECT_EQ(test::pixelOf(bitmap, 4, 20)[0], 0);
    EXPECT_EQ(test::pixelOf(bitmap, 3, 20)[0], 255);
}

TEST_F(CurveFillTest, AClippedFillIsTheSameInsideTheClip)
{
    std::vector<CShapePoint> curve, lower;
    for (int32_t i = 0; i < 6; ++i) {
        curve.push_back({0.0, 12.0 + 9.0 * (i % 3)});
        lower.push_back({0.0, 40.0 - 3.0 * i});
    }
    CLinearBitmap whole;
    test::blackBitmap(whole, 6, 60);
    CRecord r = test::shapeOf(curve);
    r.gradientMode = CRecord::GradientMode::Alpha;
    r.gradientTop = 5;
    r.gradientHeight = 50;
    r.peakPosition = 0.3;
    r.endValue = 0.1;
    r.lowerPoints = lower.data();
    r.useLowerCurve = true;
    r.hasEdge = true;
    CLinearBitmapDC::fillCurve(whole, r, 0, 0, whole.bounds());
    const CPixelRect clip{2, 15, 3, 20};
    CLinearBitmapDC::fillCurve(bitmap, r, 0, 0, clip);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(test::pixelOf(bitmap, x, y),
                      x >= clip.x && x < clip.right() && y >= clip.y && y < clip.bottom() ? test::pixelOf(whole, x, y)
                                                                                          : (test::Px{0, 0, 0, 0}))
                << x << ", " << y;
}

} // namespace
