#pragma once
// Writes 8-bit RGB pixels as a PNG file through libpng: the one writer of the
// tools (zel-imgset, zel-shapes) and the picture tests' support.

#include <cstdint>
#include <string>

namespace zel::png {

// rgb: width x height pixels of red, green, blue, rows top to bottom without
// padding. Returns "" when written, else the reason (libpng's message).
std::string writeRgbFile(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height);

} // namespace zel::png
