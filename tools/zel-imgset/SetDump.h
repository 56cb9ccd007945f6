#pragma once
// The text form of an image set or a font that `zel-imgset dump` prints: one
// line per item, fields as name-value pairs.

#include <cstdint>
#include <string>

namespace zel {

class CImageSet;
class CFont;

namespace tools {

// version: the file's first u32. font: the set as a font, or null.
std::string dumpSet(const CImageSet& set, const CFont* font, uint32_t version);

} // namespace tools
} // namespace zel
