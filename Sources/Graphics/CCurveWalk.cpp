/*
 * Turns points spaced one per bitmap column into vertical runs that meet without gaps. A
 * constructor trims the points to the visible columns, then next yields one column per call, left
 * to right. Rows left over from one call are carried into the following one, so columns depend on
 * their order.
 */
#include "Graphics/CCurveWalk.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Coordinates beyond this reach lie far outside any bitmap; they are held
// here so that rows and their differences stay exact in 64 bits.
constexpr double kFar = 1099511627776.0; // 2^40

} // namespace

CCurveWalk::CCurveWalk(const CShapePoint* points, int32_t count, int32_t dx, int32_t dy, int64_t firstColumn,
                       int64_t endColumn)
    : CCurveWalk(points != nullptr && count > 0 ? points[0].x : 0.0, points, count, dx, dy, firstColumn, endColumn)
{
}

CCurveWalk::CCurveWalk(double x0, const CShapePoint* points, int32_t count, int32_t dx, int32_t dy, int64_t firstColumn,
                       int64_t endColumn)
    : points_(points), dy_(dy)
{
    // Leaving here keeps the index range at 0..0, so next returns false at once. The negated
    // comparison also turns away a NaN x0, which has no integer column.
    if (points == nullptr || count < 2 || !(std::fabs(x0) < kFar))
        return;
    column0_ = int64_t(std::floor(x0)) + dx;
    first_ = int32_t(std::clamp<int64_t>(firstColumn - column0_, 0, count));
    end_ = int32_t(std::clamp<int64_t>(endColumn - column0_, first_, count));
    i_ = first_;
}

bool CCurveWalk::rowOf(int32_t i, int64_t& row) const
{
    const double y = points_[i].y;
    if (!std::isfinite(y))
        return false;
    row = int64_t(std::trunc(std::clamp(y, -kFar, kFar) + 0.5)) + dy_;
    return true;
}

bool CCurveWalk::next(CColumn& column)
{
    if (i_ >= end_)
        return false;
    column.x = int32_t(column0_ + i_);
    column.valid = rowOf(i_, column.y);
    if (!column.valid) {
        hasCarry_ = false;
        ++i_;
        return true;
    }
    const int64_t y = column.y;
    int64_t nextY = y;
    const bool joined = i_ + 1 < end_ && rowOf(i_ + 1, nextY);
    const int64_t d = joined ? (nextY > y ? nextY - y : y - nextY) : 0;
    // From row 2 to row 5, d is 3 and own is 2: this column draws rows 2 and 3 and carries 4 and
    // 5, the last being the next point's own row.
    const int64_t own = d == 0 ? 1 : (d + 1) >> 1;
    const bool down = nextY >= y;
    column.top = down ? y : y - own + 1;
    column.bottom = down ? y + own - 1 : y;
    if (hasCarry_) {
        column.top = std::min(column.top, carryTop_);
        column.bottom = std::max(column.bottom, carryBottom_);
    }
    // The rest of the way to the next point, drawn by the next column.
    hasCarry_ = joined && d + 1 - own > 0;
    carryTop_ = down ? y + own : nextY;
    carryBottom_ = down ? nextY : y - own;
    ++i_;
    return true;
}

} // namespace zel
