#pragma once
// A point of a shape (polyline or curve), in pixels of the target bitmap:
// x grows to the right, y downward; integer coordinates are pixel corners.

namespace zel {

struct CShapePoint {
    double x = 0.0;
    double y = 0.0;
};

} // namespace zel
