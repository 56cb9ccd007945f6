/*
 * Turns layout rectangles into whole window pixels and cuts them to a parent's rectangle, snapping
 * edges rather than sizes so that neighbours sharing an edge value still meet.
 */
#include "UI/Views/CViewSlot.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel {

namespace {

constexpr double kSubPixels = 128.0;

// One edge: to 1/128, then to whole pixels. Not a number gives 0; values
// beyond the 32-bit range stop at its ends.
int32_t snapEdge(double v)
{
    // 10.498 becomes 1344/128 = 10.5 here and then 11; rounding it directly would give 10.
    const double fine = std::round(v * kSubPixels) * (1.0 / kSubPixels);
    const double whole = std::round(fine);
    if (std::isnan(whole))
        return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    return int32_t(std::clamp(whole, lo, hi));
}

} // namespace

CPixelRect CViewSlot::snap(const CViewRect& r)
{
    const int32_t x0 = snapEdge(r.x), y0 = snapEdge(r.y);
    // With x = 10.4 and width = 10.4 the edges snap to 10 and 21, so the width is 11.
    const int32_t x1 = snapEdge(r.x + r.width), y1 = snapEdge(r.y + r.height);
    return CPixelRect{x0, y0, int32_t(int64_t(x1) - x0), int32_t(int64_t(y1) - y0)};
}

CPixelRect CViewSlot::clip(const CPixelRect& r, const CPixelRect& bounds)
{
    const int64_t left = std::max(r.x, bounds.x), top = std::max(r.y, bounds.y);
    const int64_t right = std::min(int64_t(r.x) + r.width, int64_t(bounds.x) + bounds.width);
    const int64_t bottom = std::min(int64_t(r.y) + r.height, int64_t(bounds.y) + bounds.height);
    if (right > left && bottom > top)
        return CPixelRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
    return CPixelRect{r.x, r.y, 0, 0};
}

void CViewSlot::clipToParent()
{
    // Reads the parent's clipped rect, so the parent must be clipped first.
    rect = parent != nullptr ? clip(baseRect, parent->rect) : baseRect;
}

} // namespace zel
