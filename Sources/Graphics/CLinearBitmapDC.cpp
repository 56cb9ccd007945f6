/*
 * Draws fills, straight lines and image layers into bitmaps, and hands a window tile's own pixels
 * to a presenter. A layer takes two steps: prepareLayerBlit turns layer, tint and opacity into a
 * CLayerBlit, then blitLayer clips it and draws its rows. drawRow cuts the runs of a row to the
 * clip, and CSpanDrawer picks the kernel by pixel size, run type and opacity. Alpha 0 in the blit
 * is the signal that nothing is to be drawn, and it must be tested before the other fields.
 */
#include "Graphics/CLinearBitmapDC.h"

#include "Graphics/CImageLayerData.h"
#include "Graphics/CRunForm.h"
#include "Graphics/CTilePresenter.h"
#include "Graphics/PixelChecks.h"
#include "Graphics/PixelKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace zel {

CLinearBitmapDC::CLinearBitmapDC() = default;

namespace {

constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kByte3 = 0xff000000u;

uint32_t packed(const uint8_t* bytes)
{
    // Copied through memcpy because the bytes may lie at an address not aligned for uint32_t.
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

// 256 white shades, for tints without a shade table.
const uint8_t* whiteShades()
{
    // Built on first use; C++ makes this initialisation run once even when several render threads
    // arrive together. The struct is there because a lambda cannot return a bare array.
    static const auto table = [] {
        struct {
            uint8_t bytes[4 * CColor::kShadeCount];
        } t;
        std::memset(t.bytes, 0xff, sizeof t.bytes);
        return t;
    }();
    return table.bytes;
}

// x rounded down and up to multiples of g (> 0), for any sign of x.
int32_t floorToUnit(int32_t x, int32_t g)
{
    // % keeps the sign of x: for x -5 and g 4, r is -1 and the result is -5 + 1 - 4 = -8, where
    // plain division would give -4.
    const int32_t r = x % g;
    return r < 0 ? x - r - g : x - r;
}

int32_t ceilToUnit(int32_t x, int32_t g)
{
    const int32_t down = floorToUnit(x, g);
    return down == x ? x : down + g;
}

// rnd(v) for a destination coordinate; false when v is out of reach.
bool roundPoints(double v, int32_t& out)
{
    if (!(std::fabs(v) < double(std::numeric_limits<int32_t>::max() / 2)))
        return false;
    out = roundHalfAway(v);
    return true;
}

} // namespace

CLinearBitmapDC::~CLinearBitmapDC()
{
    releaseNative();
}

CError* CLinearBitmapDC::resize(int32_t width, int32_t height, NewPixels)
{
    if (width == width_ && height == height_)
        return nullptr;
    // A failed allocation is not reported; it shows as null pixels, which drawToView tests.
    allocatePixels(width, height);
    return nullptr;
}

void CLinearBitmapDC::releaseNative()
{
    freePixels();
}

void CLinearBitmapDC::drawToView(CTilePresenter* view, const CPixelRect& rect)
{
    const int32_t x1 = std::max(rect.x, tile.x), right = std::min(rect.right(), tile.right());
    const int32_t y1 = std::max(rect.y, tile.y), bottom = std::min(rect.bottom(), tile.bottom());
    if (right <= x1 || bottom <= y1 || view == nullptr || pixels_ == nullptr)
        return;
    // A gridUnit of 0 or less counts as 1, since % by 0 is undefined.
    const int32_t g = std::max(gridUnit, 1);
    // Rounding is done in window coordinates: with g 4, columns 5 to 10 (end excluded) widen to 4
    // to 12.
    const int32_t xs = floorToUnit(x1, g), ys = floorToUnit(y1, g);
    CTilePresentation p;
    p.pixels = pixels_;
    p.width = width_;
    p.height = height_;
    p.stride = stride_;
    // A tile that is not aligned to the grid unit would widen the part past
    // its own pixels; the presenter only ever reads inside the tile.
    p.source = CPixelRect{xs - tile.x, ys - tile.y, ceilToUnit(right, g) - xs, ceilToUnit(bottom, g) - ys}.intersect(
        bounds());
    if (p.source.isEmpty())
        return;
    const CPixelRect device{p.source.x + tile.x, p.source.y + tile.y, p.source.width, p.source.height};
    if (scale == 1.0) {
        p.mode = CTilePresentation::Mode::AtPoint;
        p.destination = device;
    } else {
        p.mode = CTilePresentation::Mode::Scaled;
        // At scale 2, device x 100 and width 50 become 50 and 25 view points. A scale that is
        // zero, negative or NaN presents nothing.
        if (!(scale > 0.0) || !roundPoints(device.x / scale, p.destination.x) ||
            !roundPoints(device.y / scale, p.destination.y) || !roundPoints(device.width / scale, p.destination.width) ||
            !roundPoints(device.height / scale, p.destination.height))
            return;
    }
    view->present(p);
}

void CLinearBitmapDC::fillRect(CLinearBitmap& bitmap, const CPixelRect& rect, const CColor& color,
                               uint32_t shadeIndex, double opacity)
{
    const int32_t alpha = alphaFromScaled(opacity * kAlphaOpaque * color.opacity());
    if (alpha < kAlphaVisible || rect.isEmpty())
        return;
    checkPixelRect("fillRect", rect, bitmap.width(), bitmap.height());
    // Shades are tested before they are indexed. packed reads four bytes from red on, and byte 3
    // is then forced to 255.
    const uint32_t c = shadeIndex >= uint32_t(CColor::kShadeCount) || color.shades() == nullptr
        ? kWhite
        : packed(&color.shades()[shadeIndex].red) | kByte3;
    const CPixelKernels& k = pixelKernels();
    bitmap.forEachSpan(rect, [&](int32_t x, int32_t y, int32_t n) {
        if (alpha >= kAlphaStore)
            k.fill(bitmap.pixelAt(x, y), n, c);
        else
            k.blendToward(bitmap.pixelAt(x, y), n, c, alpha);
    });
}

void CLinearBitmapDC::drawHLine(CLinearBitmap& bitmap, int32_t x1, int32_t x2, int32_t y, uint8_t r, uint8_t g,
                                uint8_t b, int32_t alpha)
{
    // No lower limit of 129 here: alpha 1 to 128 is still blended.
    if (x2 < x1 || alpha <= 0)
        return;
    checkPixelRect("drawHLine", CPixelRect{x1, y, x2 - x1 + 1, 1}, bitmap.width(), bitmap.height());
    const uint32_t c = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | kByte3;
    const CPixelKernels& k = pixelKernels();
    if (alpha >= kAlphaStore)
        k.fill(bitmap.pixelAt(x1, y), x2 - x1 + 1, c);
    else
        k.blendToward(bitmap.pixelAt(x1, y), x2 - x1 + 1, c, alpha);
}

void CLinearBitmapDC::drawVLine(CLinearBitmap& bitmap, int32_t x, int32_t y1, int32_t y2, uint8_t r, uint8_t g,
                                uint8_t b, int32_t alpha)
{
    if (y2 < y1 || alpha <= 0)
        return;
    checkPixelRect("drawVLine", CPixelRect{x, y1, 1, y2 - y1 + 1}, bitmap.width(), bitmap.height());
    const uint32_t c = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | kByte3;
    const CPixelKernels& k = pixelKernels();
    // Pixels of a column lie a stride apart, so the kernel gets them one at a time.
    for (int32_t y = y1; y <= y2; ++y) {
        if (alpha >= kAlphaStore)
            k.fill(bitmap.pixelAt(x, y), 1, c);
        else
            k.blendToward(bitmap.pixelAt(x, y), 1, c, alpha);
    }
}

void CLinearBitmapDC::prepareLayerBlit(CLayerBlit& blit, const CImageLayerData& layer, const CColor& color,
                                       ColorOpacity colorOpacity, double opacity)
{
    const double o = colorOpacity == ColorOpacity::Ignore ? opacity : opacity * color.opacity();
    // Written as a negation so that NaN ends here too. The other fields keep what they held
    // before, so blitLayer must look at alpha first.
    if (!(o >= 0.005)) {
        blit.alpha = 0;
        return;
    }
    blit.width = layer.width;
    blit.height = layer.height;
    blit.x = layer.x;
    blit.y = layer.y;
    if (layer.width == 0 || layer.height == 0) {
        blit.alpha = 0;
        return;
    }
    blit.bytesPerPixel = layer.bytesPerPixel;
    blit.shades = color.shades();
    blit.layer = &layer;
    // The smallest opacity let through, 0.005, gives 163.84, rounded to 164.
    blit.alpha = alphaFromScaled(o * kAlphaOpaque);
    blit.translucent = blit.alpha < kAlphaStore;
}

namespace {

// The span operation of one run: n pixels of run type `type` whose data
// start at `data`, drawn into d.
struct CSpanDrawer {
    const CPixelKernels& k;
    const uint8_t* shades;
    int32_t bytesPerPixel;
    int32_t alpha;
    bool translucent;

