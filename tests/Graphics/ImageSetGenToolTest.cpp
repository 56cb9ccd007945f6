// zel-isgen on descriptions of its own: the sets it draws (pieces, frames,
// pixel formats, levels, the same bytes on every run) and the descriptions
// it refuses, naming the line.

#include "Core/CString.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"

#include "support/ToolRun.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace zel;

namespace {

using zel::test::home;

// Each call overwrites the same sets.txt, which is the name the error messages carry. The output
// stream is a temporary, closed before the tool starts, and the quotes keep paths with spaces in
// one argument.
test::ToolRun isgen(const std::string& description, const std::string& outDir)
{
    std::ofstream(home() + "/sets.txt", std::ios::binary) << description;
    return test::runTool(home(), ZEL_ISGEN_TOOL, "'" + home() + "/sets.txt' '" + outDir + "'");
}

// The tests below rely on the numbers used here. "nine 1 6 2" fills images 1 to 9 of the panel
// from a canvas of 6 + 2 + 6 = 14 units, which the first rrect covers. The three frames take
// numbers 0 to 2 of the pointer, so the next image is 3; more frames would run into it.
const char kDescription[] = "# a panel and a turning pointer\n"
                            "set panel\n"
                            "range \"\" 1 8\n"
                            "nine 1 6 2\n"
                            "layer 0 90\n"
                            "rrect 40 0 0 14 14 4\n"
                            "rrect 90 2 2 10 10 2\n"
                            "layer 1 255\n"
                            "line 255 2 3 1 11 1\n"
                            "set pointer\n"
                            "range Turn 0 2\n"
                            "image 0 20 20\n"
                            "frames 3 180 0\n"
                            "layer 0 255\n"
                            "rot line 255 3 10 2 10 8\n"
                            "image 3 8 4\n"
                            "layer 0 255 rgba\n"
                            "hue 255 0 0 8 4\n"
                            "image 4 8 8 at=-4,-2\n"
                            "layer 0 255\n"
                            "disc 255 4 4 8\n"
                            "image 5 8 8\n"
                            "layer 0 255 rgba\n"
                            "tonefield 255 0 0 8 8\n";

TEST(ImageSetGenTool, DrawsPiecesFramesAndFormatsTheSameOnEveryRun)
{
    // A good description leaves stderr empty. It gives one file per set, named after the set with
    // the ending .is.
    const test::ToolRun run = isgen(kDescription, home() + "/out");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    CImageSet panel;
    ASSERT_OK(panel.load(CString::fromUtf8(home() + "/out/panel.is")));
    EXPECT_EQ(panel.findRange(CString::empty()), 1);
    // The pieces start at 1, so number 0 is a hole and reads as null.
    EXPECT_EQ(panel.getImage(0), nullptr);
    // Width and height of each piece in number order: four edges of 2 x 6 or 6 x 2, four corners
    // of 6 x 6, then the 2 x 2 centre.
    const int32_t sizes[9][2] = {{2, 6}, {6, 2}, {6, 2}, {2, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {2, 2}};
    for (int32_t piece = 0; piece < 9; ++piece) {
        SCOPED_TRACE(piece);
        const CImage* image = panel.getImage(1 + piece);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->layers.count(), 2);
        const CImageLayer& body = *image->layers[0];
        EXPECT_EQ(body.width, sizes[piece][0]);
        EXPECT_EQ(body.height, sizes[piece][1]);
        EXPECT_EQ(body.scale, 2.0);
        EXPECT_EQ(body.bytesPerPixel, 2);
        // Both levels are the ones given on the layer lines, 90 and 255.
        EXPECT_EQ(body.level, 90);
        EXPECT_EQ(image->layers[1]->colorSlot, 1);
        EXPECT_EQ(image->layers[1]->level, 255);
    }
    // the centre piece is the body's shade, opaque
    const uint8_t* centre = panel.getImage(9)->layers[0]->pixelBytes();
    // Four pixels of two bytes, shade first and coverage second. The centre spans 6 to 8 on both
    // axes, well inside the second rrect, which runs from 2 to 12 and hides the shade 40 beneath
    // it.
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(centre[2 * i], 90);
        EXPECT_EQ(centre[2 * i + 1], 255);
    }

