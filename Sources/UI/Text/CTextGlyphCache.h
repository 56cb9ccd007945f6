#pragma once
// Main thread only, owned by one text wrapper.
//
// The glyphs of a wrapper's fonts as the wrapping loop uses them: for each
// style slot and each code below kCodes, the glyph image (or null: nothing
// is placed) and its advance at the current total scale, floored (a glyph
// inside a line) and rounded (the last glyph of a line). Rebuilt whenever
// the fonts or the scale differ, or the owner invalidates it; codes from
// kCodes up are looked up in the font each time.

#include "Core/CMemPool.h"

#include <array>
#include <cstdint>

namespace zel {

class CFont;
class CImage;

class CTextGlyphCache : public CZelMemAllocator {
public:
    static constexpr int32_t kSlots = 5;
    static constexpr uint32_t kCodes = 128;
    // A missing glyph draws this image of a font that has it.
    static constexpr int32_t kReplacementGlyph = 164;
    // Characters below this code have no glyph.
    static constexpr uint32_t kFirstPrintable = 32;

    struct Entry {
        CImage* image = nullptr;
        double floorAdvance = 0.0;
        double roundAdvance = 0.0;
    };

    using Fonts = std::array<CFont*, kSlots>;

    // Makes the table current for these fonts and this scale.
    void update(const Fonts& fonts, double scale);
    // The next update rebuilds the table whatever it is given.
    void invalidate() { valid_ = false; }

    // The glyph of a code in a slot's font and its two advances.
    Entry lookup(int32_t slot, uint32_t code) const
    {
        return code < kCodes ? entries_[size_t(slot)][code] : measure(fonts_[size_t(slot)], code, scale_);
    }

    // The table's entries of a slot, codes 0 to kCodes - 1.
    const Entry* row(int32_t slot) const { return entries_[size_t(slot)].data(); }

    // The glyph image of a character in a font, or null (nothing placed):
    // none below code 32; the image of the code, else image 164 of a font
    // that has one; an image without layers places nothing.
    static CImage* glyphOf(const CFont* font, uint32_t code);
    static Entry measure(const CFont* font, uint32_t code, double scale);

private:
    Fonts fonts_{};
    double scale_ = 0.0;
    bool valid_ = false;
    std::array<std::array<Entry, kCodes>, kSlots> entries_{};
};

} // namespace zel
