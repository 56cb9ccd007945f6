// The fifteen colour schemes drawn as a sheet, one row per scheme: the
// window's parts in the scheme's derived colours (title bar, panels,
// buttons in their states, the knob with its indicator, the knob centres,
// the control surface with its curve and points, the level meter), text
// drawn as bars of ink. Compared with its golden at exact bytes; the sheet
// is the place to judge the colour design.

#include "ProductPaletteFixture.h"

#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

constexpr int kWidth = 520;
constexpr int kRowHeight = 104;

class CSheet {
public:
    CSheet(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * size_t(height) * 4, 0) {}

    // Blends `rgb` over the rectangle with the opacity.
    void fill(int x, int y, int w, int h, const Rgb& rgb, double opacity = 1.0)
    {
        for (int j = std::max(0, y); j < std::min(height_, y + h); ++j)
            for (int i = std::max(0, x); i < std::min(width_, x + w); ++i)
                blend(i, j, rgb, opacity);
    }
    void frame(int x, int y, int w, int h, const Rgb& rgb)
    {
        fill(x, y, w, 1, rgb);
        fill(x, y + h - 1, w, 1, rgb);
        fill(x, y, 1, h, rgb);
        fill(x + w - 1, y, 1, h, rgb);
    }
    void disc(int cx, int cy, int r, const Rgb& rgb, double opacity = 1.0)
    {
        for (int j = -r; j <= r; ++j)
            for (int i = -r; i <= r; ++i)
                if (i * i + j * j <= r * r && cx + i >= 0 && cx + i < width_ && cy + j >= 0 && cy + j < height_)
                    blend(cx + i, cy + j, rgb, opacity);
    }
    // Words of a line of text, as bars of ink.
    void text(int x, int y, const std::vector<int>& words, const Rgb& ink)
    {
        for (int w : words) {
            fill(x, y, w, 3, ink);
            x += w + 3;
        }
    }
    CPixelView view() const { return CPixelView{pixels_.data(), width_, height_, width_ * 4}; }

private:
    void blend(int x, int y, const Rgb& rgb, double opacity)
    {
        uint8_t* p = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
        for (int k = 0; k < 3; ++k)
            p[k] = uint8_t(std::lround(p[k] + (rgb[size_t(k)] - p[k]) * opacity));
        p[3] = 255;
    }

    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
};

