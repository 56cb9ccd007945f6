// zel-imgset proof: the marks of a hand-made font's sheet pixel by pixel,
// and the proof of the built-in "base" font at display scale 1 against its
// golden (which takes FreeType, the layer resampler and the blit together;
// the tolerance leaves room for a FreeType update).

#include "Graphics/CFont.h"
#include "Graphics/CImageSet.h"

#include "support/GlyphImages.h"
#include "support/ImageCompare.h"
#include "ImageSetTool.h"
#include "support/PngImage.h"
#include "support/ToolRun.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zel;

namespace {

using Rgb = std::array<uint8_t, 3>;

using zel::test::home;
using zel::test::imgset;

// The PNG's pixels as 4-byte rows, as the image comparison takes them.
struct Sheet {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    explicit Sheet(const std::string& path)
    {
        const std::vector<uint8_t> rgb = test::readPngRgb(path, width, height);
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            pixels.insert(pixels.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    }
    Rgb at(uint32_t x, uint32_t y) const
    {
        const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
        return {p[0], p[1], p[2]};
    }
    test::CPixelView view() const { return {pixels.data(), int32_t(width), int32_t(height), int32_t(width) * 4}; }
};

using test::solidGlyph;

// "A": a solid 2 x 3 glyph, one pixel right of the origin and standing on
// the baseline, advance 6; "B": no pixels, advance 4. Ascent 2 and descent
// 1 at scale 2 make the cell 14 x 15 pixels: origin at x 4 and the
// baseline at y 8 of the first cell, whose inside starts at (1, 1).
TEST(FontProof, MarksEachGlyphsBoxBaselineOriginAndAdvance)
{
    CFont font;
    font.setImage('A', solidGlyph(2, 3, 1, -3, 6.0));
    font.setImage('B', solidGlyph(0, 0, 0, 0, 4.0));
    font.ascent = 2.0;
    font.descent = 1.0;
    ASSERT_OK(font.save(CString::fromUtf8(home() + "/marks.fnt")));
    const test::ToolRun run = imgset("proof marks.fnt marks.png 2");
    ASSERT_EQ(run.status, 0) << run.err;
    const Sheet sheet(home() + "/marks.png");
    ASSERT_EQ(sheet.width, 16u * 14u + 1u);
    ASSERT_EQ(sheet.height, 15u + 1u);

    const Rgb white = {255, 255, 255}, box = {70, 120, 230}, baseline = {200, 60, 60}, origin = {230, 190, 40},
              advance = {60, 190, 90}, grid = {64, 64, 72}, background = {24, 24, 30};
    const struct {
        uint32_t x, y;
        Rgb expected;
        const char* what;
    } pixels[] = {
        {5, 5, white, "glyph, top left"},
        {6, 7, white, "glyph, bottom right"},
        {4, 4, box, "box, top left"},
        {7, 8, box, "box, bottom right, over the baseline"},
        {7, 6, box, "box, right side"},
        {2, 8, baseline, "baseline"},
        {13, 8, baseline, "baseline at the cell's end"},
        {4, 9, origin, "origin tick"},
        {4, 10, origin, "origin tick end"},
        {4, 11, background, "below the tick"},
        {10, 1, advance, "advance, top"},
        {10, 8, advance, "advance over the baseline"},
        {10, 14, advance, "advance, bottom"},
        {9, 3, background, "beside the box"},
        {0, 0, grid, "grid corner"},
        {14, 7, grid, "grid between the cells"},
        {18, 9, origin, "second glyph's origin"},
        {22, 2, advance, "second glyph's advance"},
        {17, 7, background, "the empty glyph has no box"},
        {19, 7, background, "... on either side"},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(sheet.at(p.x, p.y), p.expected) << p.what << " at " << p.x << ", " << p.y;
}

TEST(FontProof, RefusesWhatIsNoFontAndBadScales)
{
    CImageSet set;
    set.setImage(0, solidGlyph(1, 1, 0, 0, 1.0));
    ASSERT_OK(set.save(CString::fromUtf8(home() + "/plain.is")));
    const test::ToolRun notFont = imgset("proof plain.is out.png");
    EXPECT_EQ(notFont.status, 1);
    EXPECT_NE(notFont.err.find("The file is not a font."), std::string::npos) << notFont.err;
    for (const char* scale : {"0", "-1", "x", "nan"})
        EXPECT_EQ(imgset(std::string("proof plain.is out.png ") + scale).status, 2) << scale;
}

TEST(FontProofPicture, BaseAtScaleOneMatchesItsGolden)
{
    const test::ToolRun run = imgset("proof '" ZEL_PRODUCT_FONTS "/base.fnt' base.png 1");
    ASSERT_EQ(run.status, 0) << run.err;
    const Sheet sheet(home() + "/base.png");
    ASSERT_GT(sheet.width, 0u);
    EXPECT_TRUE(test::matchesGoldenImage("font-proof-base", sheet.view(), {.channel = 8, .maxDifferingShare = 0.005}));
}

} // namespace
