// The spotlight: its falloff table against the rational formula and the
// exponential it approximates, the blend in 15-bit fixed point over bitmaps
// of known content, the geometry from percentages and pixels, and the
// colour fill beside it.

#include "OverlaysFixture.h"

#include "Graphics/CLinearBitmap.h"
#include "UI/Controls/SpotlightRows.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

using SpotlightTest = OverlaysTest;

TEST_F(SpotlightTest, TableFollowsTheRationalFalloff)
{
    // Brightness is scaled by 32768, which is 1.0 in 15-bit fixed point, so 1.0 gives a weight
    // that replaces the ground with the light completely.
    auto* s = overlay<CSpotlightBase>("s", {{"brightness", "1.0"}, {"color", "Tile"}, {"radius", "320"}});
    placeView(s, CViewRect{0, 0, 20, 20});
    CTestTile tile(0, 0, 20, 20);
    ASSERT_TRUE(s->prepareLayers(tile.context));
    const double a = 32768.0;
    ASSERT_EQ(s->getAmplitude(), a);
    // Written as a bit pattern so that the coefficient is exactly this double, with no rounding
    // from a decimal literal. It multiplies the index i, not x.
    const double k = std::bit_cast<double>(uint64_t(0x3FE7D39D85B5263F));
    // Entry i stands for x = 0.07 i. Indices 0 to 99 are read from the table and 100, at x = 7, is
    // the separate tail value, so 99 and 100 check both sides of that seam.
    for (int32_t i : {0, 1, 10, 57, 99, 100}) {
        const double x = 0.07 * i;
        const double q = x * x;
        const double expected = a * (11.768513091756 - x) / (11.768513091756 + k * i + (q + 5.82967906616499) * q);
        const double got = i < 100 ? s->getTableEntry(i) : s->getTail();
        // The tolerance is relative, leaving room only for the last bits that a different order of
        // evaluation may change, even at the small values near the tail.
        EXPECT_NEAR(got, expected, std::fabs(expected) * 1e-14) << i;
    }
    // At i = 0 numerator and denominator are the same constant, so the ratio is exactly 1 and the
    // amplitude must come back unrounded. Entry 10 lies at x = 0.7, where the rational form stays
    // within a tenth of a percent of the exponential.
    EXPECT_EQ(s->getTableEntry(0), a);
    EXPECT_NEAR(s->getTableEntry(10), a * std::exp(-0.7), a * std::exp(-0.7) * 0.001);
}

TEST_F(SpotlightTest, TableIsRebuiltOnlyWhenTheAmplitudeChanges)
{
    auto* s = overlay<CSpotlightBase>("s", {{"brightness", "0.5"}, {"color", "Tile"}, {"radius", "10"}});
    placeView(s, CViewRect{0, 0, 20, 20});
    CTestTile tile(0, 0, 20, 20);
    ASSERT_TRUE(s->prepareLayers(tile.context));
    ASSERT_TRUE(s->prepareLayers(tile.context));
    placeView(s, CViewRect{0, 0, 30, 20}); // new geometry, same amplitude
    ASSERT_TRUE(s->prepareLayers(tile.context));
    // Three prepareLayers calls, the last after a resize, share one build: the table depends on
    // the amplitude alone, here 0.5 x 32768 = 16384, and not on the view's size.
    EXPECT_EQ(s->getTableBuildCount(), 1u);
    EXPECT_EQ(s->getAmplitude(), 16384.0);
}

