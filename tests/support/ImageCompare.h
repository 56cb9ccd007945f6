#pragma once
// Picture tests: a drawn image compared with its golden PNG.
//
//   EXPECT_TRUE(matchesGoldenImage("fill-blend", pixelView(bitmap)));
//   EXPECT_TRUE(matchesGoldenImage("knob", pixelView(bitmap), {.channel = 2, .maxDifferingShare = 0.01}));
//
// Goldens live in tests/data/golden/<name>.png. By default every channel of
// every pixel must be equal (what every picture drawn without a system
// library is held to); a tolerance lets a channel differ by `channel` and up
// to `maxDifferingShare` of the pixels differ by more. On a failure the
// drawn image and a diff image (differing pixels red over a faded copy of
// the golden) are written to $ZEL_TEST_OUTPUT, else the working folder (the
// build's tests folder under ctest), as <name>.actual.png and
// <name>.diff.png, and the message names them.
//
// A comparison never rewrites a golden. After an intended change regenerate
// every golden (dumps and images) with
//
//     cmake --build <build folder> --target update-golden
//
// which runs the picture tests with ZEL_UPDATE_GOLDEN set: then each
// comparison writes its golden instead. Review the new PNGs before
// committing them.

#include "support/PngImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zel::test {

struct CImageTolerance {
    // The largest difference of one channel that still counts as equal.
    int32_t channel = 0;
    // The share of pixels (0..1) that may differ by more.
    double maxDifferingShare = 0.0;
};

// Compares with the golden at goldenPath (see above); `name` names the
// failure images.
::testing::AssertionResult matchesGoldenImageAt(const std::string& goldenPath, const std::string& name,
                                                const CPixelView& actual, const CImageTolerance& tolerance);

// Compares two images in memory; on a failure writes the failure images of
// `name` as above.
::testing::AssertionResult imagesMatch(const std::string& name, const CPixelView& expected, const CPixelView& actual,
                                       const CImageTolerance& tolerance = {});

#ifdef ZEL_TEST_DATA
inline std::string goldenImagePath(const std::string& name)
{
    return std::string(ZEL_TEST_DATA "/golden/") + name + ".png";
}

inline ::testing::AssertionResult matchesGoldenImage(const std::string& name, const CPixelView& actual,
                                                     const CImageTolerance& tolerance = {})
{
    return matchesGoldenImageAt(goldenImagePath(name), name, actual, tolerance);
}
#endif

} // namespace zel::test
