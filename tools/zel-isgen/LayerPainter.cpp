/*
 * Paints the primitives of a layer onto a canvas of floating-point channels and converts a part of
 * it to layer bytes. The canvas holds red, green, blue and alpha from 0 to 1, with the colours
 * premultiplied by alpha. For shapes, paintPrimitive gets a coverage value per pixel from
 * roundRectCoverage or strokeCoverage, together with a bounding box, and layOver shades and blends
 * through it. Noise, hue and tone fields write their pixels directly and replace what was there,
 * so the order of primitives matters. pixels comes last and divides the alpha out again.
 */
#include "LayerPainter.h"

#include "Core/CError.h"
#include "Graphics/CLinearBitmap.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/CShapeRecord.h"

#include <algorithm>
#include <cmath>

namespace zel::tools {

namespace {

// Filled shapes are drawn this many times finer per axis and averaged down.
constexpr int32_t kSupersample = 4;
// Passed to drawVLine so that a covered cell of the finer grid counts in full when
// roundRectCoverage averages.
constexpr int32_t kFullAlpha = 32768;
// Points of an arc per degree.
constexpr double kArcStepsPerDegree = 0.5;

double radians(double degrees)
{
    return degrees * M_PI / 180.0;
}

// (x, y) turned by angle degrees clockwise on the screen about (cx, cy).
void turn(double& x, double& y, double cx, double cy, double angle)
{
    // With y growing downwards, this form of the rotation is clockwise: (10, 0) turned by 90 about
    // (10, 10) becomes (20, 10).
    const double c = std::cos(radians(angle)), s = std::sin(radians(angle));
    // Both differences are taken before x and y are overwritten, since each result needs both.
    const double dx = x - cx, dy = y - cy;
    x = cx + dx * c - dy * s;
    y = cy + dx * s + dy * c;
}

std::vector<double> coverageOf(const CLinearBitmap& bitmap)
{
    std::vector<double> coverage(size_t(bitmap.width()) * size_t(bitmap.height()));
    // Only the alpha byte at index 3 counts; the colour drawn into the bitmap is ignored.
    for (int32_t y = 0; y < bitmap.height(); ++y)
        for (int32_t x = 0; x < bitmap.width(); ++x)
            coverage[size_t(y) * size_t(bitmap.width()) + size_t(x)] = bitmap.pixelAt(x, y)[3] / 255.0;
    return coverage;
}

uint8_t toByte(double value)
{
    // Adds a half to round to nearest, so 0.5 becomes 128, and clamps because small floating-point
    // errors can leave the range 0 to 1.
    return uint8_t(std::clamp(std::floor(value * 255.0 + 0.5), 0.0, 255.0));
}

} // namespace

// Starts from a fully transparent canvas and paints in list order. A primitive that does not
// rotate is painted with angle 0, so turning and fixed parts can share a layer.
CLayerPainter::Canvas CLayerPainter::paint(const LayerSpec& layer, int32_t width, int32_t height, double angle)
{
    Canvas canvas;
    canvas.width = width;
    canvas.height = height;
    const size_t n = size_t(width) * size_t(height);
    canvas.red.assign(n, 0.0);
    canvas.green.assign(n, 0.0);
    canvas.blue.assign(n, 0.0);
    canvas.alpha.assign(n, 0.0);
    for (const PrimitiveSpec& primitive : layer.primitives)
        paintPrimitive(canvas, primitive, primitive.rotates ? angle : 0.0);
    return canvas;
}

// Reads p.values by position without checking its size, so the list must already hold as many
// values as the kind uses. Turning is about the canvas centre.
void CLayerPainter::paintPrimitive(Canvas& canvas, const PrimitiveSpec& p, double angle)
{
    const std::vector<double>& v = p.values;
    const double cx = canvas.width / 2.0, cy = canvas.height / 2.0;
    Box box;
    std::vector<double> coverage;
    switch (p.kind) {
    case PrimitiveSpec::Kind::Rect:
    case PrimitiveSpec::Kind::RoundRect: {
        const double radius = p.kind == PrimitiveSpec::Kind::Rect ? 0.0 : v[4];
        // The angle is not used here: rectangles keep their place and direction at any angle.
        box = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
        coverage = roundRectCoverage(canvas.width, canvas.height, v[0], v[1], v[2], v[3], radius);
        break;
    }
    case PrimitiveSpec::Kind::Disc: {
        double x = v[0], y = v[1];
        // A disc looks the same when turned, so moving its centre is enough.
        turn(x, y, cx, cy, angle);
        const double r = v[2] / 2.0;
        box = {x - r, y - r, x + r, y + r};
        coverage = roundRectCoverage(canvas.width, canvas.height, x - r, y - r, 2 * r, 2 * r, r);
        break;
    }
    case PrimitiveSpec::Kind::Line:
    case PrimitiveSpec::Kind::Arc: {
        std::vector<double> points;
        if (p.kind == PrimitiveSpec::Kind::Line) {
            // The first value is the stroke's diameter; the rest are x, y pairs.
            points.assign(v.begin() + 1, v.end());
        } else {
            // Diameter, centre, radius, start and end angle (clockwise from the top).
            const int32_t steps = std::max(2, int32_t(std::ceil(std::fabs(v[5] - v[4]) * kArcStepsPerDegree)));
            // The loop includes both ends, so an arc of 90 degrees has 45 steps and 46 points. At
            // least 2 steps are made, which also keeps the division by steps valid for an arc of
            // no length.
            for (int32_t i = 0; i <= steps; ++i) {
                const double a = radians(v[4] + (v[5] - v[4]) * i / steps);
                // Sine for x and minus cosine for y put angle 0 at the top and let it grow
                // clockwise.
                points.push_back(v[1] + v[3] * std::sin(a));
                points.push_back(v[2] - v[3] * std::cos(a));
            }
        }
        for (size_t i = 0; i + 1 < points.size(); i += 2)
            turn(points[i], points[i + 1], cx, cy, angle);
        coverage = strokeCoverage(canvas.width, canvas.height, points, v[0], box);
        break;
    }
    case PrimitiveSpec::Kind::Noise:
        // These last three kinds return early: they fill the canvas themselves and have no
        // coverage for layOver.
        noise(canvas, p);
        return;
    case PrimitiveSpec::Kind::Hue:
        hue(canvas, p);
        return;
    case PrimitiveSpec::Kind::ToneField:
        toneField(canvas, p);
        return;
    }
    layOver(canvas, coverage, p.shade, box);
}

std::vector<double> CLayerPainter::strokeCoverage(int32_t width, int32_t height, const std::vector<double>& points,
                                                  double diameter, Box& box)
{
    std::vector<CShapePoint> shape;
    // Starts inside out, so the first point sets all four sides. Each point then widens the box by
    // half the diameter, giving layOver the extent of the stroke and not just of its centre line.
    box = {1e9, 1e9, -1e9, -1e9};
    for (size_t i = 0; i + 1 < points.size(); i += 2) {
        shape.push_back({points[i], points[i + 1]});
        box = {std::min(box.left, points[i] - diameter / 2), std::min(box.top, points[i + 1] - diameter / 2),
               std::max(box.right, points[i] + diameter / 2), std::max(box.bottom, points[i + 1] + diameter / 2)};
    }
    CLinearBitmap bitmap;
    CLinearBitmapDC::CShapeRecord record;
    if (CError* error = bitmap.resize(width, height, CLinearBitmap::NewPixels::Cleared))
        CError::release(error);
    record.drawer = &CLinearBitmapDC::strokePolyline;
    // Points into shape, so it is taken after the last push_back, which could move the data, and
    // shape must live until draw returns.
    record.points = shape.data();
    record.count = int32_t(shape.size());
    record.brush = &brushes_.getBrush(diameter);
    record.draw(bitmap, 0, 0, bitmap.bounds());
    return coverageOf(bitmap);
}

std::vector<double> CLayerPainter::roundRectCoverage(int32_t width, int32_t height, double x, double y, double w,
                                                     double h, double radius)
{
    // One vertical line per column of the finer grid, from the top to the
    // bottom outline at the column's centre.
    // Only the whole pixels the box touches are drawn finer.
    const int32_t k = kSupersample;
    // Rounds outwards to whole pixels and keeps within the canvas: x 1.5 and w 3 give left 1 and
    // right 5, which is 16 columns of the finer grid.
    const int32_t left = std::clamp(int32_t(std::floor(x)), 0, width);
    const int32_t top0 = std::clamp(int32_t(std::floor(y)), 0, height);
    const int32_t right = std::clamp(int32_t(std::ceil(x + w)), left, width);
    const int32_t bottom0 = std::clamp(int32_t(std::ceil(y + h)), top0, height);
    std::vector<double> coverage(size_t(width) * size_t(height), 0.0);
    // A box beside the canvas or without area covers nothing, and the finer bitmap is never asked
    // for a zero size.
    if (right <= left || bottom0 <= top0)
        return coverage;
    CLinearBitmap fine;
    if (CError* error = fine.resize((right - left) * k, (bottom0 - top0) * k, CLinearBitmap::NewPixels::Cleared))
        CError::release(error);
    // A radius above half the shorter side would make the corners overlap; at exactly half, a
    // square becomes a disc.
    const double r = std::min({radius, w / 2.0, h / 2.0});
    for (int32_t column = 0; column < fine.width(); ++column) {
        // Tests the column's centre. With x 1.5 and left 1, the centres 1.125 and 1.375 are
        // outside and 1.625 is inside, so the first pixel is half covered.
        const double at = left + (column + 0.5) / k;
        if (at < x || at > x + w)
            continue;
        // How far the column lies beyond the nearer corner's centre, or 0 on the straight part
        // between the corners.
        const double into = std::max({0.0, x + r - at, at - (x + w - r)});
        // The circle's distance from the straight edge at this column: radius 5 and into 3 give 5
        // - 4 = 1. The inner max keeps a rounding error from reaching the square root as a
        // negative number.
        const double inset = r - std::sqrt(std::max(0.0, r * r - into * into));
        // The first and last rows whose centres lie within the outline. An edge 0.3 pixels below
        // top0 gives ceil(1.2 - 0.5) = 1, as row 0 has its centre at 0.125 and row 1 at 0.375.
        const int32_t top = std::max(0, int32_t(std::ceil((y + inset - top0) * k - 0.5)));
        const int32_t bottom = std::min(fine.height() - 1, int32_t(std::floor((y + h - inset - top0) * k - 0.5)));
        // A shape thinner than a fine row can miss the row centres, which leaves top above bottom
        // and nothing to draw.
        if (top <= bottom)
            CLinearBitmapDC::drawVLine(fine, column, top, bottom, 255, 255, 255, kFullAlpha);
    }
    for (int32_t row = top0; row < bottom0; ++row)
        for (int32_t column = left; column < right; ++column) {
            int32_t sum = 0;
            for (int32_t j = 0; j < k; ++j)
                for (int32_t i = 0; i < k; ++i)
                    sum += fine.pixelAt((column - left) * k + i, (row - top0) * k + j)[3];
            // The mean alpha of the 16 fine cells, scaled to 0 to 1: 8 full cells give 0.5.
            coverage[size_t(row) * size_t(width) + size_t(column)] = sum / (255.0 * k * k);
        }
    return coverage;
}

// Blends one grey shade, or an erasure, through the coverage. The box only sets where a gradient
// starts and ends; which pixels change depends on the coverage.
void CLayerPainter::layOver(Canvas& canvas, const std::vector<double>& coverage, const ShadeSpec& shade, const Box& box)
{
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    // Half the longer side, so on an oblong box a radial gradient reaches its end value at the
    // middle of the short edges.
    const double reach = std::max(box.right - box.left, box.bottom - box.top) / 2.0;
    for (int32_t y = 0; y < canvas.height; ++y)
        for (int32_t x = 0; x < canvas.width; ++x) {
            const size_t i = size_t(y) * size_t(canvas.width) + size_t(x);
            const double c = coverage[i] * shade.opacity;
            if (c <= 0.0)
                continue;
            // All four channels shrink by the same factor, which keeps the colours premultiplied:
            // the remaining paint gets thinner but does not change its hue.
            if (shade.kind == ShadeSpec::Kind::Erase) {
                canvas.red[i] *= 1.0 - c;
                canvas.green[i] *= 1.0 - c;
                canvas.blue[i] *= 1.0 - c;
                canvas.alpha[i] *= 1.0 - c;
                continue;
            }
            // Stays 0 for a flat shade, which then uses shade.from alone.
            double t = 0.0;
            if (shade.kind == ShadeSpec::Kind::Vertical)
                t = (y + 0.5 - box.top) / std::max(1.0, box.bottom - box.top);
            else if (shade.kind == ShadeSpec::Kind::Radial)
                t = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / std::max(1.0, reach);
            // Pixels at a soft edge can have their centre just outside the box.
            t = std::clamp(t, 0.0, 1.0);
            const double value = (shade.from + (shade.to - shade.from) * t) / 255.0;
            // Source-over blending on premultiplied values, where value * c is the new paint's
            // share. Alpha 0.5 under a coverage of 0.5 becomes 0.25 + 0.5 = 0.75.
            canvas.red[i] = canvas.red[i] * (1.0 - c) + value * c;
            canvas.green[i] = canvas.green[i] * (1.0 - c) + value * c;
            canvas.blue[i] = canvas.blue[i] * (1.0 - c) + value * c;
            canvas.alpha[i] = canvas.alpha[i] * (1.0 - c) + c;
        }
}

void CLayerPainter::noise(Canvas& canvas, const PrimitiveSpec& p)
{
    // Seeded values, smoothed over 3 x 3 neighbours that wrap around the
    // edges, so that the tile continues across its own borders.
    const int32_t w = canvas.width, h = canvas.height;
    // Unsigned arithmetic wraps by definition, so a seed gives the same tile on each run.
    uint32_t state = uint32_t(p.values[0]) * 2654435761u + 1u;
    std::vector<double> raw(size_t(w) * size_t(h));
    for (double& value : raw) {
        state = state * 1664525u + 1013904223u;
        // Takes the upper 24 bits, as the low bits of such a generator vary least, and maps them
        // to 0 up to but not including 1.
        value = double(state >> 8) / double(1u << 24);
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double sum = 0.0;
            for (int32_t j = -1; j <= 1; ++j)
                for (int32_t i = -1; i <= 1; ++i)
                    sum += raw[size_t((y + j + h) % h) * size_t(w) + size_t((x + i + w) % w)];
            // values[1] is the largest shift from the base shade, in steps of 255. With base 128,
            // shift 20 and a mean of 0.75, the shade is 128 + 20 * 0.5 = 138.
            const double value = std::clamp(p.shade.from + p.values[1] * (sum / 9.0 - 0.5) * 2.0, 0.0, 255.0) / 255.0;
            const size_t k = size_t(y) * size_t(w) + size_t(x);
            canvas.red[k] = canvas.green[k] = canvas.blue[k] = value;
            canvas.alpha[k] = 1.0;
        }
}

void CLayerPainter::hue(Canvas& canvas, const PrimitiveSpec& p)
{
    // Hue from a full turn at the top of the box down to 0 at its bottom
    // (as the colour picker reads its strip), at full saturation and value;
    // the shade scales the value.
    const int32_t x0 = int32_t(p.values[0]), y0 = int32_t(p.values[1]);
    const int32_t w = int32_t(p.values[2]), h = int32_t(p.values[3]);
    // Only the loop is cut to the canvas; the position is still counted from y0, so a box partly
    // outside shows the matching part of the strip. A height of 0 runs no row and so never
    // divides.
    for (int32_t y = std::max(0, y0); y < std::min(canvas.height, y0 + h); ++y) {
        // In a box 6 high, the first row gives 5.5, which is sector 5 with f 0.5, red with half
        // blue; the last gives 0.5, which is sector 0, red with half green.
        const double turnPart = 6.0 * (1.0 - (y - y0 + 0.5) / h);
        const int32_t sector = int32_t(std::floor(turnPart)) % 6;
        const double f = turnPart - std::floor(turnPart), value = p.shade.from / 255.0;
        const double rise = f * value, fall = (1.0 - f) * value;
        // One row per sixth of the circle: one channel at full value, one at 0 and one rising or
        // falling, so that neighbouring sectors meet without a jump.
        const double rgb[6][3] = {{value, rise, 0}, {fall, value, 0}, {0, value, rise},
                                  {0, fall, value}, {rise, 0, value}, {value, 0, fall}};
        for (int32_t x = std::max(0, x0); x < std::min(canvas.width, x0 + w); ++x) {
            const size_t k = size_t(y) * size_t(canvas.width) + size_t(x);
            canvas.red[k] = rgb[sector][0];
            canvas.green[k] = rgb[sector][1];
            canvas.blue[k] = rgb[sector][2];
            canvas.alpha[k] = 1.0;
        }
    }
}

void CLayerPainter::toneField(Canvas& canvas, const PrimitiveSpec& p)
{
    // Laid over a pure hue, gives the tone of saturation s (0 at the left,
    // 1 at the right) and value v (1 at the top, 0 at the bottom): white
    // at 1 - s under black at 1 - v, as one grey of coverage 1 - s v. The
    // shade scales the white.
    const int32_t x0 = int32_t(p.values[0]), y0 = int32_t(p.values[1]);
    const int32_t w = int32_t(p.values[2]), h = int32_t(p.values[3]);
    const double white = p.shade.from / 255.0;
    for (int32_t y = std::max(0, y0); y < std::min(canvas.height, y0 + h); ++y) {
        const double v = 1.0 - (y - y0 + 0.5) / h;
        for (int32_t x = std::max(0, x0); x < std::min(canvas.width, x0 + w); ++x) {
            const double s = (x - x0 + 0.5) / w;
            const size_t k = size_t(y) * size_t(canvas.width) + size_t(x);
            // Premultiplied: the grey times its coverage.
            canvas.red[k] = canvas.green[k] = canvas.blue[k] = white * v * (1.0 - s);
            canvas.alpha[k] = 1.0 - s * v;
        }
    }
}

// Copies the rectangle x, y, w, h row by row. It must lie inside the canvas, as no index is
// checked.
std::vector<uint8_t> CLayerPainter::pixels(const Canvas& canvas, int32_t bytesPerPixel, int32_t x, int32_t y, int32_t w,
                                           int32_t h)
{
    std::vector<uint8_t> out;
    out.reserve(size_t(w) * size_t(h) * size_t(bytesPerPixel));
    for (int32_t row = y; row < y + h; ++row)
        for (int32_t column = x; column < x + w; ++column) {
            const size_t i = size_t(row) * size_t(canvas.width) + size_t(column);
            const double a = canvas.alpha[i];
            const uint8_t alpha = toByte(a);
            // Colour comes back from its premultiplied form; none under no coverage.
            auto channel = [&](double premultiplied) { return alpha == 0 ? uint8_t(0) : toByte(premultiplied / a); };
            // Two bytes keep the red channel as the grey, which suits shades whose three channels
            // are equal. Other sizes write four bytes, blue first.
            if (bytesPerPixel == 2) {
                out.push_back(channel(canvas.red[i]));
                out.push_back(alpha);
            } else {
                out.push_back(channel(canvas.blue[i]));
                out.push_back(channel(canvas.green[i]));
                out.push_back(channel(canvas.red[i]));
                out.push_back(alpha);
            }
        }
    return out;
}

} // namespace zel::tools
