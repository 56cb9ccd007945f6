// zel-fontgen on recipes of its own: the fonts it writes and the recipes
// and faces it refuses. It renders Debian's DejaVu faces, as the build does.

#include "Core/CString.h"
#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"

#include "support/ToolRun.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace zel;

namespace {

const std::string kFaces = "/usr/share/fonts/truetype/dejavu/";

using zel::test::home;

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

test::ToolRun fontgen(const std::string& recipe, const std::string& outDir)
{
    writeText(home() + "/recipe.txt", recipe);
    return test::runTool(home(), ZEL_FONTGEN_TOOL, "'" + home() + "/recipe.txt' '" + outDir + "'");
}

TEST(FontGenTool, WritesEveryFontOfTheRecipe)
{
    // a face beside the recipe, named relative to it
    const std::string faceCopy = home() + "/DejaVuSansCondensed.ttf";
    writeText(faceCopy, test::readFileText(kFaces + "DejaVuSansCondensed.ttf"));
    const test::ToolRun run = fontgen("# comment\n\n"
                                      "plain  " +
                                          kFaces +
                                          "DejaVuSans.ttf  21  14.5 3.25 3.0 10.5\n"
                                          "  narrow DejaVuSansCondensed.ttf 16 10.375 2.125 1.625 8.0\n",
                                      home() + "/out");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    CFont plain;
    CFont narrow;
    ASSERT_OK(plain.load(CString::fromUtf8(home() + "/out/plain.fnt")));
    ASSERT_OK(narrow.load(CString::fromUtf8(home() + "/out/narrow.fnt")));
    EXPECT_EQ(narrow.ascent, 10.375);
    EXPECT_EQ(narrow.descent, 2.125);
    EXPECT_EQ(narrow.lineGap, 1.625);
    EXPECT_EQ(narrow.height, 8.0);
    int32_t glyphs = 0;
    for (const CImage* image : narrow.images())
        glyphs += image != nullptr ? 1 : 0;
    EXPECT_EQ(glyphs, 194);

    // the em sets the size: a smaller condensed "M" is narrower and advances
    // less; the advance is the unhinted one, not rounded to whole pixels
    const CImageLayer* big = plain.getImage('M')->layers[0];
    const CImageLayer* small = narrow.getImage('M')->layers[0];
    EXPECT_GT(big->width, small->width);
    EXPECT_GT(big->advance, small->advance);
    EXPECT_NE(big->advance, double(int64_t(big->advance)));
    // origin on the baseline: "M" stands on it, "g" reaches below it
    EXPECT_EQ(big->y + big->height, 0);
    EXPECT_LT(big->y, 0);
    const CImageLayer* g = plain.getImage('g')->layers[0];
    EXPECT_GT(g->y + g->height, 0);
}

TEST(FontGenTool, RefusesBadRecipesAndFaces)
{
    const std::string face = kFaces + "DejaVuSans.ttf";
    writeText(home() + "/not-a-face.ttf", "not a face");
    const struct {
        const char* label;
        std::string recipe;
        std::string error; // the start of standard error
    } cases[] = {
        {"fields", "a " + face + " 21 14.5 3.25 3.0\n", "zel-fontgen: " + home() + "/recipe.txt:1: expected 7 fields"},
        {"em", "# x\na " + face + " 0 14.5 3.25 3.0 10.5\n", "zel-fontgen: " + home() + "/recipe.txt:2: the em '0'"},
        {"metric", "a " + face + " 21 14.5 x 3.0 10.5\n", "zel-fontgen: " + home() + "/recipe.txt:1: the metric 'x'"},
        {"twice", "a " + face + " 21 1 1 1 1\na " + face + " 20 1 1 1 1\n",
         "zel-fontgen: " + home() + "/recipe.txt:2: the font 'a' is listed twice."},
        {"name", "../a " + face + " 21 1 1 1 1\n", "zel-fontgen: " + home() + "/recipe.txt:1: the name '../a'"},
        {"empty", "# nothing\n", "zel-fontgen: " + home() + "/recipe.txt:0: the recipe lists no font."},
        {"missing face", "a missing.ttf 21 1 1 1 1\n",
         "zel-fontgen: Opening the face '" + home() + "/missing.ttf' failed"},
        {"not a face", "a not-a-face.ttf 21 1 1 1 1\n",
         "zel-fontgen: Opening the face '" + home() + "/not-a-face.ttf' failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const test::ToolRun run = fontgen(c.recipe, home() + "/refused");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.substr(0, c.error.size()), c.error) << run.err;
    }
    EXPECT_EQ(test::runTool(home(), ZEL_FONTGEN_TOOL, "recipe.txt").status, 2);
}

} // namespace
