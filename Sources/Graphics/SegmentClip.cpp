// The segment clipper of the shape drawers (CLinearBitmap::clipSegment).
#include "Graphics/CLinearBitmap.h"

#include <cmath>
#include <cstdint>

namespace zel {

namespace {

// Outcodes, tested from the highest bit down: left or right edge first,
// then top or bottom.
constexpr uint32_t kLeft = 8;
constexpr uint32_t kRight = 4;
constexpr uint32_t kTop = 2;
constexpr uint32_t kBottom = 1;
// Each end point moves at most twice in exact arithmetic; rounding can add
// a move or two. A segment that has not settled by then is dropped.
constexpr int kMostMoves = 12;

uint32_t outcode(const CLinearBitmap::CClipBox& box, double x, double y)
{
    uint32_t code = 0;
    if (x < box.xMin)
        code |= kLeft;
    else if (x > box.xMax)
        code |= kRight;
    if (y < box.yMin)
        code |= kTop;
    else if (y > box.yMax)
        code |= kBottom;
    return code;
}

} // namespace

bool CLinearBitmap::clipSegment(const CClipBox& box, double& x0, double& y0, double& x1, double& y1)
{
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return true;
    double ax = x0, ay = y0, bx = x1, by = y1;
    uint32_t codeA = outcode(box, ax, ay), codeB = outcode(box, bx, by);
    for (int move = 0; move <= kMostMoves; ++move) {
        if ((codeA | codeB) == 0) {
            x0 = ax;
            y0 = ay;
            x1 = bx;
            y1 = by;
            return false;
        }
        if ((codeA & codeB) != 0)
            return true;
        const bool moveA = codeA != 0;
        const uint32_t code = moveA ? codeA : codeB;
        double x, y;
        if ((code & (kLeft | kRight)) != 0) {
            x = (code & kLeft) != 0 ? box.xMin : box.xMax;
            y = ay + (by - ay) * (x - ax) / (bx - ax);
        } else {
            y = (code & kTop) != 0 ? box.yMin : box.yMax;
            x = ax + (bx - ax) * (y - ay) / (by - ay);
        }
        if (!std::isfinite(x) || !std::isfinite(y))
            return true;
        if (moveA) {
            ax = x;
            ay = y;
            codeA = outcode(box, ax, ay);
        } else {
            bx = x;
            by = y;
            codeB = outcode(box, bx, by);
        }
    }
    return true;
}

} // namespace zel
