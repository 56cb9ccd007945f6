#pragma once
// Pictures of the headless desktop: one window's framebuffer (device pixels)
// or the whole desktop (the windows composited in z-order over a grey
// background), written as PNG or compared with a golden like any picture
// (support/ImageCompare.h; goldens in tests/data/golden, rewritten only by
// the update-golden build target, which runs the suites named *Picture*).
//
//   EXPECT_TRUE(matchesGoldenWindow("knob-hover", desktop.ui, view));
//   EXPECT_TRUE(matchesGoldenDesktop("two-windows", desktop.ui));

#include "Platform/CHeadlessPlatformUI.h"
#include "support/ImageCompare.h"

#include <string>
#include <vector>

namespace zel::test {

CPixelView windowPixels(const CHeadlessPlatformUI& ui, ViewHandle view);

struct CDesktopImage {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    CUIPoint origin; // the global point of the top left pixel
    CPixelView view() const { return CPixelView{pixels.data(), width, height, width * 4}; }
};
// At `factor` device pixels per point; 0: the largest backing factor of the
// screens.
CDesktopImage desktopImage(const CHeadlessPlatformUI& ui, double factor = 0);

// "" when written, else the reason.
std::string writeWindowPng(const std::string& path, const CHeadlessPlatformUI& ui, ViewHandle view);
std::string writeDesktopPng(const std::string& path, const CHeadlessPlatformUI& ui, double factor = 0);

#ifdef ZEL_TEST_DATA
inline ::testing::AssertionResult matchesGoldenWindow(const std::string& name, const CHeadlessPlatformUI& ui,
                                                      ViewHandle view, const CImageTolerance& tolerance = {})
{
    return matchesGoldenImage(name, windowPixels(ui, view), tolerance);
}
inline ::testing::AssertionResult matchesGoldenDesktop(const std::string& name, const CHeadlessPlatformUI& ui,
                                                       const CImageTolerance& tolerance = {}, double factor = 0)
{
    CDesktopImage image = desktopImage(ui, factor);
    return matchesGoldenImage(name, image.view(), tolerance);
}
#endif

} // namespace zel::test
