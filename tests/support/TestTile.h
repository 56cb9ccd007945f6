#pragma once
// A tile to render views into without a window: a bitmap with its origin in
// window pixels, the clip rectangle (the whole tile) and the three scratch
// bitmaps of translucency and cross-fades, wired into a tile context. The
// tile starts black; the scratch bitmaps keep their memory between
// renderings.

#include "Core/CError.h"
#include "Graphics/CLinearBitmapDC.h"
#include "UI/Views/CTileContext.h"

#include <cstdint>
#include <cstring>

namespace zel::test {

struct CTestTile {
    CTestTile(int32_t originX, int32_t originY, int32_t width, int32_t height)
    {
        CError::release(bitmap.resize(width, height, CLinearBitmap::NewPixels::Uncleared));
        fill(0, 0, 0);
        context.bitmap = &bitmap;
        context.originX = originX;
        context.originY = originY;
        context.clip = CPixelRect{0, 0, width, height};
        for (int32_t i = 0; i < CTileContext::kScratchCount; ++i)
            context.scratch[i] = &scratch[i];
    }
    CTestTile(const CTestTile&) = delete;
    CTestTile& operator=(const CTestTile&) = delete;

    // Every pixel (r, g, b, 255).
    void fill(uint8_t r, uint8_t g, uint8_t b)
    {
        for (int32_t y = 0; y < bitmap.height(); ++y)
            for (int32_t x = 0; x < bitmap.width(); ++x) {
                uint8_t* p = bitmap.pixelAt(x, y);
                p[0] = r;
                p[1] = g;
                p[2] = b;
                p[3] = 255;
            }
    }
    // The pixel at (x, y) relative to the tile's origin.
    const uint8_t* at(int32_t x, int32_t y) const { return bitmap.pixelAt(x, y); }

    CLinearBitmapDC bitmap;
    CLinearBitmapDC scratch[CTileContext::kScratchCount];
    CTileContext context;
};

} // namespace zel::test
