#pragma once
// PNG files of the drawing bitmaps, for the picture tests (libpng).
//
//   writePng(path, pixelView(bitmap));   // "" or what went wrong
//   std::vector<uint8_t> rgb = readPngRgb(path, width, height);
//
// A bitmap's pixels are 4 bytes, red, green, blue and one the screen does not
// show; the files hold 8-bit RGB, so that fourth byte is left out.

#include "common/PngFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zel::test {

// 4-byte pixels (red, green, blue, unused), rows `stride` bytes apart.
struct CPixelView {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

// Any bitmap with pixels(), width(), height() and stride().
template<typename Bitmap> CPixelView pixelView(const Bitmap& bitmap)
{
    return CPixelView{bitmap.pixels(), bitmap.width(), bitmap.height(), bitmap.stride()};
}

// The view as 3-byte RGB rows without padding.
std::vector<uint8_t> rgbOf(const CPixelView& image);

// Writes the view as an RGB PNG; "" when written, else the reason.
std::string writePng(const std::string& path, const CPixelView& image);
// Writes width x height RGB pixels; "" or the reason. Pictures written on
// every run to be looked at take png::Compression::Fast.
std::string writeRgbPng(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height,
                        png::Compression compression = png::Compression::Small);

// The file's pixels as RGB rows, with its size; empty when it cannot be read.
std::vector<uint8_t> readPngRgb(const std::string& path, uint32_t& width, uint32_t& height);

} // namespace zel::test
