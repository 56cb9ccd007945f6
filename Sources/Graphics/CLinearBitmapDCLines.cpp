// The one-pixel drawers of CLinearBitmapDC: aliased polylines and curves.
#include "Graphics/CCurveWalk.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/CShapeRecord.h"
#include "Graphics/ClippedSegments.h"
#include "Graphics/PixelChecks.h"
#include "Graphics/PixelKernels.h"
#include "Graphics/PixelScalar.h"
#include "Graphics/ShapeColor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zel {

namespace {

// Keeps the polyline's last pixels inside the clip's right and bottom
// edges. The left and top edges need no inset (floor(clip x) is the clip's
// first column), and one would drop a line lying along them.
constexpr double kEdge = 0.00001;

// A pixel of the aliased polyline: stored from alpha 32640, else the
// truncated three-byte blend (k = 15).
class CLinePen {
public:
    CLinePen(CLinearBitmap& bitmap, const CShapeColor& color, int32_t alpha)
        : bitmap_(bitmap), color_(color), alpha_(alpha)
    {
    }

    void plot(int32_t x, int32_t y) const
    {
        uint8_t* p = bitmap_.pixelAt(x, y);
        if (alpha_ >= kAlphaStore)
            std::memcpy(p, color_.bytes, 4);
        else
            pixel_scalar::blendTruncated(p, color_.bytes, alpha_, 15);
    }
    // The closing pixel: bytes 0 to 2 only when stored.
    void close(int32_t x, int32_t y) const
    {
        uint8_t* p = bitmap_.pixelAt(x, y);
        if (alpha_ >= kAlphaStore)
            std::memcpy(p, color_.bytes, 3);
        else
            pixel_scalar::blendTruncated(p, color_.bytes, alpha_, 15);
    }

    // Bresenham from (x0, y0) toward (x1, y1): the start pixel, then one
    // pixel per step along the longer axis. The end pixel is left to the
    // next segment, unless it lies on the bitmap's first or last row (steep
    // segments) or column (flat ones), where the steps run up to it.
    void segment(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const
    {
        plot(x0, y0);
        const int32_t adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
        const int32_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
        if (adx <= ady) {
            const bool toEdge = y1 == 0 || y1 == bitmap_.height() - 1;
            walk(y0, x0, sy, sx, ady, adx, toEdge, [this](int32_t along, int32_t across) { plot(across, along); });
        } else {
            const bool toEdge = x1 == 0 || x1 == bitmap_.width() - 1;
            walk(x0, y0, sx, sy, adx, ady, toEdge, [this](int32_t along, int32_t across) { plot(along, across); });
        }
    }

private:
    // Steps along the major axis (long steps), moving across when the
    // error is not negative.
    template<typename Plot>
    static void walk(int32_t along, int32_t across, int32_t stepAlong, int32_t stepAcross, int32_t major, int32_t minor,
                     bool toEdge, Plot plotAt)
    {
        int32_t error = 2 * minor - major;
        const int32_t steps = toEdge ? major : major - 1;
        for (int32_t i = 0; i < steps; ++i) {
            along += stepAlong;
            const bool moves = error >= 0;
            if (moves)
                across += stepAcross;
            plotAt(along, across);
            if (moves)
                error -= 2 * major;
            error += 2 * minor;
        }
    }

    CLinearBitmap& bitmap_;
    const CShapeColor& color_;
    int32_t alpha_;
};

} // namespace

void CLinearBitmapDC::drawPolyline(CLinearBitmap& bitmap, const CShapeRecord& record, int32_t dx, int32_t dy,
                                   const CPixelRect& clip)
{
    if (record.points == nullptr || record.count < 2 || clip.isEmpty() || bitmap.isEmpty())
        return;
    checkPixelRect("drawPolyline", clip, bitmap.width(), bitmap.height());
    const CShapeColor color(record.color, record.shadeIndex);
    const int32_t alpha = roundClamped(record.opacity * kAlphaOpaque, 0, kAlphaOpaque);
    if (alpha == 0)
        return;
    const CLinePen pen(bitmap, color, alpha);
    const CClipBox box{double(clip.x), double(clip.y), clip.right() - kEdge, clip.bottom() - kEdge};
    const auto pointAt = [&record](int32_t i) { return record.points[i]; };
    const CPathEnd end =
        forEachClippedSegment(pointAt, record.count, dx, dy, box, [&pen](double x0, double y0, double x1, double y1) {
            pen.segment(int32_t(std::floor(x0)), int32_t(std::floor(y0)), int32_t(std::floor(x1)),
                        int32_t(std::floor(y1)));
        });
    if (end.kept)
        pen.close(int32_t(std::floor(end.x)), int32_t(std::floor(end.y)));
}

void CLinearBitmapDC::drawCurve(CLinearBitmap& bitmap, const CShapeRecord& record, int32_t dx, int32_t dy,
                                const CPixelRect& clip)
{
    if (clip.isEmpty() || bitmap.isEmpty())
        return;
    // One column of margin on each side joins the curve to its neighbours.
    CCurveWalk walk(record.points, record.count, dx, dy, int64_t(clip.x) - 1, int64_t(clip.right()) + 1);
    if (!walk.drawable())
        return;
    checkPixelRect("drawCurve", clip, bitmap.width(), bitmap.height());
    const CShapeColor color(record.color, record.shadeIndex);
    const int32_t alpha = roundClamped(record.opacity * kAlphaOpaque, 0, kAlphaOpaque);
    if (alpha == 0)
        return;
    CCurveWalk::CColumn column;
    while (walk.next(column) && column.x < clip.right()) {
        if (column.x < clip.x || !column.valid)
            continue;
        const int64_t top = std::max<int64_t>(column.top, clip.y);
        const int64_t bottom = std::min<int64_t>(column.bottom, clip.bottom() - 1);
        if (top <= bottom)
            drawVLine(bitmap, column.x, int32_t(top), int32_t(bottom), color.bytes[0], color.bytes[1], color.bytes[2],
                      alpha);
    }
}

} // namespace zel
