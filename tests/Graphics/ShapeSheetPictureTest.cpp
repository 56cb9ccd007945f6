// zel-shapes draws the demonstration sheet of the shape drawers; the sheet
// is held against its golden image at exact pixels.
#include "support/ImageCompare.h"
#include "support/PngImage.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace zel;

namespace {

using zel::test::home;

// Runs the sheet tool as a separate process, reads back the PNG it wrote and compares it with the
// stored golden image. The second test checks the tool's exit status and error text when it cannot
// draw.
TEST(ShapeSheetPicture, TheSheetMatchesItsGolden)
{
    const test::ToolRun run = test::runTool(home(), ZEL_SHAPES_TOOL, "shape-sheet.png");
    ASSERT_EQ(run.status, 0) << run.err;
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgb = test::readPngRgb(home() + "/shape-sheet.png", width, height);
    ASSERT_FALSE(rgb.empty());
    // The view expects four bytes per pixel, so each RGB triple gains an opaque fourth byte. The
    // view points into this vector, which must outlive it.
    std::vector<uint8_t> pixels;
    for (size_t i = 0; i < rgb.size(); i += 3)
        pixels.insert(pixels.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    const test::CPixelView sheet{pixels.data(), int32_t(width), int32_t(height), int32_t(width) * 4};
    EXPECT_TRUE(test::matchesGoldenImage("shape-sheet", sheet));
}

TEST(ShapeSheetTool, AWrongCommandLineExitsWithTwo)
{
    const test::ToolRun run = test::runTool(home(), ZEL_SHAPES_TOOL, "");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "usage: zel-shapes OUT.png\n");
    // A well-formed command line whose file cannot be written gives 1, not 2.
    EXPECT_EQ(test::runTool(home(), ZEL_SHAPES_TOOL, "no-such-folder/sheet.png").status, 1);
}

} // namespace
