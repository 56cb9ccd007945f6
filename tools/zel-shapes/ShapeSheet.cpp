/*
 * Paints a fixed picture of nine panels in a three by three grid to exercise the shape drawers.
 * The entry function sizes the bitmap, then a short-lived sheet object fills the ground and visits
 * the panels in array order. Before a panel runs, the loop stores its top left corner, and the
 * helpers use that corner both to shift shapes and to place clips. Shape points are therefore
 * relative to the panel, while clip rectangles are in sheet pixels. Records borrow their points,
 * colours and brushes by pointer, so these must live until the drawing call returns.
 */
#include "ShapeSheet.h"

#include "Graphics/CBrushCache.h"
#include "Graphics/CColor.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/CShapeRecord.h"

#include <cmath>
#include <functional>
#include <vector>

namespace zel::tools {

namespace {

using CRecord = CLinearBitmapDC::CShapeRecord;
using CPoints = std::vector<CShapePoint>;

// Three panels across and three down must match the sheet size in the header: 3 x 160 = 480 and 3
// x 120 = 360.
constexpr int32_t kPanelWidth = 160;
constexpr int32_t kPanelHeight = 120;
// The panel's clip lies this far inside its edges.
constexpr int32_t kInset = 6;

// Keeps a reference to the bitmap, which must outlive this object and already have its final size,
// since nothing here resizes it.
class CSheet {
public:
    explicit CSheet(CLinearBitmap& bitmap) : bitmap_(bitmap)
    {
        ground_.buildFromRGB(28, 32, 40, 0.5, 1.0, 0.0);
        panel_.buildFromRGB(44, 50, 62, 0.5, 1.0, 0.0);
        white_.buildFromRGB(255, 255, 255, 0.5, 1.0, 0.0);
        orange_.buildFromRGB(240, 150, 40, 0.5, 1.0, 0.0);
        cyan_.buildFromRGB(60, 200, 240, 0.5, 0.7, 0.0);
        green_.buildFromRGB(110, 220, 90, 0.5, 1.0, 0.0);
        magenta_.buildFromRGB(220, 70, 200, 0.6, 0.8, 0.0);
    }

    void draw()
    {
        CLinearBitmapDC::fillRect(bitmap_, bitmap_.bounds(), ground_, 255, 1.0);
        // The position in this array decides the grid cell, so reordering moves the pictures. The
        // curves panel relies on its place at index 5, in the right-hand column.
        const std::function<void(CSheet&)> panels[] = {
            &CSheet::strokes, &CSheet::clippedStrokes, &CSheet::strokedCurves, &CSheet::stamps,       &CSheet::lines,
            &CSheet::curves,  &CSheet::colourFills,    &CSheet::alphaFills,    &CSheet::fillsBetween,
        };
        int32_t index = 0;
        for (const auto& panel : panels) {
            // Index 5, for example, gives column 2 and row 1, so the corner is (320, 120).
            x_ = (index % 3) * kPanelWidth;
            y_ = (index / 3) * kPanelHeight;
            // Leaving two pixels free on each side lets the ground show as a four-pixel gap
            // between neighbouring panels.
            CLinearBitmapDC::fillRect(bitmap_, CPixelRect{x_ + 2, y_ + 2, kPanelWidth - 4, kPanelHeight - 4}, panel_,
                                      255, 1.0);
            panel(*this);
            ++index;
        }
    }

private:
    // All four arguments are distances inward from the panel's edges, not coordinates. A left of
    // 80 and a right of 6 give a width of 160 - 80 - 6 = 74.
    CPixelRect clip(int32_t left = kInset, int32_t top = kInset, int32_t right = kInset, int32_t bottom = kInset) const
    {
        return CPixelRect{x_ + left, y_ + top, kPanelWidth - left - right, kPanelHeight - top - bottom};
    }

    // Draws the points in the panel with the drawer.
    void draw(CRecord::Drawer drawer, const CPoints& points, const CColor& color, double opacity,
              const CPixelRect& area, const CBrush* brush = nullptr)
    {
        // The record is used up before this method returns, so callers may pass temporary point
        // lists. The brush stays null for the one-pixel drawers.
        CRecord r;
        r.drawer = drawer;
        r.points = points.data();
        r.count = int32_t(points.size());
        r.color = &color;
        r.opacity = opacity;
        r.brush = brush;
        r.draw(bitmap_, x_, y_, area);
    }

    static CPoints zigzag(double left, double y, double width, double depth, int32_t teeth)
    {
        CPoints points;
        // There is one point more than `teeth`, alternating between y and y + depth. A width of
        // 136 with 8 teeth puts the points 17 apart.
        for (int32_t i = 0; i <= teeth; ++i)
            points.push_back({left + width * i / teeth, y + (i % 2 == 0 ? 0.0 : depth)});
        return points;
    }

