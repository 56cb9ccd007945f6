#pragma once
// Threads: a value used by one drawing thread.
//
// The columns of a one-pixel curve (CLinearBitmapDC::drawCurve, fillCurve):
// point i stands for bitmap column floor(points[0].x) + i + dx and row
// y(i) = trunc(points[i].y + 0.5) + dy. Each column draws a vertical run
// that joins its point to its neighbours: with d = |y(i+1) - y(i)| (0 for
// the last point) the column's own part is (d + 1) / 2 rows (at least 1)
// from y(i) toward y(i+1), and the other rows toward y(i+1) are carried into
// the next column, whose run covers both its own part and the carried rows.
// A point whose y is not finite draws nothing and breaks the curve there.

#include "Graphics/CShapePoint.h"

#include <cstdint>

namespace zel {

class CCurveWalk {
public:
    struct CColumn {
        int32_t x = 0;
        // False for a point without a finite y: nothing is drawn.
        bool valid = false;
        // The point's row, and the run's rows top..bottom (inclusive).
        int64_t y = 0;
        int64_t top = 0;
        int64_t bottom = 0;
    };

    // Keeps the points whose bitmap column lies in [firstColumn, endColumn).
    CCurveWalk(const CShapePoint* points, int32_t count, int32_t dx, int32_t dy, int64_t firstColumn,
               int64_t endColumn);
    // The same with point 0 in the column of x0 (a second curve walked in
    // step with a first one).
    CCurveWalk(double x0, const CShapePoint* points, int32_t count, int32_t dx, int32_t dy, int64_t firstColumn,
               int64_t endColumn);

    // At least two points are kept.
    bool drawable() const { return end_ - first_ >= 2; }
    // The kept points are first..end-1.
    int32_t firstIndex() const { return first_; }
    int32_t endIndex() const { return end_; }
    // The bitmap column of point i.
    int64_t columnOf(int32_t i) const { return column0_ + i; }
    // The next column, left to right; false after the last kept point.
    bool next(CColumn& column);

private:
    bool rowOf(int32_t i, int64_t& row) const;

    const CShapePoint* points_;
    int64_t column0_ = 0;
    int32_t dy_;
    int32_t first_ = 0;
    int32_t end_ = 0;
    int32_t i_ = 0;
    // Rows carried from the previous column.
    bool hasCarry_ = false;
    int64_t carryTop_ = 0;
    int64_t carryBottom_ = 0;
};

} // namespace zel
