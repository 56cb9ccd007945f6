// Drawing prepared image layers in the run form: the worked values of the
// span table, entering runs under a clip, rows without runs, the opacity
// cut-offs of prepareLayerBlit, and every span of every level against the
// plain reference over random layers, clips and alphas.
#include "Graphics/CColor.h"
#include "Graphics/CImageLayerData.h"
#include "Graphics/CLinearBitmapDC.h"

#include "BitmapFixtures.h"
#include "SpanReference.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

using namespace zel;
using RunType = CRunForm::RunType;
using test::Px;
using test::pixelOf;

namespace {

using Blit = CLinearBitmapDC::CLayerBlit;

// Sets all four bytes of every pixel to 0. The bitmap is resized Uncleared, so without the fill a
// test could read leftovers of an earlier block as drawn pixels.
void black(CLinearBitmap& b, int32_t width, int32_t height)
{
    b.resize(width, height, CLinearBitmap::NewPixels::Uncleared);
    test::fillWith(b, Px{0, 0, 0, 0});
}

// The result points into its arguments: blit.layer is the address of the layer and blit.shades the
// colour's own table. Both must therefore live until the last blitLayer call that uses the
// returned value.
Blit prepared(const CImageLayerData& layer, const CColor& color, double opacity)
{
    Blit blit;
    CLinearBitmapDC::prepareLayerBlit(blit, layer, color, CLinearBitmapDC::ColorOpacity::Apply, opacity);
    return blit;
}

// The colour is pure white, so each result shows the coverage arithmetic directly. Coverage 253
// gives 252 and 128 gives 127, one below what rounding would give, and the fourth byte stays 0.
// Only the uniform run writes the full 255 with a fourth byte of 255.
TEST(LayerBlit, OneBytePixelsDrawTheFullShadeWithTruncatedCoverage)
{
    CColor white;
    white.buildLinear(255, 255, 255);
    test::CRunFormWriter form(1, 1);
    form.beginRow(0);
    // In the 1-byte form a translucent run carries one coverage byte per pixel, while opaque and
    // uniform runs carry no data.
    form.run(2, RunType::Translucent, {253, 128});
    form.run(1, RunType::Uniform);
    CImageLayerData layer;
    test::setLayer(layer, form.bytes(), 3, 1, 1);
    CLinearBitmapDC b;
    black(b, 3, 1);
    CLinearBitmapDC::blitLayer(b, prepared(layer, white, 1.0), 0, 0, b.bounds());
    EXPECT_EQ(pixelOf(b, 0, 0), (Px{252, 252, 252, 0}));
    EXPECT_EQ(pixelOf(b, 1, 0), (Px{127, 127, 127, 0}));
    EXPECT_EQ(pixelOf(b, 2, 0), (Px{255, 255, 255, 255}));
}

// A 2-byte layer of one row: 4 opaque shades, a uniform run of 5 and 3
// translucent pixels; a 4-byte layer of a translucent run of 4 and a uniform
// run of 6.
struct ClipCase {
    const char* name;
    int32_t bpp;
    int32_t clipX;
    int32_t clipWidth;
};

// The expected bitmap is cut out of an unclipped draw, so a clipped draw must give the same pixels
// inside the clip and leave zeroes outside it. This catches a run entered at the wrong data byte,
// because the bytes of the run differ from pixel to pixel.
TEST(LayerBlit, AClipEntersRunsAtTheRightPixel)
{
    CColor color;
    color.buildFromRGB(40, 160, 90, 0.5, 1.0, 0.0);
    test::CRunFormWriter two(1, 2);
    two.beginRow(0);
    // In the 2-byte form an opaque run has one byte per pixel, a uniform run one byte for the
    // whole run and a translucent run two bytes per pixel. How far the data pointer moves when a
    // clip skips pixels thus depends on the run type: entering at x = 10 must skip the pair 5, 250
    // and start at 6, 128.
    two.run(4, RunType::Opaque, {10, 20, 30, 40});
    two.run(5, RunType::Uniform, {77});
    two.run(3, RunType::Translucent, {5, 250, 6, 128, 7, 9});
    test::CRunFormWriter four(1, 4);
    four.beginRow(0);
    four.run(4, RunType::Translucent, {1, 2, 3, 255, 40, 50, 60, 128, 70, 80, 90, 10, 200, 210, 220, 99});
    four.run(6, RunType::Uniform, {11, 22, 33, 44});
    // The clips start in the middle of a run and some end in another. Clip 6 + 5 covers x 6 to 10,
    // entering the uniform run (4 to 8) and leaving in the translucent one (9 to 11). Clip 2 + 3
    // on the 4-byte layer takes two translucent pixels and the first uniform one.
    for (const ClipCase& c : {ClipCase{"inside the uniform run", 2, 6, 5}, ClipCase{"inside the opaque run", 2, 1, 2},
                              ClipCase{"inside the translucent run", 2, 10, 2},
                              ClipCase{"4 bytes, translucent", 4, 2, 3}, ClipCase{"4 bytes, uniform", 4, 7, 3}}) {
        CImageLayerData layer;
        const int32_t width = c.bpp == 2 ? 12 : 10;
        test::setLayer(layer, c.bpp == 2 ? two.bytes() : four.bytes(), width, 1, c.bpp);
        CLinearBitmapDC drawn, expected, whole;
        black(drawn, width, 1);
        black(expected, width, 1);
        black(whole, width, 1);
        const Blit blit = prepared(layer, color, 1.0);
        const CPixelRect clip{c.clipX, 0, c.clipWidth, 1};
        CLinearBitmapDC::blitLayer(drawn, blit, 0, 0, clip);
        CLinearBitmapDC::blitLayer(whole, blit, 0, 0, whole.bounds());
        for (int32_t x = 0; x < width; ++x)
            if (x >= clip.x && x < clip.right())
                test::setPixel(expected, x, 0, pixelOf(whole, x, 0));
        EXPECT_EQ(test::bytesOf(drawn), test::bytesOf(expected)) << c.name;
        // The unclipped draw is the table's.
        CLinearBitmapDC reference;
        black(reference, width, 1);
        test::ref::referenceBlit(reference, blit, 0, 0, reference.bounds());
        EXPECT_EQ(test::bytesOf(whole), test::bytesOf(reference)) << c.name;
    }
}

// The layer's own offset is added to the position given to blitLayer. Drawn at (1, 1) with offset
// (1, 2), the layer starts at (2, 3): row 0 lights x 2 and 3 at y = 3, the empty row leaves y = 4
// alone, and row 2 skips x = 2 for its transparent run and lights x = 3 at y = 5.
TEST(LayerBlit, RowsWithoutRunsAndOffsetsOfTheImageOrigin)
{
    CColor color;
    color.buildLinear(255, 0, 0);
    test::CRunFormWriter form(3, 1);
    form.beginRow(0);
    form.run(2, RunType::Opaque);
    form.emptyRow(1);
    form.beginRow(2);
    form.run(1, RunType::Transparent);
    form.run(1, RunType::Uniform);
    CImageLayerData layer;
    test::setLayer(layer, form.bytes(), 2, 3, 1, 1, 2);
    CLinearBitmapDC b;
    black(b, 5, 7);
    CLinearBitmapDC::blitLayer(b, prepared(layer, color, 1.0), 1, 1, b.bounds());
    const Px red{255, 0, 0, 255}, none{0, 0, 0, 0};
    for (int32_t y = 0; y < 7; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            const bool lit = (y == 3 && (x == 2 || x == 3)) || (y == 5 && x == 3);
            EXPECT_EQ(pixelOf(b, x, y), lit ? red : none) << x << ", " << y;
        }
    }
}