    // One point per column from column `first` on: y = mid + amp x sin(phase + i x step).
    static CPoints wave(double first, int32_t count, double mid, double amp, double step, double phase = 0.0)
    {
        CPoints points;
        // Just the first point carries an x; the others hold 0. The result suits the
        // column-by-column curve drawers and fills, not the polyline drawers, which need an x in
        // every point.
        for (int32_t i = 0; i < count; ++i)
            points.push_back({i == 0 ? first : 0.0, mid + amp * std::sin(phase + i * step)});
        return points;
    }

    // Strokes of every brush size, one translucent.
    void strokes()
    {
        // Both arrays need as many entries as the loop has steps.
        const double diameters[] = {1.5, 3.0, 5.5, 8.0, 12.0, 15.0};
        const CColor* colors[] = {&white_, &orange_, &green_, &cyan_, &magenta_, &orange_};
        double y = 12.0;
        for (int32_t i = 0; i < 6; ++i) {
            draw(&CLinearBitmapDC::strokePolyline, zigzag(12.3, y, 136.0, 6.5, 8), *colors[i], i == 3 ? 0.6 : 1.0,
                 clip(), &brushes_.getBrush(diameters[i]));
            // The spacing grows with the brush so the rows stay apart: y runs 12, 21.5, 32.5, 46,
            // 62, 82. The last stroke reaches about row 96, above the clip's bottom at 114.
            y += 8.0 + diameters[i];
        }
    }

    // A star reaching past its clip, and wide translucent strokes whose
    // crossing is no darker than the rest.
    void clippedStrokes()
    {
        CPoints star;
        for (int32_t i = 0; i <= 10; ++i) {
            // A step turns by 144 degrees, so point 5 is back at the start (80, -15) and ten steps
            // go round the star twice.
            const double a = i * 4.0 * M_PI / 5.0 - M_PI / 2.0;
            star.push_back({80.0 + 75.0 * std::cos(a), 60.0 + 75.0 * std::sin(a)});
        }
        draw(&CLinearBitmapDC::strokePolyline, star, orange_, 1.0, clip(18, 14, 18, 14), &brushes_.getBrush(6.0));
        draw(&CLinearBitmapDC::strokePolyline, CPoints{{10, 100}, {150, 20}, {150, 100}, {10, 20}}, cyan_, 0.8, clip(),
             &brushes_.getBrush(14.0));
    }

    // Curves stroked by column, one starting left of the panel.
    void strokedCurves()
    {
        // Covers columns -20 to 179, so the clip cuts it at both sides.
        draw(&CLinearBitmapDC::strokeCurve, wave(-20.0, 200, 35.0, 22.0, 0.07), white_, 1.0, clip(),
             &brushes_.getBrush(2.5));
        draw(&CLinearBitmapDC::strokeCurve, wave(10.0, 140, 80.0, 14.0, 0.16, 1.0), green_, 0.8, clip(),
             &brushes_.getBrush(7.0));
    }

    // Direct stamps accumulate where they overlap; a stroke beside them.
    void stamps()
    {
        draw(&CLinearBitmapDC::stampPolyline, zigzag(14.0, 14.0, 130.0, 16.0, 6), white_, 1.0, clip(),
             &brushes_.getBrush(4.0));
        draw(&CLinearBitmapDC::stampPolyline, zigzag(14.0, 50.0, 130.0, 20.0, 4), orange_, 0.5, clip(),
             &brushes_.getBrush(10.0));
        // Same shape, colour, opacity and brush as the stamps above, 36 rows lower, so any
        // difference comes from the drawer.
        draw(&CLinearBitmapDC::strokePolyline, zigzag(14.0, 86.0, 130.0, 20.0, 4), orange_, 0.5, clip(),
             &brushes_.getBrush(10.0));
    }

    // A fan of one-pixel lines past the clip, and a translucent polygon.
    void lines()
    {
        for (int32_t i = 0; i < 16; ++i) {
            const double a = i * M_PI / 8.0;
            // The ends lie 90 pixels from the centre, reaching columns -29.5 to 150.5, while this
            // clip stops before column 120.
            draw(&CLinearBitmapDC::drawPolyline,
                 CPoints{{60.5, 60.5}, {60.5 + 90.0 * std::cos(a), 60.5 + 90.0 * std::sin(a)}}, white_, 1.0,
                 clip(4, 4, 40, 4));
        }
        // Repeating the first point closes the outline.
        draw(&CLinearBitmapDC::drawPolyline, CPoints{{110, 15}, {150, 40}, {130, 105}, {100, 70}, {110, 15}}, magenta_,
             0.5, clip(4, 4, 4, 4));
    }

