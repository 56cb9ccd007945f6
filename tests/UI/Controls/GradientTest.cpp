// The gradient over a bitmap of known content: the row factors in 16-bit
// fixed point (truncated, not rounded), the untouched alpha, the RGB mode's
// stops and the clamping of multipliers outside 0..1.

#include "OverlaysFixture.h"

#include "support/ImageCompare.h"

namespace zel::test {
namespace {

using GradientTest = OverlaysTest;

// A 6 x 8 gradient at the tile's origin over a ground of (100, 200, 255)
// with alpha 77, so that a changed alpha shows.
constexpr int32_t kHeight = 8;

void fillGround(CTestTile& tile)
{
    tile.fill(100, 200, 255);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < 6; ++x)
            tile.bitmap.pixelAt(x, y)[3] = 77;
}

TEST_F(GradientTest, MultipliesEachRowByItsTruncatedFactor)
{
    struct Case {
        const char* opacity;
        int32_t row; // of 8: t = row / 8
        CRgba expected;
    };
    const Case cases[] = {
        {"1.0", 0, {100, 200, 255, 77}}, // m = 1.0
        {"1.0", 2, {109, 219, 255, 77}}, // t = 0.25, m = 1.1, F = 72089
        {"1.0", 4, {119, 239, 255, 77}}, // t = 0.5, F = 78643: 119.99 truncates
        {"1.0", 6, {109, 219, 255, 77}}, // t = 0.75, m = 1.1
        {"0.5", 4, {109, 219, 255, 77}}, // F = 72089
        {"0.5", 0, {100, 200, 255, 77}},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        const std::string name = "g" + std::to_string(n++);
        auto* g = overlay<CGradientBase>(name.c_str(), {{"mult-top", "1.0"},
                                                        {"mult-center", "1.2"},
                                                        {"mult-bottom", "1.0"},
                                                        {"draw-opacity", c.opacity}});
        placeView(g, CViewRect{0, 0, 6, kHeight});
        CTestTile tile(0, 0, 6, kHeight);
        fillGround(tile);
        render(g, tile);
        EXPECT_EQ(rgbaAt(tile, 3, c.row), c.expected) << "opacity " << c.opacity << " row " << c.row;
        EXPECT_EQ(rgbaAt(tile, 0, c.row), rgbaAt(tile, 5, c.row)) << "one factor per row";
    }
}

TEST_F(GradientTest, RowsAreMeasuredFromTheViewNotTheTile)
{
    // The tile starts at window y 4: its first row is the view's middle.
    auto* g = overlay<CGradientBase>("g", {{"mult-top", "1.0"}, {"mult-center", "1.2"}, {"mult-bottom", "1.0"}});
    placeView(g, CViewRect{0, 0, 6, kHeight});
    CTestTile tile(0, 4, 6, 4);
    tile.fill(100, 200, 255);
    render(g, tile);
    EXPECT_EQ(rgbaAt(tile, 0, 0), (CRgba{119, 239, 255, 255}));
}

TEST_F(GradientTest, OpacityZeroChangesNothingInEitherMode)
{
    for (const char* rgb : {"false", "true"}) {
        const std::string name = std::string("g") + rgb;
        auto* g = overlay<CGradientBase>(name.c_str(), {{"mult-top", "0.5"},
                                                        {"mult-center", "1.5"},
                                                        {"mult-bottom", "0.2"},
                                                        {"color-top", "0xFF0000"},
                                                        {"is-rgb-mode", rgb},
                                                        {"draw-opacity", "0"}});
        placeView(g, CViewRect{0, 0, 6, kHeight});
        CTestTile tile(0, 0, 6, kHeight);
        fillGround(tile);
        render(g, tile);
        for (int32_t y = 0; y < kHeight; ++y)
            ASSERT_EQ(rgbaAt(tile, 2, y), (CRgba{100, 200, 255, 77})) << "rgb " << rgb << " row " << y;
    }
}

TEST_F(GradientTest, RgbModePaintsOpaqueRowsBetweenTheStops)
{
    // The three spellings of a hexadecimal colour and a decimal one.
    struct Case {
        const char* top;
        const char* center;
        const char* bottom;
    };
    const Case cases[] = {{"0xFF0000", "#00FF00", "$0000FF"}, {"16711680", "65280", "255"}};
    int32_t n = 0;
    for (const Case& c : cases) {
        const std::string name = "rgb" + std::to_string(n++);
        auto* g = overlay<CGradientBase>(name.c_str(), {{"is-rgb-mode", "true"},
                                                        {"color-top", c.top},
                                                        {"color-center", c.center},
                                                        {"color-bottom", c.bottom},
                                                        {"draw-opacity", "0.5"}});
        placeView(g, CViewRect{0, 0, 4, 10});
        CTestTile tile(0, 0, 4, 10);
        tile.fill(9, 9, 9);
        tile.bitmap.pixelAt(1, 0)[3] = 0;
        render(g, tile);
        EXPECT_EQ(rgbaAt(tile, 1, 0), (CRgba{255, 0, 0, 255})) << c.top;
        EXPECT_EQ(rgbaAt(tile, 1, 5), (CRgba{0, 255, 0, 255})) << c.center;
        // t = 0.9: 0.2 green, 0.8 blue.
        EXPECT_EQ(rgbaAt(tile, 1, 9), (CRgba{0, 51, 204, 255})) << c.bottom;
        // t = 0.25 (row 2.5 does not exist); t = 0.3: 0.4 red, 0.6 green, 102 and 153.
        EXPECT_EQ(rgbaAt(tile, 1, 3), (CRgba{102, 153, 0, 255}));
    }
}

TEST_F(GradientTest, RgbModeRoundsHalvesAwayFromZero)
{
    // t = 0.25 between 1 and 2: 1.5 rounds to 2.
    auto* g = overlay<CGradientBase>("g", {{"is-rgb-mode", "true"}, {"color-top", "0x010101"},
                                           {"color-center", "0x020202"}, {"color-bottom", "0"}});
    placeView(g, CViewRect{0, 0, 1, 4});
    CTestTile tile(0, 0, 1, 4);
    render(g, tile);
    EXPECT_EQ(rgbaAt(tile, 0, 1), (CRgba{2, 2, 2, 255}));
}

TEST_F(GradientTest, FactorsOutsideTheByteRangeClampInsteadOfWrapping)
{
    struct Case {
        const char* center;
        CRgba middle;
    };
    const Case cases[] = {
        {"-1.0", {0, 0, 0, 77}},      // negative factor: arithmetic shift, then 0
        {"3.0", {255, 255, 255, 77}}, // 300, 600, 765 capped
        {"1e300", {255, 255, 255, 77}},
        {"-1e300", {0, 0, 0, 77}},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        const std::string name = "g" + std::to_string(n++);
        auto* g = overlay<CGradientBase>(name.c_str(),
                                         {{"mult-top", "1.0"}, {"mult-center", c.center}, {"mult-bottom", "1.0"}});
        placeView(g, CViewRect{0, 0, 6, kHeight});
        CTestTile tile(0, 0, 6, kHeight);
        fillGround(tile);
        render(g, tile);
        EXPECT_EQ(rgbaAt(tile, 1, 4), c.middle) << c.center;
        EXPECT_EQ(rgbaAt(tile, 1, 0), (CRgba{100, 200, 255, 77})) << c.center;
    }
}

// Every byte value through rows long enough for the four-pixel steps and a
// rest, for factors on both sides of each change of method, against the
// plain product: min(255, (b x factor) >> 16), alpha never touched.
TEST(GradientRowTest, EveryByteMatchesThePlainProductAtEveryFactor)
{
    const int64_t one = CGradientBase::kFactorOne;
    const int64_t big = int64_t(1) << 23;
    const int64_t factors[] = {0, 1, one - 1, one + 1, 78643, 72089, 2 * one, 128 * one - 1, 128 * one, 128 * one + 5,
                               big, big + 1, int64_t(1) << 40, -one, -1};
    constexpr int32_t kPixels = 91; // 22 steps of four, then a rest of 3
    for (const int64_t factor : factors) {
        std::vector<uint8_t> row(size_t(kPixels) * 4);
        uint8_t next = 0; // 273 colour bytes: every value at least once
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = i % 4 == 3 ? uint8_t(i) : next++;
        std::vector<uint8_t> expected = row;
        for (size_t i = 0; i < expected.size(); ++i)
            if (i % 4 != 3)
                expected[i] = uint8_t(std::clamp<int64_t>((int64_t(expected[i]) * factor) >> 16, 0, 255));
        CGradientBase::multiplyRow(row.data(), kPixels, factor);
        EXPECT_EQ(row, expected) << "factor " << factor;
    }
}

// The golden: a framed panel shaded as the product shades its panels, the
// gradient (1.0, 1.2, 1.0 at drawing opacity 0.66) and then the spotlight
// (centre at 30 % and 20 % of the window, radius 320, brightness 1, view
// opacity 0.45) over it, at scales 1 and 2.
class OverlayPicture : public OverlaysTest, public ::testing::WithParamInterface<int> {};

TEST_P(OverlayPicture, PanelWithGradientAndSpotlight)
{
    const int scale = GetParam();
    setScale(scale);
    placeRoot(240.0 * scale, 144.0 * scale);
    CFrame* panel = frame("panel", {{"has-borders", "true"}, {"has-center", "true"}, {"second-layer-color", "Edge"}});
    auto* shade = overlay<CGradientBase>("shade", {{"mult-top", "1.0"},
                                                   {"mult-center", "1.2"},
                                                   {"mult-bottom", "1.0"},
                                                   {"draw-opacity", "0.66"}});
    auto* light = overlay<CSpotlightBase>("light", {{"center-x", "30%"},
                                                    {"center-y", "20%"},
                                                    {"radius", "320"},
                                                    {"brightness", "1.0"},
                                                    {"use-window-size-center", "true"},
                                                    {"color", "Text"},
                                                    {"opacity", "0.45"}});
    for (CView* v : std::initializer_list<CView*>{panel, shade, light})
        placeUnits(v, CViewRect{10, 10, 200, 100});
    CTestTile tile(0, 0, 220 * scale, 120 * scale);
    tile.fill(24, 28, 36);
    for (CView* v : std::initializer_list<CView*>{panel, shade, light})
        render(v, tile);
    EXPECT_EQ(log.texts, std::vector<std::string>{});
    EXPECT_TRUE(matchesGoldenImage("overlays-x" + std::to_string(scale), pixelView(tile.bitmap)));
}

INSTANTIATE_TEST_SUITE_P(Scales, OverlayPicture, ::testing::Values(1, 2));

} // namespace
} // namespace zel::test