// An alpha of 0 is how prepareLayerBlit says that nothing is to be drawn, and blitLayer must then
// leave the bitmap as it is. The cut applies to the product with the colour's opacity, not to the
// passed opacity alone.
TEST(LayerBlit, PrepareCutsOffFaintAndInvalidOpacities)
{
    CColor color;
    color.buildFromRGB(10, 20, 30, 0.5, 0.5, 0.0);
    test::CRunFormWriter form(1, 1);
    form.beginRow(0);
    form.run(1, RunType::Uniform);
    CImageLayerData layer;
    test::setLayer(layer, form.bytes(), 1, 1, 1);
    // With the colour's opacity of 0.5, 0.0099 would give 0.0099 x 0.5 x 32768, about 162, yet the
    // alpha must come out as 0. NaN and negative values end the same way.
    for (const double opacity : {0.004, 0.0099, std::nan(""), -1.0}) {
        const Blit blit = prepared(layer, color, opacity);
        EXPECT_EQ(blit.alpha, 0) << opacity;
        CLinearBitmapDC b;
        black(b, 1, 1);
        CLinearBitmapDC::blitLayer(b, blit, 0, 0, b.bounds());
        EXPECT_EQ(pixelOf(b, 0, 0), (Px{0, 0, 0, 0})) << opacity;
    }
    // Ignore leaves the colour's opacity out, so the same 0.0099 passes the cut: 0.0099 x 32768 =
    // 324.4, which becomes 324.
    Blit ignored;
    CLinearBitmapDC::prepareLayerBlit(ignored, layer, color, CLinearBitmapDC::ColorOpacity::Ignore, 0.0099);
    EXPECT_EQ(ignored.alpha, 324);
    EXPECT_TRUE(ignored.translucent);
    EXPECT_EQ(ignored.shades, color.shades());
    EXPECT_EQ(ignored.layer, &layer);
    // 2.0 x 0.5 is exactly full opacity, 32768. From 32640 up a blit no longer counts as
    // translucent.
    const Blit full = prepared(layer, color, 2.0);
    EXPECT_EQ(full.alpha, 32768);
    EXPECT_FALSE(full.translucent);
    // A layer without data prepares to alpha 0 even at full opacity.
    CImageLayerData empty;
    EXPECT_EQ(prepared(empty, color, 1.0).alpha, 0);
}

