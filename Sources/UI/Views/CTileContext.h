#pragma once
// Render workers: one context per tile being drawn, owned by the thread
// drawing it.
//
// What a view draws into when the tile renderer hands it a tile: the tile's
// bitmap, the tile's origin in window pixels, the part of the tile the view
// may draw (relative to the origin), the image-set range in effect and the
// scratch bitmaps of cross-fades.

#include "Core/CString.h"
#include "Graphics/CPixelRect.h"

#include <cstdint>

namespace zel {

class CLinearBitmapDC;

struct CTileContext {
    static constexpr int32_t kScratchCount = 3;

    CLinearBitmapDC* bitmap = nullptr;
    // Window pixels.
    int32_t originX = 0;
    int32_t originY = 0;
    // Relative to the origin.
    CPixelRect clip;
    CString imageSetRange;
    CLinearBitmapDC* scratch[kScratchCount] = {};

    // The clip rectangle in window pixels.
    CPixelRect windowClip() const { return CPixelRect{clip.x + originX, clip.y + originY, clip.width, clip.height}; }
};

} // namespace zel
