#include "support/PngImage.h"

#include "common/PngFile.h"

#include <png.h>

#include <cstring>

namespace zel::test {

std::vector<uint8_t> rgbOf(const CPixelView& image)
{
    std::vector<uint8_t> rgb(size_t(image.width) * size_t(image.height) * 3);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* s = image.pixels + size_t(y) * size_t(image.stride);
        uint8_t* d = rgb.data() + size_t(y) * size_t(image.width) * 3;
        for (int32_t x = 0; x < image.width; ++x)
            std::memcpy(d + 3 * x, s + 4 * x, 3);
    }
    return rgb;
}

std::string writeRgbPng(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return "an image without pixels cannot be written as PNG";
    const std::string reason = png::writeRgbFile(path, rgb, width, height);
    return reason.empty() ? reason : "cannot write " + path + ": " + reason;
}

std::string writePng(const std::string& path, const CPixelView& image)
{
    if (image.pixels == nullptr || image.width < 1 || image.height < 1)
        return "an image without pixels cannot be written as PNG";
    const std::vector<uint8_t> rgb = rgbOf(image);
    return writeRgbPng(path, rgb.data(), uint32_t(image.width), uint32_t(image.height));
}

std::vector<uint8_t> readPngRgb(const std::string& path, uint32_t& width, uint32_t& height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    width = height = 0;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return rgb;
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        rgb.clear();
        return rgb;
    }
    width = image.width;
    height = image.height;
    return rgb;
}

} // namespace zel::test
