// Pictures drawn with the bitmap operations, compared with golden PNGs at
// exact pixels; and the rectangle checks of debug and sanitizer builds.
#include "Graphics/CColor.h"
#include "Graphics/CImageLayerData.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/PixelChecks.h"

#include "BitmapFixtures.h"
#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zel;

namespace {

// Coverage of a disc of radius r around (cx, cy), one-pixel ramp.
uint8_t discCoverage(int32_t x, int32_t y, double cx, double cy, double r)
{
    // Signed distance from the rim, negative inside the disc.
    const double d = std::hypot(x - cx, y - cy) - r;
    // Half a pixel or more inside gives 255 and half a pixel outside gives 0; exactly on the rim
    // 127.5 rounds to 128.
    return uint8_t(std::lround(255.0 * std::clamp(0.5 - d, 0.0, 1.0)));
}

// Turns plain rows of pixels into a run-form layer.
void encodedLayer(CImageLayerData& layer, const std::vector<uint8_t>& raw, int32_t width, int32_t height,
                  int32_t bpp, int32_t x, int32_t y)
{
    // Goes first because it resets the layer; the empty form is a placeholder until encodeRuns
    // supplies the runs. encodeRuns takes its depth in bits, hence bpp * 8.
    test::setLayer(layer, {}, width, height, bpp, x, y);
    layer.encodeRuns(raw.data(), bpp * 8);
}

// A panel: an opaque and a translucent fill, lines, a shaded disc (2 bytes
// per pixel) drawn opaque and at half opacity, a ring of coverage (1 byte)
// in a tint, a translucent 4-byte gradient patch, an XOR highlight and a
// lightened copy blended back.
TEST(BitmapPicture, PanelWithEveryOperation)
{
    CLinearBitmapDC b;
    b.resize(96, 64, CLinearBitmap::NewPixels::Uncleared);
    CColor ground, accent, tint;
    ground.buildFromRGB(40, 48, 60, 0.5, 1.0, 0.0);
    accent.buildFromRGB(230, 140, 30, 0.6, 0.5, 0.0);
    tint.buildFromRGB(90, 200, 250, 0.5, 1.0, 0.0);
    // Covers every pixel at full opacity, so nothing of the uncleared memory can reach the
    // picture.
    CLinearBitmapDC::fillRect(b, b.bounds(), ground, 128, 1.0);
    CLinearBitmapDC::fillRect(b, CPixelRect{4, 4, 40, 24}, accent, 255, 1.0);
    // Both ends are inclusive. This line and the next cross at (93, 60), where the
    // half-transparent red goes over the white, so their order shows.
    CLinearBitmapDC::drawHLine(b, 2, 93, 60, 255, 255, 255, 32768);
    CLinearBitmapDC::drawVLine(b, 93, 2, 60, 255, 0, 0, 16384);

    std::vector<uint8_t> disc(32 * 32 * 2);
    std::vector<uint8_t> ring(24 * 24);
    std::vector<uint8_t> patch(20 * 12 * 4);
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            // The ramp falls from 255 at the top left and would go below zero from x + y = 43,
            // hence the clamp.
            disc[size_t(y * 32 + x) * 2] = uint8_t(std::clamp(255 - 6 * (x + y), 0, 255));
            // 15.5 is the middle of pixels 0 to 31. The ramp ends 14.5 from there, so the border
            // of the tile stays empty.
            disc[size_t(y * 32 + x) * 2 + 1] = discCoverage(x, y, 15.5, 15.5, 14.0);
        }
    }
    // A disc of radius 11 less one of radius 7. The smaller lies inside the larger, so the
    // difference is never negative.
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 24; ++x)
            ring[size_t(y * 24 + x)] = uint8_t(discCoverage(x, y, 11.5, 11.5, 11.0) - discCoverage(x, y, 11.5, 11.5, 7.0));
    for (int32_t y = 0; y < 12; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            // The largest values, 12 * 19 = 228 and 20 * 11 = 220, fit a byte. Alpha is 255 in the
            // first four rows, then falls from 175 to 35.
            uint8_t* p = &patch[size_t(y * 20 + x) * 4]; // blue, green, red, alpha
            p[0] = uint8_t(12 * x);
            p[1] = uint8_t(20 * y);
            p[2] = 200;
            p[3] = y < 4 ? 255 : uint8_t(255 - 20 * y);
        }
    }
    CImageLayerData discLayer, ringLayer, patchLayer;
    encodedLayer(discLayer, disc, 32, 32, 2, 0, 0);
    encodedLayer(ringLayer, ring, 24, 24, 1, 2, 2);
    encodedLayer(patchLayer, patch, 20, 12, 4, 0, 0);
    CLinearBitmapDC::CLayerBlit blit;
    // One blit object serves all four layers, so each blitLayer must directly follow its own
    // prepareLayerBlit.
    CLinearBitmapDC::prepareLayerBlit(blit, discLayer, tint, CLinearBitmapDC::ColorOpacity::Apply, 1.0);
    CLinearBitmapDC::blitLayer(b, blit, 50, 4, b.bounds());
    CLinearBitmapDC::prepareLayerBlit(blit, discLayer, tint, CLinearBitmapDC::ColorOpacity::Apply, 0.5);
    // The clip is narrower than the 32 x 32 disc and cuts off its right 8 columns and bottom 2
    // rows.
    CLinearBitmapDC::blitLayer(b, blit, 20, 20, CPixelRect{20, 20, 24, 30});
    CLinearBitmapDC::prepareLayerBlit(blit, ringLayer, accent, CLinearBitmapDC::ColorOpacity::Ignore, 1.0);
    CLinearBitmapDC::blitLayer(b, blit, 60, 30, b.bounds());
    CLinearBitmapDC::prepareLayerBlit(blit, patchLayer, tint, CLinearBitmapDC::ColorOpacity::Apply, 0.8);
    CLinearBitmapDC::blitLayer(b, blit, 6, 34, b.bounds());
    b.xorRect(CPixelRect{8, 8, 12, 6}, 255, 255, 255, 64);

    CLinearBitmap light;
    // Copied after all the drawing, so the band blended back below is a lightened version of the
    // finished panel.
    light.copyFrom(b);
    light.lighten();
    b.blendFrom(light, CPixelRect{0, 48, 96, 10}, 0.5);

    EXPECT_TRUE(test::matchesGoldenImage("bitmap-panel", test::pixelView(b)));
}

