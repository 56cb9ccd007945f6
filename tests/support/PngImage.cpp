/*
 * Packs 4-byte pixel views into RGB rows for the PNG functions and reports failures as text, empty
 * on success.
 */
#include "support/PngImage.h"

#include "common/PngFile.h"

#include <cstring>

namespace zel::test {

std::vector<uint8_t> rgbOf(const CPixelView& image)
{
    std::vector<uint8_t> rgb(size_t(image.width) * size_t(image.height) * 3);
    // Plain byte copies: the tests' builds are unoptimised and sanitised,
    // where a call per pixel costs seconds on a big window.
    uint8_t* d = rgb.data();
    for (int32_t y = 0; y < image.height; ++y) {
        // Rows start stride bytes apart, so padding is skipped: with width 2 and stride 12, row 0
        // ends at byte 8 and row 1 starts at byte 12.
        const uint8_t* s = image.pixels + size_t(y) * size_t(image.stride);
        for (const uint8_t* end = s + size_t(image.width) * 4; s != end; s += 4, d += 3) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    return rgb;
}

std::string writeRgbPng(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height,
                        png::Compression compression)
{
    if (width == 0 || height == 0)
        return "an image without pixels cannot be written as PNG";
    const std::string reason = png::writeRgbFile(path, rgb, width, height, compression);
    // An empty reason means success and is returned unchanged; the path goes in front of a failure
    // only.
    return reason.empty() ? reason : "cannot write " + path + ": " + reason;
}

std::string writePng(const std::string& path, const CPixelView& image)
{
    // Must come before rgbOf, which would read through a null pointer and turn a negative size
    // into a huge size_t.
    if (image.pixels == nullptr || image.width < 1 || image.height < 1)
        return "an image without pixels cannot be written as PNG";
    const std::vector<uint8_t> rgb = rgbOf(image);
    return writeRgbPng(path, rgb.data(), uint32_t(image.width), uint32_t(image.height));
}

std::vector<uint8_t> readPngRgb(const std::string& path, uint32_t& width, uint32_t& height)
{
    return png::readRgbFile(path, width, height);
}

} // namespace zel::test