// The blend itself on a bitmap of value 40 under a light of 200.
TEST_F(SpotlightTest, BlendsTowardTheLightByTheTruncatedWeight)
{
    auto* s = overlay<CSpotlightBase>("s", {{"brightness", "1.0"}, {"color", "Tile"}, {"radius", "320"}});
    // Building the table directly lets blendRect run without a view, a tile or prepareLayers. The
    // table has to exist before the blend reads its weights.
    s->buildTable(32768.0);
    CLinearBitmap bitmap;
    ASSERT_OK(bitmap.resize(240, 240, CLinearBitmap::NewPixels::Uncleared));
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 240; ++x) {
            uint8_t* p = bitmap.pixelAt(x, y);
            p[0] = p[1] = p[2] = 40;
            // An alpha unlike any colour value in play, so a blend that touched the fourth byte
            // would show up in the comparison below.
            p[3] = 99;
        }
    s->blendRect(bitmap, CPixelRect{0, 0, 240, 240}, 10.0, 10.0, 320.0, CColor::Shade{200, 200, 200, 255});
    struct Case {
        int32_t x, y;
        uint8_t value;
    };
    // 100 px away, d = 3.13895...: 40 + ((160 x W) >> 15) = 168, on an axis
    // and on the diagonal (60, 80); the centre takes the light.
    const Case cases[] = {{110, 10, 168}, {10, 110, 168}, {70, 90, 168}, {10, 10, 200}};
    for (const Case& c : cases) {
        const uint8_t* p = bitmap.pixelAt(c.x, c.y);
        EXPECT_EQ((CRgba{p[0], p[1], p[2], p[3]}), (CRgba{c.value, c.value, c.value, 99})) << c.x << "," << c.y;
    }
}

// The four-pixel steps against single pixels (which take the plain path):
// every byte equal, over rows longer than one run of weights, from the
// centre's full weight out to the tail, toward a bright and a black light.
TEST_F(SpotlightTest, WideRowsBlendByteForByteAsSinglePixels)
{
    auto* s = overlay<CSpotlightBase>("s", {{"brightness", "1.0"}, {"radius", "100"}});
    // 301 is 4 x 75 + 1, so four-pixel steps cannot cover a row evenly and the pixel left over at
    // its end is compared too.
    constexpr int32_t kWidth = 301, kHeight = 5;
    const auto ramp = [](CLinearBitmap& bitmap) {
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                uint8_t* p = bitmap.pixelAt(x, y);
                // The casts wrap at 256, so column 300 holds 44 here. The channels run in
                // different directions and at different rates, which gives the blend both rising
                // and falling differences and exposes swapped channels.
                p[0] = uint8_t(x);
                p[1] = uint8_t(255 - x);
                p[2] = uint8_t(x * 7 + y);
                p[3] = uint8_t(y * 50 + 3);
            }
    };
    // Every row kernel this processor runs, wide rows against single pixels.
    std::vector<std::pair<const char*, SpotlightRowKernel>> kernels{{"sse2", spotlight_sse2::blendRow}};
    // AVX2 instructions would fault on a processor without them, so that kernel joins the list
    // only after the runtime check.
    if (spotlightHasAvx2())
        kernels.emplace_back("avx2", spotlight_avx2::blendRow);
    // A centre on a pixel with the whole row inside the table, and one
    // between pixels whose falloff runs past the table's end.
    struct Light {
        double x, y, radius;
    };
    // The table position grows with the square of the distance and reaches 100 at about 1.76
    // radii. Radius 100 ends it at 176 px, beyond the farthest pixel at about 150; radius 40 ends
    // it at about 70 px, so columns past 107 take the tail.
    for (const auto& [level, kernel] : kernels)
        for (const Light& at : {Light{150.0, 2.0, 100.0}, Light{37.25, -3.5, 40.0}})
            for (const double amplitude : {32768.0, 0.45 * 32768.0, 7.0})
                for (const CColor::Shade& light : {CColor::Shade{255, 240, 220, 255}, CColor::Shade{0, 0, 0, 255}}) {
                    // At amplitude 7 a product is at most 255 x 7 = 1785, far below 32768, so the
                    // byte depends wholly on how the shift treats small values. The black light
                    // makes those differences negative or zero.
                    s->buildTable(amplitude);
                    CLinearBitmap wide, single;
                    ASSERT_OK(wide.resize(kWidth, kHeight, CLinearBitmap::NewPixels::Uncleared));
                    ASSERT_OK(single.resize(kWidth, kHeight, CLinearBitmap::NewPixels::Uncleared));
                    ramp(wide);
                    ramp(single);
                    // The centre is in the bitmap's coordinates, not relative to the rectangle.
                    // That is why the one-pixel rectangles below can pass the same centre and
                    // still get the same distances.
                    s->blendRect(wide, CPixelRect{0, 0, kWidth, kHeight}, at.x, at.y, at.radius, light, kernel);
                    for (int32_t x = 0; x < kWidth; ++x)
                        s->blendRect(single, CPixelRect{x, 0, 1, kHeight}, at.x, at.y, at.radius, light, kernel);
                    // Only the first light sits exactly on a pixel of the bitmap, (150, 2); the
                    // other lies above the top row.
                    if (amplitude == 32768.0 && at.x == 150.0) {
                        EXPECT_EQ(wide.pixelAt(150, 2)[0], light.red) << "the centre takes the light at full amplitude";
                    }
                    for (int32_t y = 0; y < kHeight; ++y)
                        for (int32_t x = 0; x < kWidth; ++x)
                            ASSERT_EQ(0, std::memcmp(wide.pixelAt(x, y), single.pixelAt(x, y), 4))
                                << level << " amplitude " << amplitude << " at " << x << "," << y;
                }
}