// Two layers that blitLayer must pass over without touching a pixel: a run form with 3 bytes per
// pixel, and a layer of a supported pixel size whose run-form flag is off.
TEST(LayerBlit, UnsupportedLayersDrawNothing)
{
    CColor color;
    color.buildLinear(255, 255, 255);
    test::CRunFormWriter form(1, 1);
    form.beginRow(0);
    form.run(2, RunType::Uniform, {1, 2, 3});
    CImageLayerData layer;
    test::setLayer(layer, form.bytes(), 2, 1, 3);
    CLinearBitmapDC b;
    black(b, 2, 1);
    CLinearBitmapDC::blitLayer(b, prepared(layer, color, 1.0), 0, 0, b.bounds());
    // One byte per pixel is a size that does get drawn, so this second draw depends on the
    // run-form flag alone.
    layer.bytesPerPixel = 1;
    layer.isRunForm = 0;
    CLinearBitmapDC::blitLayer(b, prepared(layer, color, 1.0), 0, 0, b.bounds());
    EXPECT_EQ(pixelOf(b, 0, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(pixelOf(b, 1, 0), (Px{0, 0, 0, 0}));
}

// One random case: a layer of `bpp` at a random place, a random clip inside
// the bitmap, a random ground; the blit and the reference must agree.
::testing::AssertionResult sweepCase(std::mt19937& rng, int32_t bpp, int32_t alpha, const CColor* color)
{
    // Widths go up to 70 while the bitmap is 64 wide, so some layers stick out on both sides at
    // once.
    const int32_t width = 1 + int32_t(rng() % 70), height = 1 + int32_t(rng() % 6);
    CImageLayerData layer;
    test::setLayer(layer, test::randomRunForm(rng, width, height, bpp), width, height, bpp,
                   int32_t(rng() % 9) - 4, int32_t(rng() % 5) - 2);
    // The blit is filled in by hand instead of by prepareLayerBlit, which would cut off the
    // faintest alphas. This way spans are also tested at alphas such as 1 and without shades.
    Blit blit;
    blit.width = width;
    blit.height = height;
    blit.x = layer.x;
    blit.y = layer.y;
    blit.shades = color != nullptr ? color->shades() : nullptr;
    blit.layer = &layer;
    blit.bytesPerPixel = bpp;
    blit.alpha = alpha;
    blit.translucent = alpha < 32640;
    CLinearBitmapDC drawn, expected;
    drawn.resize(64, 10, CLinearBitmap::NewPixels::Uncleared);
    test::fillRandom(drawn, rng);
    // Both bitmaps must start from the same random ground, since translucent pixels depend on what
    // lies beneath.
    expected.copyFrom(drawn);
    const int32_t cx = int32_t(rng() % 64), cy = int32_t(rng() % 10);
    // The size is drawn from what is left to the right of and below the corner, so the clip is
    // never empty and never leaves the bitmap: cx = 60 allows widths 1 to 4.
    const CPixelRect clip{cx, cy, 1 + int32_t(rng() % uint32_t(64 - cx)), 1 + int32_t(rng() % uint32_t(10 - cy))};
    // x runs from -12 to 67 and y from -3 to 10, so layers also lie partly or wholly outside the
    // clip.
    const int32_t x = int32_t(rng() % 80) - 12, y = int32_t(rng() % 14) - 3;
    CLinearBitmapDC::blitLayer(drawn, blit, x, y, clip);
    test::ref::referenceBlit(expected, blit, x, y, clip);
    // Compares the whole bitmap, not just the clip, so that a write outside the clip fails as
    // well.
    for (int32_t py = 0; py < 10; ++py) {
        for (int32_t px = 0; px < 64; ++px) {
            if (pixelOf(drawn, px, py) != pixelOf(expected, px, py)) {
                const Px d = pixelOf(drawn, px, py), e = pixelOf(expected, px, py);
                return ::testing::AssertionFailure()
                    << "bpp " << bpp << ", alpha " << alpha << ", layer " << width << " x " << height << " at "
                    << x << ", " << y << ", pixel " << px << ", " << py << ": drawn " << int(d[0]) << " " << int(d[1])
                    << " " << int(d[2]) << " " << int(d[3]) << ", expected " << int(e[0]) << " " << int(e[1]) << " "
                    << int(e[2]) << " " << int(e[3]);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

int32_t sweepAlpha(std::mt19937& rng)
{
    // Half of the draws take a value at or beside a limit, such as 128 and 129 or 32639 and 32640,
    // which an even choice from 1 to 32768 would rarely hit.
    static const int32_t kEdges[] = {1, 128, 129, 255, 256, 16384, 32639, 32640, 32767, 32768};
    return rng() % 2 == 0 ? kEdges[rng() % std::size(kEdges)] : 1 + int32_t(rng() % 32768);
}

// Every level this machine runs, every pixel size, for `seconds` in all.
void sweep(double seconds, uint32_t seed)
{
    CColor color;
    color.buildFromRGB(220, 120, 40, 0.7, 1.0, 0.0);
    const std::vector<uint32_t> levels = test::machineLevels();
    // With no levels the loop below would not run and the test would pass without comparing
    // anything.
    ASSERT_FALSE(levels.empty());
    for (const uint32_t level : levels) {
        const test::CForcedLevel forced(level);
        // Seeding per level keeps a level's cases independent of how many cases the levels before
        // it had time for.
        std::mt19937 rng(seed + level);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds / double(levels.size()));
        int cases = 0;
        // The time is shared evenly among the levels, but each gets at least 300 rounds of three
        // pixel sizes however slow the machine is.
        while (std::chrono::steady_clock::now() < end || cases < 300) {
            for (const int32_t bpp : {1, 2, 4}) {
                // One case in eight has no colour and so a null shade table. The first mismatch
                // leaves the function, and the remaining levels are not run.
                ASSERT_TRUE(sweepCase(rng, bpp, sweepAlpha(rng), rng() % 8 == 0 ? nullptr : &color))
                    << "level " << level << ", case " << cases;
            }
            ++cases;
        }
    }
}

TEST(LayerBlit, EverySpanOfEveryLevelMatchesTheReference)
{
    sweep(3.0, 20261213);
}

// Opt-in (label ui-long): the same sweep for ten minutes.
TEST(LayerBlit, DISABLED_LongSweep)
{
    // GoogleTest skips a test with the DISABLED_ prefix unless disabled tests are asked for.
    sweep(600.0, 1234567);
}

} // namespace
