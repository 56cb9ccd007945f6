#pragma once
// The walk over a path's segments that every brush and line drawer shares:
// each segment translated, clipped to a box, and handed on when something
// of it is kept; the end of the last segment is reported when that segment
// was kept, since the drawers finish a path by drawing its end once more.

#include "Graphics/CLinearBitmap.h"
#include "Graphics/CShapePoint.h"

#include <cstdint>

namespace zel {

struct CPathEnd {
    bool kept = false;
    double x = 0.0;
    double y = 0.0;
};

// pointAt(i) gives point i; segment(x0, y0, x1, y1) gets each kept segment.
template<typename PointAt, typename Segment>
CPathEnd forEachClippedSegment(PointAt pointAt, int32_t count, double dx, double dy, const CLinearBitmap::CClipBox& box,
                               Segment segment)
{
    CPathEnd end;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const CShapePoint a = pointAt(i), b = pointAt(i + 1);
        double x0 = a.x + dx, y0 = a.y + dy, x1 = b.x + dx, y1 = b.y + dy;
        end.kept = !CLinearBitmap::clipSegment(box, x0, y0, x1, y1);
        if (!end.kept)
            continue;
        segment(x0, y0, x1, y1);
        end.x = x1;
        end.y = y1;
    }
    return end;
}

} // namespace zel
