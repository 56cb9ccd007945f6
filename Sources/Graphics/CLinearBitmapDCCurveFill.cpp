// The curve fill of CLinearBitmapDC: the area under a curve, or between two
// curves, column by column with a vertical gradient.
#include "Graphics/CCurveWalk.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/CShapeRecord.h"
#include "Graphics/PixelChecks.h"
#include "Graphics/PixelKernels.h"
#include "Graphics/ShapeColor.h"
#include "Graphics/ShapeColumns.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

using CRecord = CLinearBitmapDC::CShapeRecord;
using shape_columns::CColumnSpan;

// Rows beyond this distance from the clip behave like rows at it.
constexpr double kFarRow = 1073741824.0; // 2^30
constexpr int32_t kFullRamp = kAlphaOpaque - 1;

// The gradient's value per clip row k: the peak value at row p, reaching
// the end value at the gradient's top and bottom and going on linearly
// beyond them.
class CGradientProfile {
public:
    CGradientProfile(const CRecord& r, int32_t dy, const CPixelRect& clip)
    {
        const double height = r.gradientHeight, position = r.peakPosition;
        peakRow_ = roundClamped(dy - clip.y + r.gradientTop + height * position, -int32_t(kFarRow), int32_t(kFarRow));
        peak_ = r.peakValue;
        up_ = position > 0.0 ? (r.peakValue - r.endValue) / (height * position) : 0.0;
        down_ = position < 1.0 ? (r.endValue - r.peakValue) / ((1.0 - position) * height) : 0.0;
        if (!std::isfinite(up_))
            up_ = 0.0;
        if (!std::isfinite(down_))
            down_ = 0.0;
    }

    int32_t peakRow() const { return peakRow_; }
    double at(int32_t k) const
    {
        return k < peakRow_ ? peak_ - double(peakRow_ - k) * up_ : peak_ + double(k - peakRow_) * down_;
    }

private:
    int32_t peakRow_ = 0;
    double peak_ = 0.0;
    double up_ = 0.0;
    double down_ = 0.0;
};

class CCurveFill {
public:
    CCurveFill(CLinearBitmap& bitmap, const CRecord& record, int32_t dy, const CPixelRect& clip)
        : bitmap_(bitmap), record_(record), clip_(clip), color_(record.color, record.shadeIndex),
          alpha_(roundClamped(record.opacity * kAlphaOpaque, 0, kFullRamp)), profile_(record, dy, clip),
          colorMode_(record.gradientMode == CRecord::GradientMode::Color)
    {
        buildRowTable();
    }

    void column(const CCurveWalk::CColumn& curve, const CCurveWalk::CColumn* lower) const
    {
        if (!curve.valid)
            return;
        if (record_.hasEdge)
            edge(curve);
        if (lower == nullptr)
            fillBelow(curve);
        else if (lower->valid)
            fillBetween(curve, *lower);
    }

private:
    // Per clip row: the colour (colour mode) or the alpha (alpha mode) of
    // the gradient's value, in the bitmap's scratch table.
    void buildRowTable()
    {
        CArray<uint32_t>& table = bitmap_.scratch();
        table.resize(clip_.height);
        for (int32_t k = 0; k < clip_.height; ++k) {
            const double v = profile_.at(k);
            if (colorMode_) {
                uint32_t c = 0xff000000u;
                for (int i = 0; i < 3; ++i)
                    c |= uint32_t(roundClamped(v * color_.bytes[i], 0, 255)) << (8 * i);
                table[k] = c;
            } else {
                table[k] = uint32_t(roundClamped(v * record_.opacity * kAlphaOpaque, 0, kFullRamp));
            }
        }
    }

    const uint32_t* rows() const { return bitmap_.scratch().begin(); }
    CColumnSpan span(int32_t x, int64_t from, int64_t to) const
    {
        return CColumnSpan{x, from, to, clip_.y, clip_.bottom()};
    }
    int64_t peakRowInBitmap() const { return int64_t(clip_.y) + profile_.peakRow(); }

