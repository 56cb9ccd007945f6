#pragma once
// Main thread only (the window's paint).
//
// The view side of CLinearBitmapDC::drawToView: whatever shows a drawing
// context's pixels on screen (the platform's view copy) implements present.
// Coordinates are the platform's: origin top left, y down.

#include "Graphics/CPixelRect.h"

#include <cstdint>

namespace zel {

struct CTilePresentation {
    enum class Mode {
        AtPoint, // scale 1: the source copied unscaled to destination.x, destination.y
        Scaled,  // the source scaled into the destination rectangle
    };
    // The whole tile: 4-byte pixels red, green, blue, unused.
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    // The part to draw, in tile pixels; always inside the tile.
    CPixelRect source;
    // Where, in view points (device pixels divided by the scale). At point,
    // width and height equal the source's.
    CPixelRect destination;
    Mode mode = Mode::AtPoint;
};

class CTilePresenter {
public:
    virtual ~CTilePresenter() = default;
    // Draws the source part of the tile, plain copy at full opacity.
    virtual void present(const CTilePresentation& tile) = 0;
};

} // namespace zel
