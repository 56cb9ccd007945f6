#pragma once
// The contrast of drawn text as a reader sees it, from two pictures of one
// window: as shown, and with the texts' ink taken away (the texts drawn in
// a colour of opacity 0, nothing else changed). A text's glyph pixels are
// where the two differ inside its box; its ground is the median, by
// luminance, of the shown pixels around and between them; its ink the
// glyph pixel that stands out most from that ground (the darkest on a light
// ground, the lightest on a dark one). Ratios are the relative-luminance
// contrast of sRGB colours, (L1 + 0.05) / (L2 + 0.05).
//
//   const CRgbImage shown(windowPixels(ui, view)), bare(...);
//   const CTextContrast c = measureTextContrast(shown, bare, box, margin);
//   if (c.glyphPixels > 0) EXPECT_GE(c.ratio, 4.5);

#include "support/PngImage.h"

#include <compare>
#include <cstdint>
#include <vector>

namespace zel::test {

struct CRgb {
    int r = 0, g = 0, b = 0;
    auto operator<=>(const CRgb&) const = default;
};

double relativeLuminance(const CRgb& c);
double contrastRatio(const CRgb& a, const CRgb& b);

// A picture's pixels as RGB.
class CRgbImage {
public:
    CRgbImage() = default;
    explicit CRgbImage(const CPixelView& view);

    int width() const { return width_; }
    int height() const { return height_; }
    CRgb at(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width_) + size_t(x)) * 3;
        return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
    }

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> rgb_;
};

// Half-open pixel box [x0, x1) x [y0, y1).
struct CPixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

struct CTextContrast {
    int glyphPixels = 0; // 0: no ink of the text in the box
    CRgb ink, ground;
    double ratio = 0.0;
    CPixelBox inkBox; // the glyph pixels' bounds
};

// The text in `box` (clipped to the pictures); the ground is looked for
// `margin` pixels around the glyphs' bounds.
CTextContrast measureTextContrast(const CRgbImage& shown, const CRgbImage& bare, CPixelBox box, int margin);

} // namespace zel::test
