#pragma once
// Paints one layer of the description into (shade, alpha) or colour pixels
// with the graphics library's brush strokes and line fills: each primitive
// is drawn in white into a cleared bitmap, whose fourth byte is then its
// coverage, and laid over the layer with its shade.

#include "SetDescription.h"

#include "Graphics/CBrushCache.h"

#include <cstdint>
#include <vector>

namespace zel::tools {

class CLayerPainter {
public:
    // A painted layer: premultiplied red, green, blue (equal for tinted
    // layers) and coverage, 0..1, row by row.
    struct Canvas {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<double> red, green, blue, alpha;
    };

    // Paints the layer at width x height pixels, turning the primitives
    // marked to rotate by angle degrees (clockwise, 0 at the top) about the
    // centre.
    Canvas paint(const LayerSpec& layer, int32_t width, int32_t height, double angle);

    // The pixels of rect (x, y, w, h) of a canvas, 2 bytes (shade, alpha) or
    // 4 bytes (blue, green, red, alpha), rows top to bottom.
    static std::vector<uint8_t> pixels(const Canvas& canvas, int32_t bytesPerPixel, int32_t x, int32_t y, int32_t w,
                                       int32_t h);

private:
    struct Box {
        double left = 0.0;
        double top = 0.0;
        double right = 0.0;
        double bottom = 0.0;
    };

    void paintPrimitive(Canvas& canvas, const PrimitiveSpec& primitive, double angle);
    std::vector<double> strokeCoverage(int32_t width, int32_t height, const std::vector<double>& points,
                                       double diameter, Box& box);
    static std::vector<double> roundRectCoverage(int32_t width, int32_t height, double x, double y, double w, double h,
                                                 double radius);
    static void noise(Canvas& canvas, const PrimitiveSpec& primitive);
    static void hue(Canvas& canvas, const PrimitiveSpec& primitive);
    static void toneField(Canvas& canvas, const PrimitiveSpec& primitive);
    static void layOver(Canvas& canvas, const std::vector<double>& coverage, const ShadeSpec& shade, const Box& box);

    CBrushCache brushes_;
};

} // namespace zel::tools
