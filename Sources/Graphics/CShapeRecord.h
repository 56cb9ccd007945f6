#pragma once
// Threads: filled and drawn by one drawing thread; what it points to (the
// points, colour and brush) is only read while it draws.
//
// One shape to draw: its points, colour, opacity, brush and gradient, and
// the drawer that draws it (CLinearBitmapDC's shape operations). Every
// drawer is called as (bitmap, record, dx, dy, clip): the points are moved
// by (dx, dy) and nothing is drawn outside clip, which must lie inside the
// bitmap.
//
// Curves (drawCurve, strokeCurve, fillCurve) have one point per pixel
// column: point i stands for column floor(points[0].x) + i, and only the y
// of the later points is read.

#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/CShapePoint.h"

#include <cstdint>

namespace zel {

class CBrush;
class CColor;

class CLinearBitmapDC::CShapeRecord {
public:
    using Drawer = void (*)(CLinearBitmap& bitmap, const CShapeRecord& record, int32_t dx, int32_t dy,
                            const CPixelRect& clip);
    // What the curve fill's gradient varies: the colour of each row, or the
    // alpha with which the row blends toward the record's colour.
    enum class GradientMode : uint8_t { Color, Alpha };

    // How a user wants a record drawn; drawerFor picks the drawer.
    struct CStyle {
        enum class Edges : uint8_t { Smooth, Aliased };
        enum class Layout : uint8_t { Polyline, PerColumn };
        enum class Body : uint8_t { Line, Filled };
        Edges edges = Edges::Smooth;
        Layout layout = Layout::Polyline;
        Body body = Body::Line;
    };

    // The drawer for the style: nothing for fewer than 2 points; aliased
    // polylines drawPolyline, aliased curves drawCurve, or fillCurve when
    // filled; smooth shapes need a brush: strokePolyline or strokeCurve.
    static Drawer drawerFor(const CShapeRecord& record, const CStyle& style);

    void draw(CLinearBitmap& bitmap, int32_t dx, int32_t dy, const CPixelRect& clip) const
    {
        drawer(bitmap, *this, dx, dy, clip);
    }

    Drawer drawer = &CLinearBitmapDC::drawNothing;
    const CShapePoint* points = nullptr;
    // A second curve of count points (the curve fill with useLowerCurve).
    const CShapePoint* lowerPoints = nullptr;
    int32_t count = 0;
    // Null draws in white.
    const CColor* color = nullptr;
    double opacity = 1.0;
    // The curve fill's gradient: its height and top row (before dy), the
    // value at its top and bottom, and the peak value at the row
    // gradientTop + gradientHeight x peakPosition.
    double gradientHeight = 0.0;
    double gradientTop = 0.0;
    double endValue = 0.0;
    double peakValue = 1.0;
    double peakPosition = 0.0;
    GradientMode gradientMode = GradientMode::Color;
    // The pen of the smooth drawers; they draw nothing without one.
    const CBrush* brush = nullptr;
    uint32_t shadeIndex = 255;
    // The curve fill draws the curve's own run first, fading in toward the
    // fill.
    bool hasEdge = false;
    // The curve fill fills between the curve and lowerPoints.
    bool useLowerCurve = false;
};

} // namespace zel
