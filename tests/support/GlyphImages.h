#pragma once
// Small glyph images for the font, image-set and text tests: layers of
// 1-byte coverage (solidGlyph's made for display scale 2, as the built-in
// fonts' glyphs are).

#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"

#include <cstdint>
#include <vector>

namespace zel::test {

// A new 1-byte layer of width x height pixels at a layer scale, tinted by
// colour slot `colorSlot`, its top-left corner at (x, y) from the origin,
// whose coverage at (col, row) is cover(col, row).
template<typename Cover>
CImageLayer* coverageLayer(int32_t colorSlot, int32_t width, int32_t height, double scale, int32_t x, int32_t y,
                           Cover cover, double advance = 0.0)
{
    std::vector<uint8_t> pixels;
    for (int32_t row = 0; row < height; ++row)
        for (int32_t col = 0; col < width; ++col)
            pixels.push_back(cover(col, row));
    auto* layer = new CImageLayer();
    layer->pixels.assign(pixels.data(), uint32_t(pixels.size()));
    CImageLayer::Properties p;
    p.colorSlot = colorSlot;
    p.width = width;
    p.height = height;
    p.x = x;
    p.y = y;
    p.pixels = pixels.empty() ? nullptr : pixels.data();
    p.scale = scale;
    p.advance = advance;
    layer->setProperties(p);
    return layer;
}

// A new image (the caller owns it) of one width x height layer, every pixel
// `coverage`, its top-left corner at (x, y) from the origin, with that
// advance. A size of 0 gives a layer without pixels.
inline CImage* solidGlyph(int32_t width, int32_t height, int32_t x, int32_t y, double advance, uint8_t coverage = 255)
{
    auto* image = new CImage();
    image->addLayer(coverageLayer(0, width, height, 2.0, x, y, [coverage](int32_t, int32_t) { return coverage; },
                                  advance));
    return image;
}

} // namespace zel::test
