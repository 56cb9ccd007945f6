#pragma once
// Main thread only (editor geometry).
//
// A rectangle of the editor in window pixels: x, y, width, height.

#include "Core/CString.h"

namespace zel {

struct CViewRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    // Width or height below this counts as empty for clipping.
    static constexpr double kEmptyBelow = 0.00001;
    bool isEmpty() const { return width < kEmptyBelow || height < kEmptyBelow; }
    bool operator==(const CViewRect&) const = default;
};

// A point of the editor in window pixels (or, where said, screen points).
struct CViewPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const CViewPoint&) const = default;
};

// "(x y; width x height)", each number with two fraction digits, rounded
// half away from zero: (0.00 12.50; 542.00 x 208.00).
CString formatRect(const CViewRect& r);

} // namespace zel
