#pragma once
// Rectangle checks of the drawing operations. The operations trust their
// rectangles for speed; builds with ZEL_DEBUG or ZEL_SANITIZE check that what
// an operation reads or writes lies inside its bitmap and stop the process
// with a message naming the operation when it does not, so every view and
// the renderer are checked whenever their tests run.

#include "Graphics/CPixelRect.h"

#include <cstdint>

#if defined(ZEL_DEBUG) || defined(ZEL_SANITIZE)
#define ZEL_PIXEL_CHECKS 1
#else
#define ZEL_PIXEL_CHECKS 0
#endif

namespace zel {

// Prints "<operation>: rectangle (x, y, w x h) reaches outside the
// W x H bitmap" to standard error and aborts.
[[noreturn]] void pixelRectOutside(const char* operation, const CPixelRect& rect, int32_t width, int32_t height);

// A non-empty rect must lie inside a width x height bitmap.
inline void checkPixelRect(const char* operation, const CPixelRect& rect, int32_t width, int32_t height)
{
    if constexpr (ZEL_PIXEL_CHECKS) {
        if (!rect.isEmpty() && !CPixelRect{0, 0, width, height}.contains(rect))
            pixelRectOutside(operation, rect, width, height);
    }
}

} // namespace zel