    // One-pixel curves, steep and shallow, and a translucent polyline that
    // ends on the sheet's last column.
    void curves()
    {
        // Here y changes by up to 30 x 0.2 = 6 rows a column; the next curve changes by at most 8
        // x 0.05 = 0.4.
        draw(&CLinearBitmapDC::drawCurve, wave(0.0, 170, 40.0, 30.0, 0.2), white_, 1.0, clip());
        draw(&CLinearBitmapDC::drawCurve, wave(4.0, 150, 80.0, 8.0, 0.05, 2.0), cyan_, 0.6, clip());
        // The end x of 159 plus the panel's 320 is sheet column 479. The right inset must be 0, or
        // the clip would remove that column.
        draw(&CLinearBitmapDC::drawPolyline, CPoints{{8, 110}, {kPanelWidth - 1, 96}}, orange_, 0.5,
             clip(kInset, kInset, 0, 2));
    }

    // Keeps a pointer into `curve`, so the caller must hold the points in a variable until the
    // fill is done; a temporary would leave it dangling.
    CRecord fillRecord(const CPoints& curve, CRecord::GradientMode mode, bool edge)
    {
        CRecord r;
        r.points = curve.data();
        r.count = int32_t(curve.size());
        r.color = &orange_;
        r.opacity = 0.9;
        r.gradientMode = mode;
        r.gradientTop = 10.0;
        r.gradientHeight = 100.0;
        // A fraction of the gradient's height: 10 + 0.35 x 100 puts the peak at row 45.
        r.peakPosition = 0.35;
        r.peakValue = 1.0;
        r.endValue = 0.15;
        r.hasEdge = edge;
        return r;
    }

    // Colour mode down to the clip's bottom: with the edge on the left half,
    // without it on the right.
    void colourFills()
    {
        const CPoints curve = wave(0.0, kPanelWidth, 45.0, 25.0, 0.09);
        const CRecord withEdge = fillRecord(curve, CRecord::GradientMode::Color, true);
        const CRecord plain = fillRecord(curve, CRecord::GradientMode::Color, false);
        // The two clips meet without overlapping: this one covers panel columns 6 to 79, the next
        // 80 to 153.
        CLinearBitmapDC::fillCurve(bitmap_, withEdge, x_, y_, clip(kInset, kInset, kPanelWidth / 2, kInset));
        CLinearBitmapDC::fillCurve(bitmap_, plain, x_, y_, clip(kPanelWidth / 2, kInset, kInset, kInset));
    }

    // Alpha mode toward the peak row (45), which the curve crosses.
    void alphaFills()
    {
        const CPoints curve = wave(0.0, kPanelWidth, 45.0, 35.0, 0.06);
        CRecord withEdge = fillRecord(curve, CRecord::GradientMode::Alpha, true);
        CRecord plain = fillRecord(curve, CRecord::GradientMode::Alpha, false);
        withEdge.color = plain.color = &cyan_;
        CLinearBitmapDC::fillCurve(bitmap_, withEdge, x_, y_, clip(kInset, kInset, kPanelWidth / 2, kInset));
        CLinearBitmapDC::fillCurve(bitmap_, plain, x_, y_, clip(kPanelWidth / 2, kInset, kInset, kInset));
    }

    // Between two crossing curves: colour mode with the edge on the left,
    // alpha mode on the right.
    void fillsBetween()
    {
        const CPoints upper = wave(0.0, kPanelWidth, 40.0, 20.0, 0.05);
        const CPoints lower = wave(0.0, kPanelWidth, 70.0, 30.0, 0.08, 1.5);
        CRecord colour = fillRecord(upper, CRecord::GradientMode::Color, true);
        CRecord alpha = fillRecord(upper, CRecord::GradientMode::Alpha, false);
        for (CRecord* r : {&colour, &alpha}) {
            // No separate count is passed for the lower curve, so it is built with the same number
            // of points as the upper one.
            r->lowerPoints = lower.data();
            r->useLowerCurve = true;
        }
        colour.color = &green_;
        alpha.color = &magenta_;
        CLinearBitmapDC::fillCurve(bitmap_, colour, x_, y_, clip(kInset, kInset, kPanelWidth / 2, kInset));
        CLinearBitmapDC::fillCurve(bitmap_, alpha, x_, y_, clip(kPanelWidth / 2, kInset, kInset, kInset));
    }

    CLinearBitmap& bitmap_;
    CBrushCache brushes_;
    CColor ground_, panel_, white_, orange_, cyan_, green_, magenta_;
    int32_t x_ = 0;
    int32_t y_ = 0;
};

} // namespace

void drawShapeSheet(CLinearBitmap& sheet)
{
    sheet.resize(kSheetWidth, kSheetHeight, CLinearBitmap::NewPixels::Cleared);
    CSheet(sheet).draw();
}

} // namespace zel::tools