class ProductPalettePicture : public ProductPaletteTest {
protected:
    // One scheme's row at `top`.
    void drawRow(CSheet& sheet, int top)
    {
        auto c = [this](const char* name, int shade = 255) { return find(name, shade); };
        auto opacity = [this](const char* name) { return palette->findColor(CString(name), 0.0)->opacity(); };
        // the window: border, background, title bar
        sheet.fill(0, top, kWidth, kRowHeight, c("Border"));
        sheet.fill(2, top + 2, kWidth - 4, kRowHeight - 4, c("Background"));
        sheet.fill(2, top + 2, kWidth - 4, 14, c("WindowTitle"));
        sheet.text(8, top + 7, {22, 14, 30}, c("WindowTitleText"));
        // a panel with its title frame and text
        sheet.fill(8, top + 22, 150, 74, c("RealisticPanel"));
        sheet.frame(8, top + 22, 150, 74, c("PanelBorder"));
        sheet.fill(14, top + 28, 138, 12, c("TitleFrame"));
        sheet.text(18, top + 33, {18, 26}, c("TitleFrameText"));
        sheet.text(16, top + 46, {20, 12, 28, 16}, c("PanelText"));
        sheet.text(16, top + 53, {14, 30, 10}, c("PanelText"));
        // buttons: normal, active, warning, alternative
        const struct {
            const char* ground;
            const char* ink;
        } buttons[] = {{"Button", "ButtonText"},
                       {"Button_Active", "ButtonText_Active"},
                       {"Button_Error", "ButtonText_Error"},
                       {"ActionAlt", "ActionAltText"}};
        int x = 14;
        for (const auto& b : buttons) {
            sheet.fill(x, top + 62, 32, 13, c(b.ground));
            sheet.frame(x, top + 62, 32, 13, c("ButtonEdge"));
            sheet.text(x + 5, top + 67, {22}, c(b.ink));
            x += 35;
        }
        sheet.fill(14, top + 80, 60, 11, c("HintPanel"));
        sheet.text(18, top + 84, {16, 20}, c("HintPanelText"));
        sheet.fill(80, top + 80, 24, 11, c("Selection"));
        sheet.text(84, top + 84, {16}, c("SelectionText"));
        // the knob: shaded body, ring, indicator arc, labels
        const int kx = 200;
        const int ky = top + 56;
        for (int r = 24; r >= 0; --r)
            sheet.disc(kx, ky, r, c("Knob", 255 - r * 3));
        sheet.disc(kx, ky, 9, c("Custom5"));
        for (int a = 0; a <= 200; a += 2) {
            const double angle = (135.0 + a) * 3.14159265358979 / 180.0;
            sheet.disc(kx + int(std::lround(29 * std::cos(angle))), ky + int(std::lround(29 * std::sin(angle))), 1,
                       c("Indicator"));
        }
        sheet.fill(178, top + 88, 44, 9, c("KnobLabels"));
        sheet.text(182, top + 91, {10, 8, 12}, c("KnobLabelsText"));
        // the knob centres
        for (int n = 1; n <= 9; ++n) {
            const std::string name = "Custom" + std::to_string(n);
            sheet.fill(240 + (n - 1) % 3 * 20, top + 24 + (n - 1) / 3 * 20, 17, 17, c(name.c_str()));
            sheet.text(244 + (n - 1) % 3 * 20, top + 31 + (n - 1) / 3 * 20, {9}, c((name + "Text").c_str()));
        }
        // the control surface: grid, curve, points, read-out
        const int sx = 308;
        sheet.fill(sx, top + 22, 150, 74, c("CSBackground"));
        for (int gx = sx + 15; gx < sx + 150; gx += 30)
            sheet.fill(gx, top + 22, 1, 74, c("CSGrid"));
        sheet.fill(sx, top + 59, 150, 1, c("CSGridStrong"));
        for (int i = 0; i < 150; ++i) {
            const int y = top + 59 - int(std::lround(18 * std::sin(i * 0.045) * std::exp(-i * 0.008)));
            sheet.fill(sx + i, y, 1, top + 59 - y, c("GraphCurrentLines"), 0.2);
            sheet.fill(sx + i, y, 1, 2, c("GraphCurrentLines"));
        }
        sheet.disc(sx + 35, top + 41, 5, c("CSPoint"));
        sheet.disc(sx + 90, top + 67, 5, c("CSPointMod"));
        sheet.disc(sx + 125, top + 59, 5, c("CSPointOff"));
        sheet.text(sx + 6, top + 88, {16, 22}, c("CSReadoutsText"));
        // the level meter: zones lit to two thirds, the rest dimmed
        const int mx = 470;
        sheet.fill(mx, top + 22, 40, 74, c("MeterBorder"));
        for (int i = 0; i < 34; ++i) {
            const int y = top + 92 - i * 2;
            const char* zone = i < 22 ? "LevelMeterZone1" : i < 29 ? "LevelMeterZone2" : "LevelMeterZone3";
            const bool lit = i < 24;
            sheet.fill(mx + 4, y, 14, 1, c(zone), lit ? 1.0 : opacity("LevelMeterZone1Dim"));
            sheet.fill(mx + 22, y, 14, 1, c(zone), i < 19 ? 1.0 : opacity("LevelMeterZone1Dim"));
        }
        sheet.fill(mx + 4, top + 92 - 27 * 2, 14, 1, c("LevelMeterPeak"));
    }
};

TEST_F(ProductPalettePicture, EverySchemeDrawnAsTheWindowsParts)
{
    const std::vector<CScheme> schemes = builtInSchemes();
    ASSERT_EQ(schemes.size(), 15u);
    load(schemes[0].palette);
    CSheet sheet(kWidth, kRowHeight * int(schemes.size()));
    for (size_t s = 0; s < schemes.size(); ++s) {
        ASSERT_OK(palette->applyPaletteData(schemes[s].palette));
        drawRow(sheet, int(s) * kRowHeight);
    }
    EXPECT_TRUE(matchesGoldenImage("palette-schemes", sheet.view()));
}

} // namespace