    CImageSet pointer;
    ASSERT_OK(pointer.load(CString::fromUtf8(home() + "/out/pointer.is")));
    // frame 0 points up, frame 2 down: the stroke's pixels move to the
    // other half
    auto coverageAbove = [&](int32_t frame) {
        const CImageLayer& layer = *pointer.getImage(frame)->layers[0];
        // Sums the coverage byte, the second of each 2-byte pixel, separately for rows 0 to 9 and
        // rows 10 to 19. The stroke is described from y = 2 to y = 8, so unturned it lies wholly
        // in the upper half; a half turn about the centre takes it to 12 to 18.
        int32_t above = 0, below = 0;
        for (int32_t y = 0; y < layer.height; ++y)
            for (int32_t x = 0; x < layer.width; ++x)
                (y < layer.height / 2 ? above : below) += layer.pixelBytes()[(y * layer.width + x) * 2 + 1];
        return above > below;
    };
    EXPECT_TRUE(coverageAbove(0));
    EXPECT_FALSE(coverageAbove(2));
    const CImageLayer& strip = *pointer.getImage(3)->layers[0];
    EXPECT_EQ(strip.bytesPerPixel, 4);
    EXPECT_EQ(strip.pixelByteCount(), 8u * 4u * 4u);
    // the hue falls from a full turn at the top to 0 at the bottom: the
    // top row is red turning to magenta, the bottom row red turning to
    // yellow (blue, green, red, alpha)
    const uint8_t* top = strip.pixelBytes();
    // Skips three rows of 8 pixels with 4 bytes each, 96 bytes, to reach the last of the four
    // rows.
    const uint8_t* bottom = top + 3 * 8 * 4;
    EXPECT_GT(top[0], 0);
    EXPECT_EQ(top[1], 0);
    EXPECT_EQ(top[2], 255);
    EXPECT_EQ(top[3], 255);
    EXPECT_EQ(bottom[0], 0);
    EXPECT_GT(bottom[1], 0);
    EXPECT_EQ(bottom[2], 255);
    // the tone field: nearly opaque white at the top-left, opaque black
    // along the bottom, nearly clear at the top-right where the hue shows
    const CImageLayer& field = *pointer.getImage(5)->layers[0];
    ASSERT_EQ(field.bytesPerPixel, 4);
    // Address of a 4-byte pixel, whose byte 2 is red and byte 3 alpha. Pixel (0, 7) starts at byte
    // (7 * 8 + 0) * 4 = 224.
    const auto fieldPixel = [&](int32_t x, int32_t y) { return field.pixelBytes() + (y * field.width + x) * 4; };
    EXPECT_GT(fieldPixel(0, 0)[2], 225);
    EXPECT_GT(fieldPixel(0, 0)[3], 225);
    EXPECT_LT(fieldPixel(0, 7)[2], 20);
    EXPECT_GT(fieldPixel(0, 7)[3], 225);
    EXPECT_LT(fieldPixel(7, 7)[2], 20);
    EXPECT_GT(fieldPixel(7, 7)[3], 225);
    EXPECT_LT(fieldPixel(7, 0)[3], 40);
    // a glow placed around its image's origin
    const CImageLayer& glow = *pointer.getImage(4)->layers[0];
    // The at= pair of the image line ends up in the layer's x and y. The strip, described without
    // at=, stays at 0.
    EXPECT_EQ(glow.x, -4);
    EXPECT_EQ(glow.y, -2);
    EXPECT_EQ(strip.x, 0);

    // A second directory keeps the first run's files, so the two results can be compared byte for
    // byte.
    const test::ToolRun again = isgen(kDescription, home() + "/again");
    ASSERT_EQ(again.status, 0) << again.err;
    for (const char* name : {"/panel.is", "/pointer.is"})
        EXPECT_EQ(test::readFileText(home() + "/again" + name), test::readFileText(home() + "/out" + name)) << name;
}

TEST(ImageSetGenTool, RefusesWrongDescriptionsNamingTheLine)
{
    // In each case the faulty line is the last one, and lines count from 1. The entries "1,2y" and
    // "2z5" begin like numbers, so they check that trailing characters are refused rather than
    // ignored.
    const struct {
        const char* description;
        const char* message;
    } cases[] = {
        {"image 0 4 4\n", "sets.txt:1: 'image' before the first set"},
        {"set a\nlayer 0 3\n", "sets.txt:2: 'layer' before the set's first image"},
        {"set a\nimage 0 4 4\nrect 255 0 0 1 1\n", "sets.txt:3: 'rect' before the image's first layer"},
        {"set a\nimage 0 4 4\nlayer 0 -1\n", "sets.txt:3: a layer's level lies in 0..255"},
        {"set a\nimage 0 0 4\n", "sets.txt:2: image needs a number and a size"},
        {"set a\nimage 0 4 4 at=1\n", "sets.txt:2: at= needs two whole numbers"},
        {"set a\nimage 0 4 4 at=1,2y\n", "sets.txt:2: at= needs two whole numbers"},
        {"set a\nimage 0 4 4\nlayer 0 3\ndisc 255 1 1\n", "sets.txt:4: disc needs at least 3 numbers"},
        {"set a\nimage 0 4 4\nlayer 0 3\ndisc 2z5 1 1 2\n", "sets.txt:4: bad shade 2z5"},
        {"set a\nimage 0 4 4\nlayer 0 3\nline 255 40 0 0 4 4\n", "sets.txt:4: a brush's diameter"},
        {"set a\nimage 0 4 4\nlayer 0 3\nstar 255 1 1\n", "sets.txt:4: unknown primitive star"},
        {"set a\nnine 1 4 2\nframes 3 90 0\n", "sets.txt:3: frames needs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const test::ToolRun run = isgen(c.description, home() + "/bad");
        EXPECT_EQ(run.status, 1);
        // Looks for the message anywhere in stderr, because some entries give only its beginning,
        // such as "frames needs".
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

} // namespace
