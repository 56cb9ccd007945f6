#pragma once
// Draws the layers of one image, in order, over mid-grey, each tinted by a
// fixed grey ramp (black to white): what `zel-imgset png` writes. Layers in
// run form are drawn from their runs; a layer's pixels are placed at its
// position, in its own pixels, whatever its scale.

#include <cstdint>
#include <vector>

namespace zel {

class CImage;
class CImageLayer;

namespace tools {

struct ComposedImage {
    int32_t width = 0;
    int32_t height = 0;
    // The top-left corner relative to the image origin.
    int32_t left = 0;
    int32_t top = 0;
    // Red, green, blue per pixel, rows top to bottom.
    std::vector<uint8_t> rgb;
};

// The canvas covers every layer's rectangle (at least 1 x 1 pixel).
ComposedImage composeImage(const CImage& image);
// The same for a list of layers (an image's layers at a display scale).
ComposedImage composeLayers(const std::vector<const CImageLayer*>& layers);

} // namespace tools
} // namespace zel
