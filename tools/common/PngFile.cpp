/*
 * Passes pixels to and from libpng's simplified API, in which one png_image carries the size, the
 * pixel format and the error text. The writer turns a failure into that text, the reader into an
 * empty vector.
 */
#include "common/PngFile.h"

#include <png.h>

#include <cstring>

namespace zel::png {

std::string writeRgbFile(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height,
                         Compression compression)
{
    if (width == 0 || height == 0)
        return "an image without pixels";
    png_image image;
    // libpng expects the struct zeroed, with only the version set, before its first call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    if (compression == Compression::Fast)
        image.flags |= PNG_IMAGE_FLAG_FAST;
    // The row stride counts components, not pixels: 100 pixels step by 300.
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb, png_int_32(3 * width), nullptr) == 0) {
        const std::string reason = image.message;
        png_image_free(&image);
        // An empty string would read as success.
        return reason.empty() ? "libpng gave no reason" : reason;
    }
    return std::string();
}

std::vector<uint8_t> readRgbFile(const std::string& path, uint32_t& width, uint32_t& height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    width = height = 0;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return rgb;
    // Set between begin and finish, so that libpng converts other layouts to RGB and
    // PNG_IMAGE_SIZE counts three bytes a pixel: 10 x 4 gives 120.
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

} // namespace zel::png