#if ZEL_PIXEL_CHECKS
TEST(BitmapPictureDeathTest, RectanglesOutsideTheBitmapStopDebugBuilds)
{
    CColor color;
    color.buildLinear(1, 2, 3);
    CLinearBitmapDC b;
    b.resize(8, 8, CLinearBitmap::NewPixels::Cleared);
    // 4 + 5 = 9 passes the width of 8. The expected text is a regular expression, hence the
    // escaped brackets; the later checks match just the name of the operation.
    EXPECT_DEATH(CLinearBitmapDC::fillRect(b, CPixelRect{4, 4, 5, 1}, color, 255, 1.0),
                 "fillRect: rectangle \\(4, 4, 5 x 1\\) reaches outside the 8 x 8 bitmap");
    EXPECT_DEATH(CLinearBitmapDC::drawHLine(b, -1, 3, 0, 1, 2, 3, 32768), "drawHLine");
    // The end row is inclusive, so 8 is already one past the last row.
    EXPECT_DEATH(CLinearBitmapDC::drawVLine(b, 0, 5, 8, 1, 2, 3, 32768), "drawVLine");
    EXPECT_DEATH(b.xorRect(CPixelRect{0, -1, 2, 2}, 255, 255, 255, 64), "xorRect");
    CLinearBitmap other;
    other.resize(8, 8, CLinearBitmap::NewPixels::Cleared);
    // Size and origin are each valid alone; it is the sum 6 + 3 = 9 that goes too far.
    EXPECT_DEATH(b.blendFrom(other, CPixelRect{6, 0, 3, 1}, 0.5), "blendFrom");
    EXPECT_DEATH(b.copyRect(other, CPixelRect{0, 7, 1, 2}), "copyRect");
    EXPECT_DEATH(b.blit(other, 2, 0, CPixelRect{-2, 0, 4, 4}), "blit");
    test::CRunFormWriter form(1, 1);
    form.beginRow(0);
    form.run(4, CRunForm::RunType::Uniform);
    CImageLayerData layer;
    test::setLayer(layer, form.bytes(), 4, 1, 1);
    CLinearBitmapDC::CLayerBlit blit;
    // Prepared outside EXPECT_DEATH, so that a stop can come from blitLayer alone.
    CLinearBitmapDC::prepareLayerBlit(blit, layer, color, CLinearBitmapDC::ColorOpacity::Apply, 1.0);
    // Four pixels from x = 6 reach 10, and the 20 x 20 clip does not cut them back to the bitmap.
    EXPECT_DEATH(CLinearBitmapDC::blitLayer(b, blit, 6, 0, CPixelRect{0, 0, 20, 20}), "blitLayer");
    // What is clipped away or empty is never checked.
    CLinearBitmapDC::blitLayer(b, blit, 6, 0, b.bounds());
    // Far outside the bitmap, but with width 0 there is nothing to draw and the call must return.
    CLinearBitmapDC::fillRect(b, CPixelRect{40, 40, 0, 5}, color, 255, 1.0);
}
#endif

} // namespace
