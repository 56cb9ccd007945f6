#pragma once
// A font for the tests: every style slot of a font object filled with solid
// glyphs (codes 0 to 127, 8 x 16 pixels made for display scale 2, an advance
// of 10 pixels at scale 1, ascent 14.5, descent 3.25). The font object must
// live in the shared object: the layer preparation keeps its glyph layers as
// keys.

#include "Graphics/CFont.h"
#include "UI/Resources/CFontObject.h"
#include "support/GlyphImages.h"

namespace zel::test {

inline void fillTestFont(CFontObject& object)
{
    for (int32_t slot = 0; slot < CFontObject::kStyleCount; ++slot) {
        auto* font = new CFont();
        for (int32_t code = 0; code < 128; ++code)
            font->setImage(code, solidGlyph(8, 16, 0, -14, 20.0));
        font->ascent = 14.5;
        font->descent = 3.25;
        font->height = 10.5;
        object.setStyleFont(CFontObject::Style(slot), font);
    }
}

} // namespace zel::test
