#pragma once
// A rectangle of whole pixels of a bitmap or of the window: x, y of the
// top-left corner, width and height (empty when either is below 1).

#include <algorithm>
#include <cstdint>

namespace zel {

struct CPixelRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    int32_t right() const { return x + width; }
    int32_t bottom() const { return y + height; }
    bool isEmpty() const { return width < 1 || height < 1; }
    bool contains(const CPixelRect& r) const
    {
        return r.x >= x && r.y >= y && r.right() <= right() && r.bottom() <= bottom();
    }
    // The common part; empty (width or height 0) when they do not meet.
    CPixelRect intersect(const CPixelRect& r) const
    {
        const int32_t left = std::max(x, r.x), top = std::max(y, r.y);
        const int32_t w = std::min(right(), r.right()) - left, h = std::min(bottom(), r.bottom()) - top;
        return w > 0 && h > 0 ? CPixelRect{left, top, w, h} : CPixelRect{left, top, 0, 0};
    }
    friend bool operator==(const CPixelRect&, const CPixelRect&) = default;
};

} // namespace zel