TEST_F(SpotlightTest, BrightnessZeroLeavesEveryPixelAndTheCentreTakesTheLight)
{
    const CColor* tileColor = named("Tile");
    ASSERT_NE(tileColor->shades(), nullptr);
    const CColor::Shade light = tileColor->shades()[255];
    struct Case {
        const char* brightness;
        CRgba centre;
    };
    // Zero brightness gives zero weight everywhere, so the ground stays. At 1.0 the centre pixel
    // becomes shade 255 of the colour, with alpha still 255.
    const Case cases[] = {{"0", {50, 60, 70, 255}}, {"1.0", {light.red, light.green, light.blue, 255}}};
    for (const Case& c : cases) {
        const std::string name = std::string("s") + c.brightness;
        auto* s = overlay<CSpotlightBase>(name.c_str(), {{"brightness", c.brightness},
                                                         {"color", "Tile"},
                                                         {"radius", "40"},
                                                         {"center-x", "50%"},
                                                         {"center-y", "50%"}});
        placeView(s, CViewRect{0, 0, 40, 40});
        CTestTile tile(0, 0, 40, 40);
        tile.fill(50, 60, 70);
        render(s, tile);
        EXPECT_EQ(rgbaAt(tile, 20, 20), c.centre) << c.brightness;
        if (c.brightness != std::string("0"))
            continue;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(rgbaAt(tile, x, y), (CRgba{50, 60, 70, 255})) << x << "," << y;
    }
}

TEST_F(SpotlightTest, BlendsBeyondFullBrightnessClampInsteadOfWrapping)
{
    auto* s = overlay<CSpotlightBase>("s", {{"color", "Tile"}});
    // Twice full weight, 65536, which is one more than 16 bits can hold.
    s->buildTable(2.0 * 32768.0);
    CLinearBitmap bitmap;
    ASSERT_OK(bitmap.resize(2, 1, CLinearBitmap::NewPixels::Uncleared));
    uint8_t* p = bitmap.pixelAt(0, 0);
    const uint8_t ground[8] = {200, 10, 128, 255, 200, 10, 128, 255};
    std::memcpy(p, ground, sizeof ground);
    // Light (255, 0, 128): 200 + 2 x 55 and 10 - 2 x 10 leave the byte range.
    s->blendRect(bitmap, CPixelRect{0, 0, 2, 1}, 0.0, 0.0, 100.0, CColor::Shade{255, 0, 128, 255});
    // The sums are 310 and -10, which must stop at 255 and 0; wrapped bytes would read 54 and 246.
    // The third channel already equals the light, so no weight can move it.
    EXPECT_EQ((CRgba{p[0], p[1], p[2], p[3]}), (CRgba{255, 0, 128, 255}));
}

