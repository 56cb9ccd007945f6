/*
 * Flattens a stack of layers into one opaque RGB picture. composeLayers takes the bounding box of
 * the layers, sizes and fills the pixel buffer, then draws the layers in list order, so a later
 * layer covers an earlier one. drawRaw and drawRuns decode the two storage forms and pass single
 * pixels to Canvas, which blends them and relies on that bounding box instead of checking
 * coordinates.
 */
#include "ImageComposer.h"

#include "Graphics/CColor.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CRunForm.h"

#include <algorithm>
#include <climits>

namespace zel::tools {

namespace {

constexpr uint8_t kBackground = 128;

struct Pixel {
    uint8_t red, green, blue, alpha;
};

// Keeps a reference to the image, so the image has to outlive it, and its rgb buffer must be sized
// before the first blend.
class Canvas {
public:
    Canvas(ComposedImage& image) : image_(image) {}

    // Blends a pixel at (x, y) relative to the image origin.
    void blend(int32_t x, int32_t y, Pixel p)
    {
        const size_t at = (size_t(y - image_.top) * size_t(image_.width) + size_t(x - image_.left)) * 3;
        const uint8_t colour[3] = {p.red, p.green, p.blue};
        for (int c = 0; c < 3; ++c) {
            uint8_t& out = image_.rgb[at + size_t(c)];
            // Adding 127 before the division rounds to the nearest value: 255 at alpha 128 over
            // 128 gives (32640 + 16256 + 127) / 255 = 192.
            out = uint8_t((colour[c] * p.alpha + out * (255 - p.alpha) + 127) / 255);
        }
    }

private:
    ComposedImage& image_;
};

Pixel tinted(const CColor& tint, uint8_t shade, uint8_t alpha)
{
    const CColor::Shade& s = tint.shades()[shade];
    return Pixel{s.red, s.green, s.blue, alpha};
}

// A raw pixel of the layer's format.
Pixel rawPixel(const CColor& tint, int32_t bytesPerPixel, const uint8_t* p)
{
    // One byte is coverage alone, drawn at shade 255; two bytes are a shade and then its coverage.
    switch (bytesPerPixel) {
    case 1: return tinted(tint, 255, p[0]);
    case 2: return tinted(tint, p[0], p[1]);
    default: return Pixel{p[2], p[1], p[0], p[3]};
    }
}

// Pixel k of a run's data (k = 0 for a uniform run).
Pixel runPixel(const CColor& tint, int32_t bytesPerPixel, const CRunForm::Run& run, int32_t k)
{
    const bool translucent = run.type == CRunForm::RunType::Translucent;
    if (bytesPerPixel == 1)
        return tinted(tint, 255, translucent ? run.data[k] : 255);
    // Translucent runs hold pairs of shade and coverage, so pixel k starts at byte 2k; other runs
    // hold one shade byte per pixel and are drawn opaque.
    if (bytesPerPixel == 2)
        return translucent ? tinted(tint, run.data[2 * k], run.data[2 * k + 1]) : tinted(tint, run.data[k], 255);
    const uint8_t* p = run.data + 4 * k;
    return Pixel{p[0], p[1], p[2], p[3]};
}

void drawRaw(Canvas& canvas, const CColor& tint, const CImageLayer& layer)
{
    const uint8_t* bytes = layer.pixelBytes();
    const int32_t bpp = layer.bytesPerPixel;
    for (int32_t row = 0; row < layer.height; ++row)
        for (int32_t col = 0; col < layer.width; ++col)
            canvas.blend(layer.x + col, layer.y + row,
                         rawPixel(tint, bpp, bytes + (size_t(row) * size_t(layer.width) + size_t(col)) * size_t(bpp)));
}

// The runs were checked when the layer was read.
void drawRuns(Canvas& canvas, const CColor& tint, const CImageLayer& layer)
{
    const uint8_t* form = layer.pixelBytes();
    const uint32_t size = layer.pixelByteCount();
    for (int32_t row = 0; row < layer.height; ++row) {
        uint32_t pos = CRunForm::rowOffset(form, row);
        // Offset 0 marks a row with nothing to draw.
        if (pos == 0)
            continue;
        CRunForm::Run run;
        for (int32_t col = 0; col < layer.width && CRunForm::readRun(form, size, layer.bytesPerPixel, pos, run);
             col += run.count) {
            // The continue still adds run.count to col, so a transparent run moves the following
            // runs to the right.
            if (run.type == CRunForm::RunType::Transparent)
                continue;
            for (int32_t k = 0; k < run.count; ++k)
                canvas.blend(layer.x + col + k, layer.y + row,
                             runPixel(tint, layer.bytesPerPixel, run, run.type == CRunForm::RunType::Uniform ? 0 : k));
        }
    }
}

} // namespace

ComposedImage composeImage(const CImage& image)
{
    return composeLayers(std::vector<const CImageLayer*>(image.layers.begin(), image.layers.end()));
}

ComposedImage composeLayers(const std::vector<const CImageLayer*>& layers)
{
    // right and bottom are exclusive: layers at x -2, width 5 and at x 1, width 4 give left -2,
    // right 5 and a width of 7.
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (const CImageLayer* layer : layers) {
        left = std::min(left, layer->x);
        top = std::min(top, layer->y);
        right = std::max(right, layer->x + layer->width);
        bottom = std::max(bottom, layer->y + layer->height);
    }
    ComposedImage out;
    out.left = layers.empty() ? 0 : left;
    out.top = layers.empty() ? 0 : top;
    // Without layers the extremes still hold their start values, whose difference would overflow,
    // so it is not computed then.
    out.width = std::max(1, layers.empty() ? 1 : right - left);
    out.height = std::max(1, layers.empty() ? 1 : bottom - top);
    out.rgb.assign(size_t(out.width) * size_t(out.height) * 3, kBackground);

    CColor tint;
    tint.buildLinear(255, 255, 255);
    Canvas canvas(out);
    for (const CImageLayer* layer : layers) {
        if (layer->isRunForm)
            drawRuns(canvas, tint, *layer);
        else
            drawRaw(canvas, tint, *layer);
    }
    return out;
}

} // namespace zel::tools
