/*
 * Fills a pixel buffer with a pattern computed from each pixel's position, then presents it as a
 * grid of square cells plus one scaled cell. The buffer outlives the paint, so that a repeated
 * paint can skip the filling and only present.
 */
#include "CPatternClient.h"

#include <algorithm>
#include <cmath>

namespace zel::x11check {

namespace {

constexpr int32_t kCell = 64;

} // namespace

void CPatternClient::onPaint(const CUIRect&)
{
    ++paints;
    const double scale = ui_.backingScale(view_);
    const int32_t width = int32_t(std::lround(size_.width * scale));
    const int32_t height = int32_t(std::lround(size_.height * scale));
    // The buffer starts empty, so the first paint of a view with a size fills it even with
    // reusePattern set; a changed byte count fills it again.
    const bool fresh = !reusePattern || pixels_.size() != size_t(width) * size_t(height) * 4;
    if (fresh)
        pixels_.assign(size_t(width) * size_t(height) * 4, 0);
    for (int32_t y = 0; fresh && y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &pixels_[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = uint8_t(x * 3 + y);
            p[1] = uint8_t((x ^ y) * 5);
            p[2] = uint8_t(((x / 8 + y / 8) % 2) * 200 + y / 4);
            p[3] = 0x5A; // the unused byte: never shown
        }
    for (int32_t ty = 0; ty < height; ty += kCell)
        for (int32_t tx = 0; tx < width; tx += kCell) {
            CCellPresentation cell;
            cell.pixels = pixels_.data();
            cell.width = width;
            cell.height = height;
            cell.stride = width * 4;
            // Cut at the right and bottom edges: a width of 150 gives cells 64, 64 and 22 wide.
            cell.source = CUIPixelRect{tx, ty, std::min(kCell, width - tx), std::min(kCell, height - ty)};
            // Sources are in pixels, places in points: at scale 2 the cell at pixel 64 goes to
            // point 32.
            cell.destination = CUIPixelRect{int32_t(std::lround(tx / scale)), int32_t(std::lround(ty / scale)), 0, 0};
            ui_.presentCell(view_, cell);
        }
    // One small cell stretched over a rectangle of points.
    CCellPresentation scaled;
    scaled.pixels = pixels_.data();
    scaled.width = width;
    scaled.height = height;
    scaled.stride = width * 4;
    scaled.source = CUIPixelRect{3, 5, 10, 7};
    scaled.destination = CUIPixelRect{20, 30, 45, 21};
    scaled.mode = CCellPresentation::Mode::Scaled;
    ui_.presentCell(view_, scaled);
}

} // namespace zel::x11check
