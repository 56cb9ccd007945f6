#pragma once
// One font face opened through FreeType at one pixel size, turning
// characters into glyph images of a bitmap font: per glyph one layer of
// 8-bit anti-aliased coverage (light hinting) made for display scale 2.0,
// origin on the baseline, with the unhinted advance in pixels. For display
// scale 1.0, where the glyphs are halved: the minus sign is a solid bar on
// whole pixels there (at least 4 wide), the word space at least 3 pixels.

#include "Core/CError.h"

#include <cstdint>
#include <string>

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace zel {
class CImage;
}

namespace zel::tools {

class CFaceRenderer {
public:
    // The display scale the glyph layers are made for.
    static constexpr double kGlyphScale = 2.0;

    CFaceRenderer() = default;
    ~CFaceRenderer();
    CFaceRenderer(const CFaceRenderer&) = delete;
    CFaceRenderer& operator=(const CFaceRenderer&) = delete;

    // Opens the face file (replacing a face opened before) with an em of
    // `emPixels` pixels.
    CError* open(const std::string& facePath, int emPixels);

    // The glyph of one character as a new image (the caller owns it); an
    // error when the face has no glyph for it.
    CError* renderGlyph(uint32_t codePoint, CImage*& image);

private:
    void close();

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    std::string path_;
};

} // namespace zel::tools
