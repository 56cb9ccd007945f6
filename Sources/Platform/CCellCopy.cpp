/*
 * Works out where a cell given in points lands in device pixels, cuts that target to the caller's
 * clip and to the framebuffer, and copies 4-byte pixels into what is left. Source positions are
 * counted from the uncut target, so a clipped copy takes the same source pixels as a full one. No
 * state is kept between calls.
 */
#include "Platform/CCellCopy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel {

// Rounds outwards, so that a partly covered pixel counts: x 0.5 with width 1 at scale 1.5 spans
// 0.75 to 2.25 and gives x 0, width 3.
CUIPixelRect CCellCopy::devicePixels(const CUIRect& r, double scale)
{
    int32_t left = int32_t(std::floor(r.x * scale));
    int32_t top = int32_t(std::floor(r.y * scale));
    int32_t right = int32_t(std::ceil((r.x + r.width) * scale));
    int32_t bottom = int32_t(std::ceil((r.y + r.height) * scale));
    return CUIPixelRect{left, top, right - left, bottom - top};
}

CUIPixelRect CCellCopy::intersect(const CUIPixelRect& a, const CUIPixelRect& b)
{
    int32_t left = std::max(a.x, b.x);
    int32_t top = std::max(a.y, b.y);
    int32_t right = std::min(a.x + a.width, b.x + b.width);
    int32_t bottom = std::min(a.y + a.height, b.y + b.height);
    return right > left && bottom > top ? CUIPixelRect{left, top, right - left, bottom - top} : CUIPixelRect{};
}

CUIPixelRect CCellCopy::target(const CCellPresentation& cell, double s)
{
    if (cell.pixels == nullptr || cell.source.width <= 0 || cell.source.height <= 0)
        return {};
    // AtPoint scales and rounds the position alone and keeps the source's size, which sends `copy`
    // down its unscaled path at any scale.
    CUIPixelRect out = cell.mode == CCellPresentation::Mode::AtPoint
        ? CUIPixelRect{int32_t(std::lround(cell.destination.x * s)), int32_t(std::lround(cell.destination.y * s)),
                       cell.source.width, cell.source.height}
        : devicePixels(CUIRect{double(cell.destination.x), double(cell.destination.y), double(cell.destination.width),
                               double(cell.destination.height)},
                       s);
    return out.width > 0 && out.height > 0 ? out : CUIPixelRect{};
}

void CCellCopy::copy(const CCellPresentation& cell, double scale, const CUIPixelRect& clipIn, uint8_t* pixels,
                     int32_t width, int32_t height)
{
    CUIPixelRect to = target(cell, scale);
    if (to.width <= 0)
        return;
    // Both cuts are needed: staying inside `to` bounds the source offsets below, staying inside
    // the framebuffer bounds the writes.
    const CUIPixelRect clip = intersect(intersect(to, clipIn), CUIPixelRect{0, 0, width, height});
    const size_t stride = size_t(std::max(width, 0)) * 4;
    if (to.width == cell.source.width && to.height == cell.source.height) {
        // Unscaled: whole rows at a time.
        for (int32_t y = clip.y; y < clip.y + clip.height; ++y) {
            const uint8_t* src = cell.pixels + size_t(cell.source.y + y - to.y) * size_t(cell.stride) +
                size_t(cell.source.x + clip.x - to.x) * 4;
            std::memcpy(pixels + size_t(y) * stride + size_t(clip.x) * 4, src, size_t(clip.width) * 4);
        }
        return;
    }
    for (int32_t y = clip.y; y < clip.y + clip.height; ++y) {
        // Multiplied in 64 bits, then rounded down: two source rows over three target rows give 0,
        // 0, 1.
        int32_t sy = cell.source.y + int32_t(int64_t(y - to.y) * cell.source.height / to.height);
        const uint8_t* srcRow = cell.pixels + size_t(sy) * size_t(cell.stride);
        uint8_t* dstRow = pixels + size_t(y) * stride;
        for (int32_t x = clip.x; x < clip.x + clip.width; ++x) {
            int32_t sx = cell.source.x + int32_t(int64_t(x - to.x) * cell.source.width / to.width);
            std::memcpy(dstRow + size_t(x) * 4, srcRow + size_t(sx) * 4, 4);
        }
    }
}

} // namespace zel
