/*
 * Blends vertical spans of a bitmap column toward a colour, with a weight that can change from row
 * to row. The three ramp functions differ only in the weight and colour they compute. A shared row
 * loop cuts the span to the clip and hands them the pixel and two row counters, and a shared blend
 * step limits the weight before the pixel is touched.
 */
#include "Graphics/ShapeColumns.h"

#include "Graphics/PixelKernels.h"
#include "Graphics/PixelScalar.h"

#include <algorithm>
#include <cstring>

namespace zel::shape_columns {

namespace {

// Calls draw(pixel, k, t) for every row of the span inside the clip, with
// k counted from y1 and t from the clip's top.
template<typename Draw> void eachRow(CLinearBitmap& bitmap, const CColumnSpan& span, Draw draw)
{
    // The 64-bit bounds let y1 and y2 lie far outside the clip; an empty intersection runs no
    // rows.
    const int64_t from = std::max<int64_t>(span.y1, span.clipTop);
    const int64_t to = std::min<int64_t>(span.y2, span.clipBottom);
    for (int64_t r = from; r < to; ++r)
        draw(bitmap.pixelAt(span.x, int32_t(r)), r - span.y1, int32_t(r - span.clipTop));
}

void blendToward(uint8_t* pixel, uint32_t color, int64_t weight)
{
    uint8_t c[4];
    std::memcpy(c, &color, 4);
    // Ramps may run past either end, so the weight is held to 0..kAlphaOpaque - 1 before it is
    // narrowed to 32 bits.
    pixel_scalar::blendRounded(pixel, c, int32_t(std::clamp<int64_t>(weight, 0, kAlphaOpaque - 1)));
}

} // namespace

void alphaTableRamp(CLinearBitmap& bitmap, const CColumnSpan& span, const uint32_t* alphas, int32_t a0, int32_t da,
                    uint32_t color)
{
    eachRow(bitmap, span, [&](uint8_t* p, int64_t k, int32_t t) {
        // A table alpha of 16384 and a ramp value of 16384 give 2^28 >> 15 = 8192.
        blendToward(p, color, (int64_t(alphas[t]) * (a0 + k * da)) >> 15);
    });
}

void colorTableRamp(CLinearBitmap& bitmap, const CColumnSpan& span, const uint32_t* colors, int32_t a0, int32_t da)
{
    eachRow(bitmap, span, [&](uint8_t* p, int64_t k, int32_t t) { blendToward(p, colors[t], a0 + k * da); });
}

void alphaRamp(CLinearBitmap& bitmap, const CColumnSpan& span, int32_t a0, int32_t a1, uint32_t color)
{
    const int64_t rows = span.y2 - span.y1;
    // The division drops the remainder, so the last row can stop short of a1: 0 to 100 over 4 rows
    // steps by 33 and ends at 99. The max keeps a one-row span from dividing by zero.
    const int64_t step = (int64_t(a1) - a0) / std::max<int64_t>(rows - 1, 1);
    eachRow(bitmap, span, [&](uint8_t* p, int64_t k, int32_t) { blendToward(p, color, a0 + k * step); });
}

} // namespace zel::shape_columns
