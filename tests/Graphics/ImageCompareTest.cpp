// The picture-test helpers of tests/support: PNG round trips of bitmaps and
// the comparison with its tolerances and failure images.
#include "Graphics/CLinearBitmap.h"

#include "BitmapFixtures.h"
#include "support/ImageCompare.h"
#include "support/PngImage.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace zel;

namespace {

using zel::test::home;

// A file that cannot be opened for reading counts as absent.
bool exists(const std::string& path)
{
    return std::ifstream(path).good();
}

// The image has 13 x 5 = 65 pixels, the total behind the shares and messages below. The fixed seed
// gives the same pixels on every run.
class ImageCompare : public ::testing::Test {
protected:
    // ZEL_TEST_OUTPUT sends the failure images to the test's home directory, where the tests look
    // for them.
    void SetUp() override
    {
        std::mt19937 rng(3);
        image.resize(13, 5, CLinearBitmap::NewPixels::Uncleared);
        test::fillRandom(image, rng);
        ::setenv("ZEL_TEST_OUTPUT", home().c_str(), 1);
    }
    // The environment belongs to the whole process, so the variable would otherwise still be set
    // for later tests.
    void TearDown() override { ::unsetenv("ZEL_TEST_OUTPUT"); }
    CLinearBitmap image;
};

TEST_F(ImageCompare, PngKeepsBytesZeroToTwo)
{
    const std::string path = home() + "/round.png";
    ASSERT_EQ(test::writePng(path, test::pixelView(image)), "");
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> rgb = test::readPngRgb(path, width, height);
    EXPECT_EQ(width, 13u);
    EXPECT_EQ(height, 5u);
    EXPECT_EQ(rgb, test::rgbOf(test::pixelView(image)));
    // writePng returns an error text, empty on success; a view without pixels must give an error.
    EXPECT_NE(test::writePng(home() + "/empty.png", test::CPixelView{}), "");
}

TEST_F(ImageCompare, ToleranceAndShareOfDifferingPixels)
{
    const std::string golden = home() + "/golden.png";
    ASSERT_EQ(test::writePng(golden, test::pixelView(image)), "");
    CLinearBitmap drawn;
    drawn.copyFrom(image);
    // Byte 3 is not compared; one channel of one pixel off by 3.
    drawn.pixelAt(4, 2)[3] ^= 0xFF;
    EXPECT_TRUE(test::matchesGoldenImageAt(golden, "same", test::pixelView(drawn), {}));
    // Moves the byte toward the middle of its range, up from below 128 and down otherwise, so it
    // cannot wrap and the difference is exactly 3.
    drawn.pixelAt(4, 2)[1] = uint8_t(drawn.pixelAt(4, 2)[1] + (drawn.pixelAt(4, 2)[1] < 128 ? 3 : -3));
    // The braces hold the channel tolerance and the largest share of differing pixels. Both limits
    // are inclusive: a difference of 3 passes at 3, and one pixel in 65 passes at 1.0 / 65.
    EXPECT_TRUE(test::matchesGoldenImageAt(golden, "within", test::pixelView(drawn), {3, 0.0}));
    EXPECT_TRUE(test::matchesGoldenImageAt(golden, "share", test::pixelView(drawn), {0, 1.0 / 65}));
    // A comparison that passes leaves no image behind.
    EXPECT_FALSE(exists(home() + "/within.actual.png"));

    // The result is kept in a variable so that its message can be checked as well as the outcome.
    const ::testing::AssertionResult r = test::matchesGoldenImageAt(golden, "off", test::pixelView(drawn), {2, 0.0});
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("1 of 65 pixels differ by more than 2"), std::string::npos) << r.message();
    EXPECT_NE(std::string(r.message()).find(home() + "/off.diff.png"), std::string::npos) << r.message();
    uint32_t width = 0, height = 0;
    EXPECT_EQ(test::readPngRgb(home() + "/off.actual.png", width, height), test::rgbOf(test::pixelView(drawn)));
    const std::vector<uint8_t> diff = test::readPngRgb(home() + "/off.diff.png", width, height);
    ASSERT_EQ(diff.size(), 13u * 5u * 3u);
    // The changed pixel (4, 2) is number 2 * 13 + 4 = 30, at byte 90 of the RGB data. The diff
    // image marks it with full red and no green.
    EXPECT_EQ(diff[(2 * 13 + 4) * 3], 255);
    EXPECT_EQ(diff[(2 * 13 + 4) * 3 + 1], 0);
    // The golden itself stays as it was.
    EXPECT_EQ(test::readPngRgb(golden, width, height), test::rgbOf(test::pixelView(image)));
}

TEST_F(ImageCompare, SizeMismatchAndMissingGolden)
{
    // One column narrower than the golden, so the sizes differ and the message has to name both.
    CLinearBitmap smaller;
    smaller.resize(12, 5, CLinearBitmap::NewPixels::Cleared);
    const std::string golden = home() + "/sized.png";
    ASSERT_EQ(test::writePng(golden, test::pixelView(image)), "");
    const ::testing::AssertionResult r = test::matchesGoldenImageAt(golden, "sized", test::pixelView(smaller), {});
    EXPECT_FALSE(r);
    EXPECT_NE(std::string(r.message()).find("drawn 12 x 5, expected 13 x 5"), std::string::npos) << r.message();
    // A missing golden fails the comparison and is not created from the drawn image; that image is
    // saved only as the actual one, and the message points to update-golden.
    const ::testing::AssertionResult missing =
        test::matchesGoldenImageAt(home() + "/none.png", "none", test::pixelView(image), {});
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("update-golden"), std::string::npos);
    EXPECT_FALSE(exists(home() + "/none.png"));
    EXPECT_TRUE(exists(home() + "/none.actual.png"));
}

} // namespace
