#include "PngWriter.h"

#include "Core/CString.h"

#include <png.h>

#include <cstring>

namespace zel::tools {

CError* writeRgbPng(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb, 3 * width, nullptr) == 0) {
        const std::string reason = image.message;
        png_image_free(&image);
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_zelimgset_png Unable to write '%1' (%2).",
                           CString::fromUtf8(path), CString::fromUtf8(reason));
    }
    return nullptr;
}

} // namespace zel::tools