TEST_F(SpotlightTest, ARadiusOfZeroOrNoNumberDrawsNothing)
{
    for (const char* radius : {"0", "wide", "0%"}) {
        const std::string name = std::string("s") + radius;
        auto* s = overlay<CSpotlightBase>(name.c_str(), {{"brightness", "1.0"}, {"color", "Tile"}, {"radius", radius}});
        placeView(s, CViewRect{0, 0, 10, 10});
        CTestTile tile(0, 0, 10, 10);
        tile.fill(50, 60, 70);
        render(s, tile);
        // Text that is not a number ends up as radius 0, just like the two explicit zeros.
        EXPECT_EQ(s->getRadius(), 0.0) << radius;
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x)
                ASSERT_EQ(rgbaAt(tile, x, y), (CRgba{50, 60, 70, 255})) << radius << " " << x << "," << y;
    }
}

// The falloff takes the radius squared, so a negative radius lights the
// same pixels as its size, and a negative share of the view's side too.
TEST_F(SpotlightTest, ANegativeRadiusDrawsAsItsSize)
{
    std::vector<std::vector<CRgba>> drawn;
    // -40% of the 30 px side is -12, so all three cases describe a 12 px spotlight.
    for (const char* radius : {"12", "-12", "-40%"}) {
        const std::string name = std::string("s") + radius;
        auto* s = overlay<CSpotlightBase>(name.c_str(), {{"brightness", "1.0"}, {"color", "Tile"}, {"radius", radius},
                                                         {"center-x", "15"}, {"center-y", "15"}});
        placeView(s, CViewRect{0, 0, 30, 30});
        CTestTile tile(0, 0, 30, 30);
        tile.fill(50, 60, 70);
        render(s, tile);
        std::vector<CRgba>& pixels = drawn.emplace_back();
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 30; ++x)
                pixels.push_back(rgbaAt(tile, x, y));
    }
    // Pixels are stored row by row, so the index is y x 30 + x. These two checks come first
    // because three unlit pictures would also be equal to each other.
    EXPECT_NE(drawn[0][15 * 30 + 15], (CRgba{50, 60, 70, 255})) << "the centre is lit";
    EXPECT_NE(drawn[0][15 * 30 + 15], drawn[0][15 * 30 + 25]) << "and falls off";
    EXPECT_EQ(drawn[1], drawn[0]);
    EXPECT_EQ(drawn[2], drawn[0]) << "-40% of 30";
}

TEST_F(SpotlightTest, GeometryFromPercentagesAndPixels)
{
    // The window 240 wide and 144 high; the spotlight at (50, 20), 100 x 60.
    struct Case {
        const char* label;
        Attrs attrs;
        int scale;
        double x, y, radius;
    };
    // Centre shares are taken from the window (30% of 240 = 72) or from the view (30% of 100 =
    // 30). Offset shares are taken from the view's position: 10 + 10% of 50 = 15, and 50% of 20 =
    // 10. The radius share uses 100, the longer side here. Plain pixels are multiplied by the
    // scale, and the unreadable "x" counts as 0, leaving 3 x 2 = 6.
    const Case cases[] = {
        {"window share", {{"center-x", "30%"}, {"center-y", "20%"}, {"use-window-size-center", "true"}},
         1, 72.0, 28.8, 0.0},
        {"own share", {{"center-x", "30%"}, {"center-y", "20%"}, {"radius", "50%"}}, 1, 30.0, 12.0, 50.0},
        {"offset share", {{"center-x", "10"}, {"offset-x", "10%"}, {"offset-y", "50%"}}, 1, 15.0, 10.0, 0.0},
        {"scaled pixels", {{"center-x", "10"}, {"center-y", "x"}, {"offset-y", "3"}, {"radius", "320"}},
         2, 20.0, 6.0, 640.0},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        setScale(c.scale);
        placeRoot(240, 144);
        const std::string name = "s" + std::to_string(n++);
        auto* s = overlay<CSpotlightBase>(name.c_str(), c.attrs);
        // Until prepareLayers works out the geometry, the centre holds its initial 0.5, whatever
        // the attributes say.
        EXPECT_EQ(s->getCentreX(), 0.5) << c.label;
        placeView(s, CViewRect{50, 20, 100, 60});
        // This tile lies wholly outside the view, yet prepareLayers must still succeed and bring
        // the geometry up to date.
        CTestTile tile(0, 0, 4, 4);
        ASSERT_TRUE(s->prepareLayers(tile.context));
        EXPECT_FALSE(s->isGeometryStale());
        EXPECT_DOUBLE_EQ(s->getCentreX(), c.x) << c.label;
        EXPECT_DOUBLE_EQ(s->getCentreY(), c.y) << c.label;
        EXPECT_DOUBLE_EQ(s->getRadius(), c.radius) << c.label;
    }
}

