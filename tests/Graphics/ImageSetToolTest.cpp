// zel-imgset on sets and fonts that our own writer makes.
#include "Core/CBuffer.h"
#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"

#include "ImageSetTool.h"
#include "support/PngImage.h"
#include "support/ToolRun.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace zel;

namespace {

using zel::test::home;
using zel::test::imgset;

CImageLayer* rawLayer(int32_t slot, int32_t width, int32_t height, int32_t x, int32_t y, int32_t bpp,
                      std::vector<uint8_t> pixels)
{
    CImageLayer* layer = new CImageLayer();
    CImageLayer::Properties p;
    p.colorSlot = slot;
    p.width = width;
    p.height = height;
    p.x = x;
    p.y = y;
    p.bytesPerPixel = bpp;
    p.bitsPerPixel = bpp * 8;
    p.pixels = pixels.data();
    p.scale = 2.0;
    layer->setProperties(p);
    layer->pixels.assign(pixels.data(), uint32_t(pixels.size()));
    return layer;
}

// Image 3: a 2 x 2 layer of shades (black, white, half-transparent middle
// grey, transparent) in run form, a white 1-byte pixel at (2, 0) and a
// 4-byte pixel at (2, 1) of red 30, green 20, blue 10.
void fillSet(CImageSet& set)
{
    CImage* image = new CImage();
    const std::vector<uint8_t> shades = {0, 255, 255, 255, 128, 128, 0, 0};
    CImageLayer* runs = rawLayer(1, 2, 2, 0, 0, 2, shades);
    runs->encodeRuns(shades.data(), 16);
    image->addLayer(runs);
    image->addLayer(rawLayer(0, 1, 1, 2, 0, 1, {255}));
    image->addLayer(rawLayer(2, 1, 1, 2, 1, 4, {10, 20, 30, 255}));
    set.setImage(3, image);
    set.setRange("Active", 3, 3);
    set.setRange("", 1, 8);
}

void save(CDataSet& set, const std::string& name)
{
    ASSERT_OK(set.save(CString::fromUtf8(home() + "/" + name)));
}

// Each test finds the sample set of fillSet in "sample.is".
class ImagesetTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        CImageSet set;
        fillSet(set);
        save(set, "sample.is");
    }
};

} // namespace

TEST_F(ImagesetTool, DumpsASet)
{
    const test::ToolRun run = imgset("dump sample.is");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "type imgs\n"
                       "version 1\n"
                       "ranges 2\n"
                       "range \"\" first 1 last 8\n"
                       "range \"Active\" first 3 last 3\n"
                       "images 1 slots 4\n"
                       "image 3 layers 3\n"
                       "  layer 0 slot 1 scale 2 size 2x2 position 0,0 extra 0,0 anchor 0 level 0 advance 0 bpp 2 "
                       "form runs bytes 17\n"
                       "  layer 1 slot 0 scale 2 size 1x1 position 2,0 extra 0,0 anchor 0 level 255 advance 0 bpp 1 "
                       "form raw bytes 1\n"
                       "  layer 2 slot 2 scale 2 size 1x1 position 2,1 extra 0,0 anchor 0 level 255 advance 0 bpp 4 "
                       "form raw bytes 4\n");
}

TEST_F(ImagesetTool, DumpsAFontWithItsMetrics)
{
    CFont font;
    CImage* glyph = new CImage();
    CImageLayer* layer = rawLayer(0, 2, 3, 1, -26, 1, {1, 2, 3, 4, 5, 6});
    layer->advance = 8.25;
    layer->extraWidth = -1;
    layer->anchor = 2;
    glyph->addLayer(layer);
    font.setImage(65, glyph);
    font.ascent = 14.5;
    font.descent = 3.25;
    font.lineGap = 3.0;
    font.height = 10.5;
    save(font, "base.fnt");
    const test::ToolRun run = imgset("dump base.fnt");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "type font\n"
                       "version 1\n"
                       "metrics ascent 14.5 descent 3.25 line-gap 3 height 10.5\n"
                       "ranges 0\n"
                       "images 1 slots 66\n"
                       "image 65 layers 1\n"
                       "  layer 0 slot 0 scale 2 size 2x3 position 1,-26 extra -1,0 anchor 2 level 1 advance 8.25 "
                       "bpp 1 form raw bytes 6\n");
}

// The layers drawn in order over mid-grey, tinted by the grey ramp; the
// canvas covers every layer.
TEST_F(ImagesetTool, DrawsAnImageAsPng)
{
    const test::ToolRun run = imgset("png sample.is 3 draw.png");
    ASSERT_EQ(run.status, 0) << run.err;
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgb = test::readPngRgb(home() + "/draw.png", width, height);
    ASSERT_EQ(width, 3u);
    ASSERT_EQ(height, 2u);
    const std::vector<uint8_t> expected = {
        0,   0,   0,   255, 255, 255, 255, 255, 255, // black, white, the 1-byte pixel
        128, 128, 128, 128, 128, 128, 30,  20,  10,  // grey over grey, nothing, the 4-byte pixel
    };
    EXPECT_EQ(rgb, expected);
}

// At the layers' own scale the scaled copies draw what the layers draw; at
// another scale each raw layer is resampled to its place there, and the
// layer in run form is drawn as it is.
TEST_F(ImagesetTool, DrawsAnImageAtADisplayScale)
{
    ASSERT_EQ(imgset("png sample.is 3 draw.png").status, 0);
    const test::ToolRun own = imgset("scale sample.is 3 2.0 own.png");
    ASSERT_EQ(own.status, 0) << own.err;
    uint32_t width = 0, height = 0;
    EXPECT_EQ(test::readPngRgb(home() + "/own.png", width, height), test::readPngRgb(home() + "/draw.png", width, height));

    const test::ToolRun half = imgset("scale sample.is 3 1 half.png");
    ASSERT_EQ(half.status, 0) << half.err;
    const std::vector<uint8_t> rgb = test::readPngRgb(home() + "/half.png", width, height);
    EXPECT_EQ(width, 2u);
    EXPECT_EQ(height, 2u);
    // Both one-pixel layers land on (1, 0), the 4-byte one drawn last.
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + 3, rgb.begin() + 6), (std::vector<uint8_t>{30, 20, 10}));
}

TEST_F(ImagesetTool, ReportsWhatItCannotDo)
{
    const struct {
        const char* args;
        int status;
        const char* err;
    } cases[] = {
        {"png sample.is 4 out.png", 1, "zel-imgset: The file has no image 4.\n"},
        {"dump missing.is", 1, "zel-imgset: "},
        {"dump", 2, "usage: zel-imgset dump FILE\n"},
        {"png sample.is x out.png", 2, "usage: zel-imgset dump FILE\n"},
        {"draw sample.is", 2, "usage: zel-imgset dump FILE\n"},
        {"scale sample.is 3 0 out.png", 2, "usage: zel-imgset dump FILE\n"},
        {"scale sample.is 3 nan out.png", 2, "usage: zel-imgset dump FILE\n"},
        {"scale sample.is 3 1.5x out.png", 2, "usage: zel-imgset dump FILE\n"},
        {"scale sample.is 9 1.5 out.png", 1, "zel-imgset: The file has no image 9.\n"},
    };
    for (const auto& c : cases) {
        const test::ToolRun run = imgset(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.args << ": " << run.err;
    }
    // A damaged file: the reader's error, nothing printed.
    std::string bytes = test::readFileText(home() + "/sample.is");
    bytes.resize(bytes.size() - 5);
    std::ofstream(home() + "/cut.is", std::ios::binary) << bytes;
    const test::ToolRun run = imgset("dump cut.is");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
}
