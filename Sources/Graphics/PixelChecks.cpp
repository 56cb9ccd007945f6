/*
 * The failing branch of checkPixelRect, which reports the rectangle and ends the process.
 */
#include "Graphics/PixelChecks.h"

#include <cstdio>
#include <cstdlib>

namespace zel {

void pixelRectOutside(const char* operation, const CPixelRect& rect, int32_t width, int32_t height)
{
    std::fprintf(stderr, "%s: rectangle (%d, %d, %d x %d) reaches outside the %d x %d bitmap\n", operation,
                 int(rect.x), int(rect.y), int(rect.width), int(rect.height), int(width), int(height));
    // abort need not flush open streams, so a buffered stderr could lose the message.
    std::fflush(stderr);
    std::abort();
}

} // namespace zel