TEST_F(SpotlightTest, TheCentreIsMeasuredFromTheViewsCorner)
{
    // Brightness 1, centre 5 px right of and 3 px below the view's corner.
    auto* s = overlay<CSpotlightBase>("s", {{"brightness", "1.0"}, {"color", "Tile"}, {"radius", "30"},
                                            {"center-x", "5"}, {"center-y", "3"}});
    placeView(s, CViewRect{10, 20, 30, 30});
    CTestTile tile(0, 0, 60, 60);
    tile.fill(50, 60, 70);
    render(s, tile);
    const CColor::Shade light = named("Tile")->shades()[255];
    // The view's corner (10, 20) plus the centre (5, 3) is tile pixel (15, 23). Its right
    // neighbour must differ, which pins the centre to this one pixel.
    EXPECT_EQ(rgbaAt(tile, 15, 23), (CRgba{light.red, light.green, light.blue, 255}));
    EXPECT_NE(rgbaAt(tile, 16, 23), rgbaAt(tile, 15, 23));
    EXPECT_EQ(rgbaAt(tile, 5, 5), (CRgba{50, 60, 70, 255})) << "outside the view";
}

// --- colour fill

TEST_F(SpotlightTest, ColourFillDrawsItsRecordBlackUnbuiltAndDisabledInTheDisabledColour)
{
    const CColor::Shade disabled = named("Disabled")->shades()[255];
    struct Case {
        const char* label;
        bool build;
        bool drawDisabled;
        CRgba expected;
    };
    // A fill whose record was never built draws opaque black, and the disabled colour takes
    // precedence whether or not the record was built.
    const Case cases[] = {
        {"never built", false, false, {0, 0, 0, 255}},
        {"built", true, false, {10, 20, 30, 255}},
        {"disabled", true, true, {disabled.red, disabled.green, disabled.blue, 255}},
        {"disabled, never built", false, true, {disabled.red, disabled.green, disabled.blue, 255}},
    };
    int32_t n = 0;
    for (const Case& c : cases) {
        const std::string name = "fill" + std::to_string(n++);
        auto* f = overlay<CColorFill>(name.c_str(), {{"disabled-color", "Disabled"}});
        if (c.build)
            f->getFillColor().buildLinear(10, 20, 30);
        f->setDrawDisabled(c.drawDisabled);
        // The view covers pixels 2 to 5 on both axes, so (3, 3) is filled while (1, 1) must keep
        // the ground.
        placeView(f, CViewRect{2, 2, 4, 4});
        CTestTile tile(0, 0, 8, 8);
        tile.fill(90, 90, 90);
        render(f, tile);
        EXPECT_EQ(rgbaAt(tile, 3, 3), c.expected) << c.label;
        EXPECT_EQ(rgbaAt(tile, 1, 1), (CRgba{90, 90, 90, 255})) << c.label;
    }
}

} // namespace
} // namespace zel::test
