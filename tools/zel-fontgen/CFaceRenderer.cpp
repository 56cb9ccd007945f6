#include "CFaceRenderer.h"

#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace zel::tools {

namespace {

// FreeType's linear advance: 16.16 fixed point, in pixels.
constexpr double kLinearAdvanceUnit = 65536.0;

// Small type stays legible at display scale 1.0, where these glyphs are
// drawn at half the size they are made at: a minus sign at least 3.5
// pixels wide there (3 whole pixels wherever it lands) and a word space
// advancing at least 3 pixels. Sizes at the glyphs' own scale.
constexpr int kMinMinusInkWidth = 7;
constexpr double kMinMinusSideBearing = 1.0;
constexpr uint8_t kFullInk = 192;
constexpr double kMinSpaceAdvance = 6.0;

bool isMinusSign(uint32_t codePoint)
{
    return codePoint == 0x2Du || codePoint == 0x2212u;
}

// The minus sign made a solid bar of at least kMinMinusInkWidth columns about
// its centre, keeping the rows' coverage (its stroke as hinted); the advance
// grows with it.
void widenMinus(std::vector<uint8_t>& coverage, int32_t& width, int32_t height, int32_t& left, double& advance)
{
    if (width == 0 || height == 0)
        return;
    // Columns of full ink: the light hinting leaves a sign's ends partly covered.
    int32_t inked = 0;
    for (int32_t column = 0; column < width; ++column) {
        uint8_t most = 0;
        for (int32_t row = 0; row < height; ++row)
            most = std::max(most, coverage[size_t(row) * size_t(width) + size_t(column)]);
        inked += most >= kFullInk ? 1 : 0;
    }
    if (inked >= kMinMinusInkWidth)
        return;
    std::vector<uint8_t> rows(size_t(height), 0);
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            rows[size_t(row)] = std::max(rows[size_t(row)], coverage[size_t(row) * size_t(width) + size_t(column)]);
    const int32_t grow = std::max(0, kMinMinusInkWidth - width);
    left -= grow / 2;
    width = std::max(width, kMinMinusInkWidth);
    coverage.assign(size_t(width) * size_t(height), 0);
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            coverage[size_t(row) * size_t(width) + size_t(column)] = rows[size_t(row)];
    left = std::max(left, int32_t(kMinMinusSideBearing));
    advance = std::max(advance + grow, double(left + width) + kMinMinusSideBearing);
}

CError* freetypeError(const char* what, const std::string& path, FT_Error code)
{
    return CError::add(nullptr, ZEL_HERE, CString::empty(),
                       "@zelstr_zelfontgen_freetype %1 '%2' failed (FreeType error %3).", CString(what),
                       CString::fromUtf8(path), CString::fromInt(int32_t(code)));
}

std::string codeText(uint32_t codePoint)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", unsigned(codePoint));
    return text;
}

} // namespace

CFaceRenderer::~CFaceRenderer()
{
    close();
}

void CFaceRenderer::close()
{
    if (face_ != nullptr)
        FT_Done_Face(face_);
    face_ = nullptr;
    if (library_ != nullptr)
        FT_Done_FreeType(library_);
    library_ = nullptr;
}

CError* CFaceRenderer::open(const std::string& facePath, int emPixels)
{
    close();
    path_ = facePath;
    if (FT_Error code = FT_Init_FreeType(&library_)) {
        library_ = nullptr;
        return freetypeError("Starting FreeType for", facePath, code);
    }
    if (FT_Error code = FT_New_Face(library_, facePath.c_str(), 0, &face_)) {
        face_ = nullptr;
        return freetypeError("Opening the face", facePath, code);
    }
    if (FT_Error code = FT_Set_Pixel_Sizes(face_, 0, FT_UInt(emPixels)))
        return freetypeError("Setting the pixel size of", facePath, code);
    return nullptr;
}

CError* CFaceRenderer::renderGlyph(uint32_t codePoint, CImage*& image)
{
    image = nullptr;
    if (face_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_zelfontgen_noface No face is open.");
    const FT_UInt index = FT_Get_Char_Index(face_, codePoint);
    if (index == 0)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_zelfontgen_noglyph The face '%1' has no glyph for %2.", CString::fromUtf8(path_),
                           CString::fromUtf8(codeText(codePoint)));
    if (FT_Error code = FT_Load_Glyph(face_, index, FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER))
        return freetypeError(("Rendering " + codeText(codePoint) + " of").c_str(), path_, code);
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int32_t width = int32_t(bitmap.width);
    const int32_t height = int32_t(bitmap.rows);
    const bool empty = width == 0 || height == 0;
    if (!empty && (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256 || bitmap.pitch < width))
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_zelfontgen_bitmap FreeType gave %1 of '%2' in a pixel format other than 8-bit grey.",
            CString::fromUtf8(codeText(codePoint)), CString::fromUtf8(path_));

    // Rows top to bottom without padding, as a layer holds them.
    std::vector<uint8_t> coverage(size_t(width) * size_t(height));
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            coverage[size_t(row) * size_t(width) + size_t(column)] = bitmap.buffer[row * bitmap.pitch + column];

    int32_t inkWidth = empty ? 0 : width;
    int32_t left = slot->bitmap_left;
    double advance = double(slot->linearHoriAdvance) / kLinearAdvanceUnit;
    if (isMinusSign(codePoint))
        widenMinus(coverage, inkWidth, height, left, advance);
    if (codePoint == 0x20u)
        advance = std::max(advance, kMinSpaceAdvance);

    auto layer = std::make_unique<CImageLayer>();
    layer->pixels.assign(coverage.data(), uint32_t(coverage.size()));
    CImageLayer::Properties p;
    p.colorSlot = 0;
    p.width = inkWidth;
    p.height = empty ? 0 : height;
    p.x = left;
    p.y = -slot->bitmap_top;
    p.bytesPerPixel = 1;
    p.bitsPerPixel = 8;
    p.level = CImageLayer::kLevelUnknown;
    p.pixels = empty ? nullptr : coverage.data();
    p.scale = kGlyphScale;
    p.advance = advance;
    layer->setProperties(p);
    image = new CImage();
    image->addLayer(layer.release());
    return nullptr;
}

} // namespace zel::tools
