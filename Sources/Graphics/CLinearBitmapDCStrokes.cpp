// The brush drawers of CLinearBitmapDC: strokes through the stroke buffer and
// stamps straight into the bitmap.
#include "Graphics/CBrush.h"
#include "Graphics/CCurveWalk.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/CShapeRecord.h"
#include "Graphics/CStrokeBuffer.h"
#include "Graphics/ClippedSegments.h"
#include "Graphics/PixelChecks.h"
#include "Graphics/PixelKernels.h"
#include "Graphics/PixelScalar.h"
#include "Graphics/ShapeColor.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Direct stamps reach this far beyond the clip (a mask is at most 16 wide).
constexpr double kStampReach = 15.99999;
// Direct stamps per diameter along a segment.
constexpr double kDirectStampsPerDiameter = 3.0;

// The conditions the three brush drawers share. Once it returns true they may dereference the
// brush and the points; a record with a single point draws nothing.
bool canStroke(const CLinearBitmap& bitmap, const CLinearBitmapDC::CShapeRecord& record, const CPixelRect& clip)
{
    return record.brush != nullptr && record.points != nullptr && record.count >= 2 && !clip.isEmpty() &&
        !bitmap.isEmpty();
}

// One brush stamp blended into the bitmap inside the clip: truncated
// three-byte blends, weight coverage (k = 8) from alpha 32640, else
// coverage x alpha (k = 23).
class CDirectStamp {
public:
    // Keeps references to its arguments and the bare mask pointer, so all of them must outlive the
    // stamp. The clip must lie inside the bitmap, because at() limits pixels by the clip alone.
    CDirectStamp(CLinearBitmap& bitmap, const CPixelRect& clip, const CBrush& brush, const uint8_t* masks,
                 const CShapeColor& color, int32_t alpha)
        : bitmap_(bitmap), clip_(clip), brush_(brush), masks_(masks), color_(color), alpha_(alpha)
    {
    }

    // The mask's top-left corner at (x, y) - center; positions lie within
    // the clip's reach, so the corner's pixel fits 32 bits.
    void at(double x, double y) const
    {
        const double cx = x - brush_.center, cy = y - brush_.center;
        const double fx = std::floor(cx), fy = std::floor(cy);
        const int32_t m = int32_t(brush_.tileSize), s = int32_t(brush_.subShift);
        const uint32_t last = (1u << s) - 1;
        // The corner's fraction picks one of 2^s x 2^s shifted masks. For a tiny negative cx the
        // difference cx - fx can round up to 1.0, which would give index 2^s; the minimum holds it
        // at the last mask.
        const uint32_t vx = std::min(uint32_t((cx - fx) * double(1u << s)), last);
        const uint32_t vy = std::min(uint32_t((cy - fy) * double(1u << s)), last);
        // Masks of equal vy lie side by side, so the rows of one mask are m x 2^s bytes apart.
        // With m 16, s 2, vx 3 and vy 1 the mask starts at (64 + 3) x 16 = 1072: 16 rows of 64
        // bytes, plus 48.
        const uint8_t* mask = masks_ + ((size_t(vy) * size_t(m) << s) + vx) * size_t(m);
        const size_t rowStep = size_t(m) << s;
        const int32_t left = int32_t(fx), top = int32_t(fy);
        const int32_t k0 = std::max(0, clip_.x - left), k1 = std::min(m, clip_.right() - left);
        const int32_t r0 = std::max(0, clip_.y - top), r1 = std::min(m, clip_.bottom() - top);
        // Without this, pixelAt below could be asked for a column outside the clip. An empty row
        // range needs no test, as the loop then does not run.
        if (k0 >= k1)
            return;
        for (int32_t r = r0; r < r1; ++r) {
            const uint8_t* coverage = mask + size_t(r) * rowStep;
            uint8_t* pixel = bitmap_.pixelAt(left + k0, top + r);
            for (int32_t k = k0; k < k1; ++k, pixel += 4) {
                if (coverage[k] == 0)
                    continue;
                // The shift 23 is the 8 of coverage plus the 15 of alpha; the product stays below
                // 2^23, so 32 bits hold it.
                if (alpha_ >= kAlphaStore)
                    pixel_scalar::blendTruncated(pixel, color_.bytes, coverage[k], 8);
                else
                    pixel_scalar::blendTruncated(pixel, color_.bytes, int32_t(coverage[k]) * alpha_, 23);
            }
        }
    }

private:
    CLinearBitmap& bitmap_;
    const CPixelRect& clip_;
    const CBrush& brush_;
    const uint8_t* masks_;
    const CShapeColor& color_;
    int32_t alpha_;
};

} // namespace

