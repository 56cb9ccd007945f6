/*
 * Reads the headless desktop's pixels, straight from one window's framebuffer or composed into an
 * image that owns them, and hands a view of them to the PNG writer.
 */
#include "support/WindowCapture.h"

namespace zel::test {

CPixelView windowPixels(const CHeadlessPlatformUI& ui, ViewHandle view)
{
    CHeadlessPlatformUI::CFramebuffer fb = ui.framebuffer(view);
    return CPixelView{fb.pixels, fb.width, fb.height, fb.stride};
}

CDesktopImage desktopImage(const CHeadlessPlatformUI& ui, double factor)
{
    CDesktopImage image;
    // A factor of zero or below takes the largest backing factor: with screens at 1 and 2, 0
    // composes at 2.
    image.pixels = ui.composeDesktop(factor > 0 ? factor : ui.largestBackingScale(), image.width, image.height,
                                     image.origin);
    return image;
}

std::string writeWindowPng(const std::string& path, const CHeadlessPlatformUI& ui, ViewHandle view)
{
    CPixelView pixels = windowPixels(ui, view);
    if (pixels.pixels == nullptr || pixels.width <= 0 || pixels.height <= 0)
        return "no such window, or it has no pixels";
    return writePng(path, pixels);
}

std::string writeDesktopPng(const std::string& path, const CHeadlessPlatformUI& ui, double factor)
{
    CDesktopImage image = desktopImage(ui, factor);
    return writePng(path, image.view());
}

} // namespace zel::test
