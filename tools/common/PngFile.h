#pragma once
// Writes and reads 8-bit RGB pixels as PNG files through libpng: the one
// writer and reader of the tools (zel-imgset, zel-shapes, zel-vst3-check) and
// the picture tests' support.

#include <cstdint>
#include <string>
#include <vector>

namespace zel::png {

// How hard the writer compresses: Small for files that are kept (goldens,
// sheets), Fast for pictures written on every run to be looked at.
enum class Compression { Small, Fast };

// rgb: width x height pixels of red, green, blue, rows top to bottom without
// padding. Returns "" when written, else the reason (libpng's message).
std::string writeRgbFile(const std::string& path, const uint8_t* rgb, uint32_t width, uint32_t height,
                         Compression compression = Compression::Small);

// The file's pixels as RGB rows without padding, with its size; empty (and
// a size of 0 x 0) when it cannot be read.
std::vector<uint8_t> readRgbFile(const std::string& path, uint32_t& width, uint32_t& height);

} // namespace zel::png
