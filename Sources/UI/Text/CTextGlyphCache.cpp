/*
 * Keeps a table of glyph images and scaled advances per style slot, so that wrapping need not ask
 * the font for each low character code. update must run before lookup or row, since it fills the
 * table and also stores the fonts and scale that lookup uses for higher codes.
 */
#include "UI/Text/CTextGlyphCache.h"

#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/RoundHalfAway.h"

#include <cmath>

namespace zel {

CImage* CTextGlyphCache::glyphOf(const CFont* font, uint32_t code)
{
    if (font == nullptr || code < kFirstPrintable)
        return nullptr;
    CImage* image = code < uint32_t(font->getImageCount()) ? font->getImage(int32_t(code)) : nullptr;
    // Only a missing image is replaced; one that exists without layers yields null below.
    if (image == nullptr && font->getImageCount() > kReplacementGlyph)
        image = font->getImage(kReplacementGlyph);
    return image != nullptr && !image->layers.isEmpty() ? image : nullptr;
}

CTextGlyphCache::Entry CTextGlyphCache::measure(const CFont* font, uint32_t code, double scale)
{
    Entry entry;
    entry.image = glyphOf(font, code);
    if (entry.image != nullptr) {
        const CImageLayer* layer = entry.image->layers[0];
        const double exact = layer->advance * scale * layer->invScale;
        // An exact advance of 7.6 is stored as 7 for use inside a line and 8 for its end.
        entry.floorAdvance = std::floor(exact);
        entry.roundAdvance = double(roundHalfAway(exact));
    }
    return entry;
}

void CTextGlyphCache::update(const Fonts& fonts, double scale)
{
    // Fonts are compared by pointer, so a font changed in place goes unnoticed until invalidate is
    // called.
    if (valid_ && fonts == fonts_ && scale == scale_)
        return;
    fonts_ = fonts;
    scale_ = scale;
    valid_ = true;
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        // Slots often share a font: copy what an earlier slot measured.
        int32_t same = 0;
        while (same < slot && fonts[size_t(same)] != fonts[size_t(slot)])
            ++same;
        // With fonts A, B, A, slot 2 stops at slot 0 and copies its row.
        if (same < slot) {
            entries_[size_t(slot)] = entries_[size_t(same)];
            continue;
        }
        for (uint32_t code = 0; code < kCodes; ++code)
            entries_[size_t(slot)][code] = measure(fonts[size_t(slot)], code, scale);
    }
}

} // namespace zel