    // The curve's own run, one row longer toward the side away from the
    // peak row, fading from 0 there to nearly full toward the peak row.
    void edge(const CCurveWalk::CColumn& c) const
    {
        const bool above = c.y < peakRowInBitmap();
        const int64_t length = c.bottom - c.top + 2;
        const int64_t top = above ? c.top - 1 : c.top;
        const int32_t step = int32_t((colorMode_ ? alpha_ : kFullRamp) / length);
        const int32_t a0 = above ? 0 : int32_t((length - 1) * step);
        const int32_t da = above ? step : -step;
        if (colorMode_)
            shape_columns::colorTableRamp(bitmap_, span(c.x, top, top + length), rows(), a0, da);
        else
            shape_columns::alphaTableRamp(bitmap_, span(c.x, top, top + length), rows(), a0, da, color_.packed());
    }

    void fillBelow(const CCurveWalk::CColumn& c) const
    {
        if (colorMode_) {
            if (alpha_ > 0)
                shape_columns::colorTable(bitmap_, span(c.x, c.bottom + 1, clip_.bottom()), rows(), alpha_);
            return;
        }
        // Between the curve and the peak row, kept to the clip.
        const int64_t peak = std::clamp<int64_t>(peakRowInBitmap(), clip_.y, clip_.bottom());
        const CColumnSpan s = c.y >= peak ? span(c.x, peak, c.top + 1) : span(c.x, c.bottom + 1, peak);
        shape_columns::alphaTable(bitmap_, s, rows(), color_.packed());
    }

    // From below the upper run down through the other run; in alpha mode
    // the alpha runs from peak value x alpha at the curve to end value x
    // alpha at the lower curve, whichever of them lies above.
    void fillBetween(const CCurveWalk::CColumn& c, const CCurveWalk::CColumn& lower) const
    {
        const bool curveAbove = c.top <= lower.top;
        const CColumnSpan s =
            curveAbove ? span(c.x, c.bottom + 1, lower.bottom + 1) : span(c.x, lower.bottom + 1, c.bottom + 1);
        if (colorMode_) {
            if (alpha_ > 0)
                shape_columns::colorTable(bitmap_, s, rows(), alpha_);
            return;
        }
        const int32_t atCurve = roundClamped(record_.peakValue * alpha_, 0, kFullRamp);
        const int32_t atLower = roundClamped(record_.endValue * alpha_, 0, kFullRamp);
        shape_columns::alphaRamp(bitmap_, s, curveAbove ? atCurve : atLower, curveAbove ? atLower : atCurve,
                                 color_.packed());
    }

    CLinearBitmap& bitmap_;
    const CRecord& record_;
    const CPixelRect& clip_;
    const CShapeColor color_;
    const int32_t alpha_;
    const CGradientProfile profile_;
    const bool colorMode_;
};

} // namespace

void CLinearBitmapDC::fillCurve(CLinearBitmap& bitmap, const CShapeRecord& record, int32_t dx, int32_t dy,
                                const CPixelRect& clip)
{
    if (clip.isEmpty() || bitmap.isEmpty() || (record.useLowerCurve && record.lowerPoints == nullptr))
        return;
    const int64_t firstColumn = int64_t(clip.x) - 1, endColumn = int64_t(clip.right()) + 1;
    CCurveWalk curve(record.points, record.count, dx, dy, firstColumn, endColumn);
    if (!curve.drawable())
        return;
    checkPixelRect("fillCurve", clip, bitmap.width(), bitmap.height());
    CCurveWalk lower(record.points[0].x, record.useLowerCurve ? record.lowerPoints : nullptr, record.count, dx, dy,
                     firstColumn, endColumn);
    const CCurveFill fill(bitmap, record, dy, clip);
    CCurveWalk::CColumn c, l;
    while (curve.next(c) && c.x < clip.right()) {
        if (record.useLowerCurve && !lower.next(l))
            l.valid = false;
        if (c.x >= clip.x)
            fill.column(c, record.useLowerCurve ? &l : nullptr);
    }
}

} // namespace zel
