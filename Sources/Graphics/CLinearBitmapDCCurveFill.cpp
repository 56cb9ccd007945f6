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
#include <climits>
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
        buildTables();
    }

    // The first pass, column by column: the edge and the fills that vary
    // along a row are drawn, the other fills are noted for the row pass.
    void column(const CCurveWalk::CColumn& curve, const CCurveWalk::CColumn* lower)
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

    // The second pass: the noted fills row by row, each row's runs of
    // columns with the row kernels. A pixel gets its column's edge before
    // its fill, as a column-by-column fill would draw them.
    void drawRows() const
    {
        const CPixelKernels& kernels = pixelKernels();
        const uint32_t* from = columnFrom();
        const uint32_t* to = columnTo();
        for (int32_t k = rowsFrom_; k < rowsTo_; ++k) {
            uint8_t* row = bitmap_.pixelAt(clip_.x, clip_.y + k);
            const auto inRow = [&](int32_t i) { return int32_t(from[i]) <= k && k < int32_t(to[i]); };
            for (int32_t i = 0; i < clip_.width;) {
                if (!inRow(i)) {
                    ++i;
                    continue;
                }
                int32_t end = i + 1;
                while (end < clip_.width && inRow(end))
                    ++end;
                drawRun(kernels, row + 4 * i, end - i, k);
                i = end;
            }
        }
    }

private:
    // The bitmap's scratch table: per clip row the colour (colour mode) or
    // the alpha (alpha mode) of the gradient's value; then per clip column
    // the rows (from the clip's top) that the row pass fills, from and to.
    void buildTables()
    {
        CArray<uint32_t>& table = bitmap_.scratch();
        table.resize(clip_.height + 2 * clip_.width);
        std::fill(table.begin() + clip_.height, table.end(), 0u);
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
    uint32_t* columnFrom() const { return bitmap_.scratch().begin() + clip_.height; }
    uint32_t* columnTo() const { return columnFrom() + clip_.width; }

    // Notes rows from..to-1 of column x for the row pass.
    void fillLater(int32_t x, int64_t from, int64_t to)
    {
        const int64_t k0 = std::clamp<int64_t>(from - clip_.y, 0, clip_.height);
        const int64_t k1 = std::clamp<int64_t>(to - clip_.y, k0, clip_.height);
        if (k1 == k0)
            return;
        columnFrom()[x - clip_.x] = uint32_t(k0);
        columnTo()[x - clip_.x] = uint32_t(k1);
        rowsFrom_ = std::min(rowsFrom_, int32_t(k0));
        rowsTo_ = std::max(rowsTo_, int32_t(k1));
    }

    // n pixels of clip row k: colour mode, the row's colour at the fill's
    // alpha (stored from 32640); alpha mode, the colour at the row's alpha.
    void drawRun(const CPixelKernels& kernels, uint8_t* pixels, int32_t n, int32_t k) const
    {
        if (!colorMode_)
            kernels.blendToward(pixels, n, color_.packed(), int32_t(rows()[k]));
        else if (alpha_ >= kAlphaStore)
            kernels.fill(pixels, n, rows()[k]);
        else
            kernels.blendToward(pixels, n, rows()[k], alpha_);
    }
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

    // Colour mode: down to the clip's bottom; alpha mode: to the peak row
    // (kept to the clip).
    void fillBelow(const CCurveWalk::CColumn& c)
    {
        if (colorMode_) {
            if (alpha_ > 0)
                fillLater(c.x, c.bottom + 1, clip_.bottom());
            return;
        }
        const int64_t peak = std::clamp<int64_t>(peakRowInBitmap(), clip_.y, clip_.bottom());
        if (c.y >= peak)
            fillLater(c.x, peak, c.top + 1);
        else
            fillLater(c.x, c.bottom + 1, peak);
    }

    // From below the upper run down through the other run; in alpha mode
    // the alpha runs from peak value x alpha at the curve to end value x
    // alpha at the lower curve, whichever of them lies above.
    void fillBetween(const CCurveWalk::CColumn& c, const CCurveWalk::CColumn& lower)
    {
        const bool curveAbove = c.top <= lower.top;
        const CColumnSpan s =
            curveAbove ? span(c.x, c.bottom + 1, lower.bottom + 1) : span(c.x, lower.bottom + 1, c.bottom + 1);
        if (colorMode_) {
            if (alpha_ > 0)
                fillLater(c.x, s.y1, s.y2);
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
    // The clip rows the row pass covers.
    int32_t rowsFrom_ = INT32_MAX;
    int32_t rowsTo_ = 0;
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
    CCurveFill fill(bitmap, record, dy, clip);
    CCurveWalk::CColumn c, l;
    while (curve.next(c) && c.x < clip.right()) {
        if (record.useLowerCurve && !lower.next(l))
            l.valid = false;
        if (c.x >= clip.x)
            fill.column(c, record.useLowerCurve ? &l : nullptr);
    }
    fill.drawRows();
}

} // namespace zel
