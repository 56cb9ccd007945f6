#include "CFaceRenderer.h"

#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace zel::tools {

namespace {

// FreeType's linear advance: 16.16 fixed point, in pixels.
constexpr double kLinearAdvanceUnit = 65536.0;

// Small type stays legible at display scale 1.0, where these glyphs are
// drawn at half the size they are made at: a minus sign a solid bar at
// least 4 pixels wide there, on whole pixel rows and columns, and a word
// space advancing at least 3 pixels. Sizes at the glyphs' own scale.
constexpr int kMinMinusInkWidth = 8;
constexpr int kMinusSideBearing = 1;
constexpr double kMinSpaceAdvance = 6.0;
// Glyph pixels per pixel at display scale 1.0: the grid the halved glyph
// keeps whole.
constexpr int kScaleOneGrid = 2;

bool isMinusSign(uint32_t codePoint)
{
    return codePoint == 0x2Du || codePoint == 0x2212u;
}

// The nearest multiple of the scale-one grid.
int32_t onGrid(double v)
{
    return int32_t(std::lround(v / kScaleOneGrid)) * kScaleOneGrid;
}

// The minus sign remade as a solid bar on the scale-one grid: as thick as
// the face's hinted stroke rounded to whole pixels at scale one (at least
// one), about the stroke's centre line, and at least kMinMinusInkWidth wide
// about its middle. Halving the glyph from an even offset keeps every row
// and column of it whole, so that the sign at scale one is as dark as the
// digits instead of two rows of half ink. `top` is the first row's height
// above the baseline; the advance grows with the width.
void shapeMinus(std::vector<uint8_t>& coverage, int32_t& width, int32_t& height, int32_t& left, int32_t& top,
                double& advance)
{
    if (width == 0 || height == 0)
        return;
    // The stroke's thickness and centre line from the rows' coverage, in
    // glyph pixels below the baseline (negative above it).
    double thickness = 0.0, centreSum = 0.0;
    for (int32_t row = 0; row < height; ++row) {
        uint8_t most = 0;
        for (int32_t column = 0; column < width; ++column)
            most = std::max(most, coverage[size_t(row) * size_t(width) + size_t(column)]);
        const double ink = most / 255.0;
        thickness += ink;
        centreSum += ink * (double(row - top) + 0.5);
    }
    if (thickness <= 0.0)
        return;
    const double centreY = centreSum / thickness;
    const int32_t rows = std::max<int32_t>(1, int32_t(std::lround(thickness / kScaleOneGrid))) * kScaleOneGrid;
    const int32_t firstRow = onGrid(centreY - rows / 2.0);

    const double centreX = left + width / 2.0;
    const int32_t columns = std::max(kMinMinusInkWidth, (width + kScaleOneGrid - 1) / kScaleOneGrid * kScaleOneGrid);
    const int32_t firstColumn = std::max(onGrid(centreX - columns / 2.0), kScaleOneGrid * kMinusSideBearing);

    advance = std::max(advance + (columns - width), double(firstColumn + columns + kMinusSideBearing));
    width = columns;
    height = rows;
    left = firstColumn;
    top = -firstRow;
    coverage.assign(size_t(width) * size_t(height), 255);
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
    int32_t inkHeight = empty ? 0 : height;
    int32_t left = slot->bitmap_left;
    int32_t top = slot->bitmap_top;
    double advance = double(slot->linearHoriAdvance) / kLinearAdvanceUnit;
    if (isMinusSign(codePoint))
        shapeMinus(coverage, inkWidth, inkHeight, left, top, advance);
    if (codePoint == 0x20u)
        advance = std::max(advance, kMinSpaceAdvance);

    auto layer = std::make_unique<CImageLayer>();
    layer->pixels.assign(coverage.data(), uint32_t(coverage.size()));
    CImageLayer::Properties p;
    p.colorSlot = 0;
    p.width = inkWidth;
    p.height = inkHeight;
    p.x = left;
    p.y = -top;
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
