#pragma once
// Small glyph images for the font and image-set tests: one layer of 1-byte
// coverage made for display scale 2, as the built-in fonts' glyphs are.

#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"

#include <cstdint>
#include <vector>

namespace zel::test {

// A new image (the caller owns it) of one width x height layer, every pixel
// `coverage`, its top-left corner at (x, y) from the origin, with that
// advance. A size of 0 gives a layer without pixels.
inline CImage* solidGlyph(int32_t width, int32_t height, int32_t x, int32_t y, double advance, uint8_t coverage = 255)
{
    const std::vector<uint8_t> pixels(size_t(width) * size_t(height), coverage);
    auto* layer = new CImageLayer();
    layer->pixels.assign(pixels.data(), uint32_t(pixels.size()));
    CImageLayer::Properties p;
    p.width = width;
    p.height = height;
    p.x = x;
    p.y = y;
    p.pixels = pixels.empty() ? nullptr : pixels.data();
    p.scale = 2.0;
    p.advance = advance;
    layer->setProperties(p);
    auto* image = new CImage();
    image->addLayer(layer);
    return image;
}

} // namespace zel::test
