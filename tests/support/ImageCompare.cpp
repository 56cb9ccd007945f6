/*
 * Compares drawn pictures with expected ones as RGB bytes and turns the outcome into a gtest
 * result. The golden route either writes the drawn picture as the new golden or reads the PNG and
 * hands it to the same comparison that two in-memory images use. That comparison checks the sizes
 * first, then counts the pixels beyond the channel tolerance and judges their share. Its failures
 * write the pictures through one helper, whose text is added to the message.
 */
#include "support/ImageCompare.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace zel::test {

namespace {

// Slashes become underscores so that the name stays one file in one folder: "ui/knob" with
// ".diff.png" gives "./ui_knob.diff.png" when the folder variable is unset or empty.
std::string outputPath(const std::string& name, const char* suffix)
{
    const char* folder = std::getenv("ZEL_TEST_OUTPUT");
    std::string file = name;
    std::replace(file.begin(), file.end(), '/', '_');
    return std::string(folder != nullptr && *folder != '\0' ? folder : ".") + "/" + file + suffix;
}

// Red where a pixel differs beyond the tolerance, elsewhere the expected
// pixel faded toward white.
std::vector<uint8_t> diffImage(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual,
                               int32_t channel)
{
    // Both buffers must have the same length, because `actual` is read at the offsets of
    // `expected`.
    std::vector<uint8_t> diff(expected.size());
    for (size_t i = 0; i + 2 < expected.size(); i += 3) {
        bool differs = false;
        for (size_t c = 0; c < 3; ++c)
            differs = differs || std::abs(int(expected[i + c]) - int(actual[i + c])) > channel;
        // The fade maps 0 to 192 and 255 to 192 + 63 = 255, so it cannot overflow a byte.
        for (size_t c = 0; c < 3; ++c)
            diff[i + c] = differs ? (c == 0 ? 255 : 0) : uint8_t(192 + expected[i + c] / 4);
    }
    return diff;
}

// Writes the actual image (and the diff when the sizes agree) and returns
// where, for the failure message.
std::string writeFailureImages(const std::string& name, const std::vector<uint8_t>& actual, uint32_t width,
                               uint32_t height, const std::vector<uint8_t>* expected, int32_t channel)
{
    // A null `expected` means there is no picture of the same size to diff against. A write error
    // takes the place of the path in the text, so the comparison's own failure is still reported.
    std::string written;
    const std::string actualPath = outputPath(name, ".actual.png");
    const std::string error = writeRgbPng(actualPath, actual.data(), width, height);
    written += error.empty() ? "\n  drawn image: " + actualPath : "\n  " + error;
    if (expected != nullptr) {
        const std::string diffPath = outputPath(name, ".diff.png");
        const std::string diffError = writeRgbPng(diffPath, diffImage(*expected, actual, channel).data(), width, height);
        written += diffError.empty() ? "\n  differences: " + diffPath : "\n  " + diffError;
    }
    return written;
}

::testing::AssertionResult compareRgb(const std::string& name, const std::vector<uint8_t>& expected,
                                      uint32_t expectedWidth, uint32_t expectedHeight, const CPixelView& actual,
                                      const CImageTolerance& tolerance)
{
    const std::vector<uint8_t> drawn = rgbOf(actual);
    const uint32_t width = uint32_t(actual.width), height = uint32_t(actual.height);
    // The loop below indexes both buffers with one offset, so different sizes have to end here,
    // without a diff image.
    if (width != expectedWidth || height != expectedHeight) {
        return ::testing::AssertionFailure()
            << name << ": drawn " << width << " x " << height << ", expected " << expectedWidth << " x "
            << expectedHeight << writeFailureImages(name, drawn, width, height, nullptr, tolerance.channel);
    }
    size_t differing = 0, firstX = 0, firstY = 0;
    int32_t largest = 0;
    for (size_t p = 0; p < size_t(width) * height; ++p) {
        int32_t worst = 0;
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int32_t(expected[3 * p + c]) - int32_t(drawn[3 * p + c])));
        // The count rises only when the tolerance is exceeded, and its old value of 0 marks the
        // first such pixel. In a picture 10 wide, p = 23 is reported as (3, 2).
        if (worst > tolerance.channel && differing++ == 0) {
            firstX = p % width;
            firstY = p / width;
        }
        largest = std::max(largest, worst);
    }
    // With 3 of 300 pixels differing the share is 0.01, which a limit of 0.01 still accepts. The
    // test for zero also decides for images without pixels, where the share would be 0/0.
    const double share = double(differing) / (double(width) * height);
    if (differing == 0 || share <= tolerance.maxDifferingShare)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << ": " << differing << " of " << size_t(width) * height
                                         << " pixels differ by more than " << tolerance.channel << " (share " << share
                                         << ", allowed " << tolerance.maxDifferingShare << "), the first at ("
                                         << firstX << ", " << firstY << "), the largest difference " << largest
                                         << writeFailureImages(name, drawn, width, height, &expected,
                                                               tolerance.channel);
}

} // namespace

::testing::AssertionResult matchesGoldenImageAt(const std::string& goldenPath, const std::string& name,
                                                const CPixelView& actual, const CImageTolerance& tolerance)
{
    // Checked before the update branch, so that an empty drawing is not written as a golden.
    if (actual.pixels == nullptr || actual.width < 1 || actual.height < 1)
        return ::testing::AssertionFailure() << name << ": the drawn image has no pixels";
    // Being set is enough, even to an empty value; the old golden is not read in this mode.
    if (std::getenv("ZEL_UPDATE_GOLDEN") != nullptr) {
        const std::string error = writePng(goldenPath, actual);
        if (!error.empty())
            return ::testing::AssertionFailure() << name << ": " << error;
        std::printf("wrote %s\n", goldenPath.c_str());
        return ::testing::AssertionSuccess();
    }
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> expected = readPngRgb(goldenPath, width, height);
    // An empty result counts as a missing golden. The drawn image is still written, so there is a
    // picture to look at.
    if (expected.empty()) {
        return ::testing::AssertionFailure()
            << name << ": no golden image at " << goldenPath
            << " (make it with `cmake --build <build folder> --target update-golden` and review it)"
            << writeFailureImages(name, rgbOf(actual), uint32_t(actual.width), uint32_t(actual.height), nullptr,
                                  tolerance.channel);
    }
    ::testing::AssertionResult r = compareRgb(name, expected, width, height, actual, tolerance);
    // The hint is added here and not in compareRgb, because imagesMatch shares that function and
    // has no golden to regenerate.
    if (!r)
        r << "\nIf the change is intended, regenerate the goldens with"
             " `cmake --build <build folder> --target update-golden` and review them.";
    return r;
}

::testing::AssertionResult imagesMatch(const std::string& name, const CPixelView& expected, const CPixelView& actual,
                                       const CImageTolerance& tolerance)
{
    // Does not look at the update variable, so this comparison is made even while goldens are
    // being regenerated.
    return compareRgb(name, rgbOf(expected), uint32_t(expected.width), uint32_t(expected.height), actual, tolerance);
}

} // namespace zel::test
