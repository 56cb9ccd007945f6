#pragma once
// Threads: loaded on the main thread; once loaded, drawing threads only read
// it.
//
// A bitmap font: an image set whose image numbers are Unicode code points
// (one glyph image each, usually 1 byte per pixel with an advance), plus four
// metrics in layout units.
//
// Format (little-endian):
//   u32 version: 1; any other value reads nothing and leaves the font as it
//   was
//   the glyphs as an image set (CImageSet.h)
//   f64 ascent, f64 descent, f64 lineGap, f64 height
// An image-set part whose own version is not 1 gives no glyphs, and the
// metrics follow that version directly.

#include "Graphics/CImageSet.h"

namespace zel {

class CFont : public CImageSet {
public:
    CFont();

    uint32_t getTypeCode() const override;
    CError* read(CInputStream& in) override;
    CError* write(COutputStream& out) override;

    double ascent = 0.0;
    double descent = 0.0;
    // Stored and written back; the text layout uses ascent, descent and
    // height only.
    double lineGap = 0.0;
    double height = 0.0;
};

} // namespace zel