void CLinearBitmapDC::drawNothing(CLinearBitmap&, const CShapeRecord&, int32_t, int32_t, const CPixelRect&)
{
}

void CLinearBitmapDC::strokePolyline(CLinearBitmap& bitmap, const CShapeRecord& record, int32_t dx, int32_t dy,
                                     const CPixelRect& clip)
{
    if (!canStroke(bitmap, record, clip))
        return;
    CStrokeBuffer& buffer = bitmap.strokeBuffer();
    if (!buffer.fit(bitmap.width(), bitmap.height()))
        return;
    // Colour and opacity enter only in fill, after the whole polyline is in the buffer.
    buffer.stroke(record.points, record.count, *record.brush, dx, dy);
    buffer.fill(bitmap, clip, record.color, record.shadeIndex, record.opacity);
}

void CLinearBitmapDC::strokeCurve(CLinearBitmap& bitmap, const CShapeRecord& record, int32_t dx, int32_t dy,
                                  const CPixelRect& clip)
{
    if (!canStroke(bitmap, record, clip))
        return;
    // Points farther than a mask's width from the clip cannot reach it.
    const int32_t m = int32_t(record.brush->tileSize);
    // The bounds are widened in 64 bits: clip edges 100 and 200 with a mask 16 wide become 84 and
    // 216.
    const CCurveWalk kept(record.points, record.count, dx, dy, int64_t(clip.x) - m, int64_t(clip.right()) + m);
    if (!kept.drawable())
        return;
    CStrokeBuffer& buffer = bitmap.strokeBuffer();
    if (!buffer.fit(bitmap.width(), bitmap.height()))
        return;
    const int32_t first = kept.firstIndex();
    // Only the kept points are passed on. Their first column is moved back by dx because
    // strokeColumns is given dx as well.
    buffer.strokeColumns(double(kept.columnOf(first) - dx), record.points + first, kept.endIndex() - first,
                         *record.brush, dx, dy);
    buffer.fill(bitmap, clip, record.color, record.shadeIndex, record.opacity);
}

void CLinearBitmapDC::stampPolyline(CLinearBitmap& bitmap, const CShapeRecord& record, int32_t dx, int32_t dy,
                                    const CPixelRect& clip)
{
    if (!canStroke(bitmap, record, clip))
        return;
    const CBrush& brush = *record.brush;
    const uint8_t* masks = brush.strokeMasks();
    if (masks == nullptr)
        return;
    checkPixelRect("stampPolyline", clip, bitmap.width(), bitmap.height());
    const CShapeColor color(record.color, record.shadeIndex);
    const int32_t alpha = roundClamped(record.opacity * kAlphaOpaque * color.opacity, 0, kAlphaOpaque);
    if (alpha == 0)
        return;
    // Stamps blend straight into the bitmap, so where they overlap each one works on the result of
    // those before it.
    const CDirectStamp stamp(bitmap, clip, brush, masks, color, alpha);
    const CClipBox box{clip.x - kStampReach, clip.y - kStampReach, clip.right() + kStampReach,
                       clip.bottom() + kStampReach};
    const auto pointAt = [&record](int32_t i) { return record.points[i]; };
    const CPathEnd end =
        forEachClippedSegment(pointAt, record.count, dx, dy, box, [&](double x0, double y0, double x1, double y1) {
            const double sx = x1 - x0, sy = y1 - y0;
            const int64_t steps = CStrokeBuffer::stampCount(std::sqrt(sx * sx + sy * sy), brush.diameter,
                                                            kDirectStampsPerDiameter, brush.subShift);
            // Stamps run from the segment's start up to, but not including, its end: 3 steps from
            // x 10 to 16 give 10, 12 and 14. A segment that continues from there stamps 16 itself,
            // so joints are not stamped twice.
            for (int64_t j = 0; j < steps; ++j)
                stamp.at(x0 + sx * double(j) / double(steps), y0 + sy * double(j) / double(steps));
        });
    // No segment follows the last point to stamp it, so it gets its own stamp if clipping kept it.
    if (end.kept)
        stamp.at(end.x, end.y);
}

} // namespace zel
