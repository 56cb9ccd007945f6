#pragma once
// The bitmap's pixel arithmetic written plainly, one pixel at a time and
// straight from the documented formulas, to check the optimised loops of
// every instruction-set level against. Divisions are done as real floor
// divisions (not shifts), so the reference shares no trick with the code.
//
// layerSpanPixel is the span table of the layer blit: one row per pixel
// size, run type and translucent/opaque; referenceBlit walks the run form
// per pixel, independently of the blit's run walker.

#include "Graphics/CColor.h"
#include "Graphics/CLinearBitmapDC.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zel::test::ref {

inline int64_t floorDiv(int64_t a, int64_t b)
{
    return int64_t(std::floor(double(a) / double(b)));
}

// Rounded four-byte blend: d + (((s - d) w + 16384) >> 15), clamped.
inline void rounded(uint8_t* d, const uint8_t* s, int64_t w)
{
    for (int c = 0; c < 4; ++c)
        d[c] = uint8_t(std::clamp<int64_t>(d[c] + floorDiv((int64_t(s[c]) - d[c]) * w + 16384, 32768), 0, 255));
}

// Truncated three-byte blend: d + floor((s - d) w / 2^k); byte 3 stays.
inline void truncated(uint8_t* d, const uint8_t* s, int64_t w, int k)
{
    for (int c = 0; c < 3; ++c)
        d[c] = uint8_t(d[c] + floorDiv((int64_t(s[c]) - d[c]) * w, int64_t(1) << k));
}

// One destination pixel of a layer blit. p: the pixel's run bytes (for a
// uniform run, its one value); shades: 256 x 4 bytes.
inline void layerSpanPixel(uint8_t* d, int32_t bpp, int type, const uint8_t* p, int32_t alpha, bool translucent,
                           const uint8_t* shades)
{
    if (type == 0)
        return;
    const uint8_t* full = shades + 4 * 255;
    if (bpp == 1) {
        if (type == 1) {
            if (translucent)
                truncated(d, full, int64_t(p[0]) * alpha, 23);
            else
                truncated(d, full, p[0], 8);
        } else if (translucent) {
            truncated(d, full, alpha, 15);
        } else {
            std::memcpy(d, full, 4);
        }
    } else if (bpp == 2) {
        const uint8_t* c = shades + 4 * p[0];
        if (type == 1) {
            if (translucent)
                rounded(d, c, int64_t(p[1]) * (alpha / 256));
            else
                truncated(d, c, p[1], 8);
        } else if (type == 2) {
            if (translucent)
                rounded(d, c, alpha);
            else
                std::memcpy(d, c, 4);
        } else if (translucent) {
            truncated(d, c, alpha, 15);
        } else {
            std::memcpy(d, c, 4);
        }
    } else {
        if (type == 1) {
            rounded(d, p, int64_t(p[3]) * (translucent ? alpha / 256 : 128));
        } else if (type == 2) {
            if (translucent)
                rounded(d, p, alpha);
            else
                std::memcpy(d, p, 4);
        } else if (translucent) {
            rounded(d, p, alpha);
        } else {
            std::memcpy(d, p, 3);
            d[3] = 255;
        }
    }
}

// Every pixel of a run form: its run type and bytes (type 0 where a row has
// no runs).
struct CRunPixel {
    int type = 0;
    const uint8_t* bytes = nullptr;
};

inline std::vector<CRunPixel> runPixels(const uint8_t* form, int32_t width, int32_t height, int32_t bpp)
{
    std::vector<CRunPixel> out(size_t(width) * size_t(height));
    const int32_t opaque = bpp == 4 ? 4 : bpp - 1;
    for (int32_t row = 0; row < height; ++row) {
        uint32_t pos;
        std::memcpy(&pos, form + 2 + 4 * row, 4);
        if (pos == 0)
            continue;
        for (int32_t x = 0; x < width;) {
            uint32_t header = form[pos++];
            if (header & 4)
                header += 256u * form[pos++];
            const int32_t n = int32_t(header / 8);
            const int type = int(header % 4);
            for (int32_t k = 0; k < n; ++k) {
                CRunPixel& px = out[size_t(row) * size_t(width) + size_t(x + k)];
                px.type = type;
                px.bytes = form + pos + (type == 1 ? k * bpp : type == 2 ? k * opaque : 0);
            }
            pos += type == 0 ? 0 : type == 1 ? n * bpp : type == 2 ? n * opaque : opaque;
            x += n;
        }
    }
    return out;
}

// What blitLayer draws, pixel by pixel.
inline void referenceBlit(CLinearBitmap& bitmap, const CLinearBitmapDC::CLayerBlit& blit, int32_t x, int32_t y,
                          const CPixelRect& clip)
{
    if (blit.alpha < 1 || (blit.bytesPerPixel != 1 && blit.bytesPerPixel != 2 && blit.bytesPerPixel != 4))
        return;
    std::vector<uint8_t> white(4 * 256, 255);
    const uint8_t* shades = blit.shades != nullptr ? &blit.shades[0].red : white.data();
    const std::vector<CRunPixel> pixels =
        runPixels(blit.layer->pixelBytes(), blit.width, blit.height, blit.bytesPerPixel);
    for (int32_t ly = 0; ly < blit.height; ++ly) {
        for (int32_t lx = 0; lx < blit.width; ++lx) {
            const int32_t bx = x + blit.x + lx, by = y + blit.y + ly;
            if (bx < clip.x || bx >= clip.right() || by < clip.y || by >= clip.bottom())
                continue;
            const CRunPixel& px = pixels[size_t(ly) * size_t(blit.width) + size_t(lx)];
            layerSpanPixel(bitmap.pixelAt(bx, by), blit.bytesPerPixel, px.type, px.bytes, blit.alpha,
                           blit.translucent, shades);
        }
    }
}

} // namespace zel::test::ref
