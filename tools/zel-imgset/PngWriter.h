#pragma once
// Writes 8-bit RGB pixels as a PNG file (libpng).

#include "Core/CError.h"

#include <cstdint>
#include <string>

namespace zel::tools {

// rgb: width x height pixels of red, green, blue, rows top to bottom.
CError* writeRgbPng(const std::string& path, const uint8_t* rgb, int32_t width, int32_t height);

} // namespace zel::tools