    void operator()(uint8_t* d, CRunForm::RunType type, const uint8_t* data, int32_t n) const
    {
        using RunType = CRunForm::RunType;
        if (type == RunType::Transparent)
            return;
        if (bytesPerPixel == 1) {
            // One-byte layers carry coverage without colour; the tint's last shade, 255, colours
            // them.
            const uint32_t c = packed(shades + 4 * 255);
            if (type == RunType::Translucent)
                translucent ? k.coverageAlphaToward(d, data, n, c, alpha) : k.coverageToward(d, data, n, c);
            else
                translucent ? k.truncToward(d, n, c, alpha) : k.fill(d, n, c);
        } else if (bytesPerPixel == 2) {
            // Uniform runs hold their shade index in data[0]: index 10 reads the table at byte 40.
            // alpha >> 8 moves the 32768 scale to 128, so 16384 becomes 64.
            if (type == RunType::Translucent)
                translucent ? k.shadeCoverageAlpha(d, data, n, shades, alpha >> 8) : k.shadeCoverage(d, data, n, shades);
            else if (type == RunType::Opaque)
                translucent ? k.shadeBlend(d, data, n, shades, alpha) : k.shadeStore(d, data, n, shades);
            else
                translucent ? k.truncToward(d, n, packed(shades + 4 * data[0]), alpha)
                            : k.fill(d, n, packed(shades + 4 * data[0]));
        } else {
            // Translucent blits reach at most 32639 >> 8 = 127, which leaves 128 for full opacity.
            if (type == RunType::Translucent)
                k.straightAlpha(d, data, n, translucent ? alpha >> 8 : 128);
            else if (type == RunType::Opaque)
                translucent ? k.blendPixels(d, data, n, alpha) : void(std::memcpy(d, data, size_t(n) * 4));
            else
                translucent ? k.blendToward(d, n, packed(data), alpha) : k.fill(d, n, packed(data) | kByte3);
        }
    }
};

// Bytes of a run's data: per pixel for translucent and opaque runs, once
// for a uniform run.
uint32_t runDataBytes(CRunForm::RunType type, int32_t count, int32_t bytesPerPixel)
{
    // The result must be exact, because drawRow expects the next run's header right behind these
    // bytes. Transparent runs have none.
    switch (type) {
    case CRunForm::RunType::Translucent:
        return uint32_t(count) * uint32_t(bytesPerPixel);
    case CRunForm::RunType::Opaque:
        return uint32_t(count) * CRunForm::opaqueBytes(bytesPerPixel);
    case CRunForm::RunType::Uniform:
        return CRunForm::opaqueBytes(bytesPerPixel);
    default:
        return 0;
    }
}

// Draws n pixels of one row of runs into d, passing over the first skip.
void drawRow(const CSpanDrawer& draw, const uint8_t* run, uint8_t* d, int32_t skip, int32_t n)
{
    // There is no end mark to stop at: the row must hold at least skip + n pixels. blitLayer keeps
    // that sum within the layer's width.
    for (;;) {
        CRunForm::RunType type;
        int32_t count = 0;
        const uint8_t* data = CRunForm::readHeader(run, type, count);
        run = data;
        run += runDataBytes(type, count, draw.bytesPerPixel);
        if (skip > 0) {
            // With skip 10 and runs of 4 and 8, the first run leaves skip 6 and the second is
            // entered at its pixel 6 with 2 left. d stays put, as it already points at the clip's
            // left edge.
            if (count <= skip) {
                skip -= count;
                continue;
            }
            // Enter the run at its skip-th pixel; a uniform run keeps its value.
            if (type != CRunForm::RunType::Uniform)
                data += runDataBytes(type, skip, draw.bytesPerPixel);
            count -= skip;
            skip = 0;
        }
        // Equality ends the row as well; otherwise a header past the row's last run would be read.
        if (n <= count) {
            draw(d, type, data, n);
            return;
        }
        draw(d, type, data, count);
        d += 4 * count;
        n -= count;
    }
}

} // namespace

void CLinearBitmapDC::blitLayer(CLinearBitmap& bitmap, const CLayerBlit& blit, int32_t x, int32_t y,
                                const CPixelRect& clip)
{
    if (blit.alpha < 1 || blit.layer == nullptr || blit.layer->isRunForm == 0)
        return;
    // CSpanDrawer treats sizes other than 1 and 2 as four bytes, so a size such as 3 must stop
    // here.
    if (blit.bytesPerPixel != 1 && blit.bytesPerPixel != 2 && blit.bytesPerPixel != 4)
        return;
    const int32_t left = x + blit.x, top = y + blit.y;
    // With the layer's left at -5 and the clip at 0, drawing starts at column 0 and cl - left
    // passes over 5 pixels.
    const int32_t cl = std::max(clip.x, left), cr = std::min(left + blit.width, clip.right());
    const int32_t rt = std::max(clip.y, top), rb = std::min(top + blit.height, clip.bottom());
    if (cr <= cl || rb <= rt)
        return;
    checkPixelRect("blitLayer", CPixelRect{cl, rt, cr - cl, rb - rt}, bitmap.width(), bitmap.height());
    const uint8_t* form = blit.layer->pixelBytes();
    const CSpanDrawer draw{pixelKernels(), blit.shades != nullptr ? &blit.shades[0].red : whiteShades(),
                           blit.bytesPerPixel, blit.alpha, blit.translucent};
    // Two-byte layers at full opacity (the pieces of frames) go whole to
    // their kernel.
    if (blit.bytesPerPixel == 2 && !blit.translucent) {
        draw.k.shadeRuns(bitmap.pixelAt(cl, rt), bitmap.stride(), form, rt - top, rb - rt, cl - left, cr - cl,
                         draw.shades);
        return;
    }
    for (int32_t row = rt; row < rb; ++row) {
        // Offsets count from the start of form; 0 marks a row that draws nothing.
        const uint32_t offset = CRunForm::rowOffset(form, row - top);
        if (offset != 0)
            drawRow(draw, form + offset, bitmap.pixelAt(cl, row), cl - left, cr - cl);
    }
}

} // namespace zel
