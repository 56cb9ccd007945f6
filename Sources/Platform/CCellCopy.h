#pragma once
// Main thread only.
//
// How a presented cell lands in a window's framebuffer of device pixels: the
// one mapping every backend shares, so that their pictures agree pixel for
// pixel.

#include "Platform/PlatformUITypes.h"

namespace zel {

class CCellCopy {
public:
    // The device pixels that cover a rectangle of points at `scale`.
    static CUIPixelRect devicePixels(const CUIRect& rect, double scale);
    static CUIPixelRect intersect(const CUIPixelRect& a, const CUIPixelRect& b);
    // The device pixels a cell covers in a view at `scale`; empty when none.
    static CUIPixelRect target(const CCellPresentation& cell, double scale);
    // Copies the part of `cell` inside `clip` into the framebuffer `pixels`
    // of `width` x `height` 4-byte pixels, cut to the framebuffer: a window
    // laid out anew while it paints keeps the clip of its old size. Scaled
    // cells take the source pixel under each target pixel.
    static void copy(const CCellPresentation& cell, double scale, const CUIPixelRect& clip, uint8_t* pixels,
                     int32_t width, int32_t height);
};

} // namespace zel
