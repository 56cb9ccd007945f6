/*
 * Works out how strongly text stands out by comparing two pictures pixel by pixel. Differing
 * pixels inside the box are marked in a mask, the unmarked shown pixels around them yield the
 * ground colour, and the marked ones are then searched for the ink. That order matters, since the
 * ink is chosen by its contrast with the ground.
 */
#include "support/TextContrast.h"

#include <algorithm>
#include <cmath>

namespace zel::test {

double relativeLuminance(const CRgb& c)
{
    auto linear = [](int v) {
        const double x = v / 255.0;
        return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrastRatio(const CRgb& a, const CRgb& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // Symmetric in its arguments and at least 1; black and white give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

CRgbImage::CRgbImage(const CPixelView& view) : width_(view.width), height_(view.height), rgb_(rgbOf(view)) {}

CTextContrast measureTextContrast(const CRgbImage& shown, const CRgbImage& bare, CPixelBox box, int margin)
{
    CTextContrast out;
    // CRgbImage::at checks no bounds, so the box is first cut to the area both pictures cover.
    box.x0 = std::max(box.x0, 0);
    box.y0 = std::max(box.y0, 0);
    box.x1 = std::min({box.x1, shown.width(), bare.width()});
    box.y1 = std::min({box.y1, shown.height(), bare.height()});
    if (box.empty())
        return out;
    const int w = box.x1 - box.x0;
    std::vector<bool> glyph(size_t(w) * size_t(box.y1 - box.y0), false);
    auto isGlyph = [&](int x, int y) {
        return x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1 &&
               glyph[size_t(y - box.y0) * size_t(w) + size_t(x - box.x0)];
    };
    // Starts inside out so the first glyph pixel sets all four edges: (5, 7) alone gives [5, 6) x
    // [7, 8).
    CPixelBox ink{box.x1, box.y1, box.x0, box.y0};
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            if (!(shown.at(x, y) == bare.at(x, y))) {
                glyph[size_t(y - box.y0) * size_t(w) + size_t(x - box.x0)] = true;
                ++out.glyphPixels;
                ink.x0 = std::min(ink.x0, x), ink.y0 = std::min(ink.y0, y);
                ink.x1 = std::max(ink.x1, x + 1), ink.y1 = std::max(ink.y1, y + 1);
            }
    if (out.glyphPixels == 0)
        return out;
    out.inkBox = ink;

    std::vector<CRgb> around;
    for (int y = std::max(0, ink.y0 - margin); y < std::min(shown.height(), ink.y1 + margin); ++y)
        for (int x = std::max(0, ink.x0 - margin); x < std::min(shown.width(), ink.x1 + margin); ++x)
            if (!isGlyph(x, y))
                around.push_back(shown.at(x, y));
    // Without a ground pixel there is no ratio; the zero count tells callers so, although inkBox
    // is already set.
    if (around.empty()) {
        out.glyphPixels = 0;
        return out;
    }
    // Only the middle element need be in place; with four pixels index 2 picks the brighter of the
    // middle two.
    std::nth_element(around.begin(), around.begin() + long(around.size() / 2), around.end(),
                     [](const CRgb& a, const CRgb& b) { return relativeLuminance(a) < relativeLuminance(b); });
    out.ground = around[around.size() / 2];

    // Starting from the ground means a ratio of 1, which glyph pixels must exceed to replace it.
    out.ink = out.ground;
    for (int y = ink.y0; y < ink.y1; ++y)
        for (int x = ink.x0; x < ink.x1; ++x)
            if (isGlyph(x, y) && contrastRatio(shown.at(x, y), out.ground) > contrastRatio(out.ink, out.ground))
                out.ink = shown.at(x, y);
    out.ratio = contrastRatio(out.ink, out.ground);
    return out;
}

} // namespace zel::test
