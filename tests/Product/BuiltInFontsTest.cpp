// The nine built-in fonts as the product carries them (generated from the
// DejaVu faces by zel-fontgen), read back through the resource reader, and
// the shared tree's font objects that load them at start-up. Also: every
// font and image-set file the shared tree names is built in, so that none
// is looked for in the host's working folder.

#include "Core/CClassRegistry.h"
#include "Core/CCompressedBlock.h"
#include "Core/CResourceDirectory.h"
#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

#include "ProductSharedTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace zel;
using namespace zel::test;

namespace {

using Style = CFontObject::Style;

struct FontMetrics {
    const char* name;
    double ascent;
    double descent;
    double lineGap;
    double height;
};

const FontMetrics kFonts[] = {
    {"base", 14.5, 3.25, 3.0, 10.5},          {"base_b", 14.5, 3.25, 3.0, 10.5},
    {"compact", 13.75, 3.375, 2.375, 10.5},   {"compact-small", 11.875, 2.875, 2.125, 9.0},
    {"micro", 15.5, 2.25, 2.5, 11.5},         {"micro-sm", 12.375, 3.625, 2.0, 9.0},
    {"micro-sm2", 11.625, 2.375, 1.875, 9.0}, {"small", 11.875, 2.875, 2.125, 9.0},
    {"title", 16.625, 4.75, 3.5, 12.5},
};

// The glyph layers are made for this display scale.
constexpr double kGlyphScale = 2.0;

std::string resourceName(const char* font)
{
    return std::string("../../../Gfx/Fonts/") + font + ".fnt";
}

// The characters every built-in font carries.
std::vector<int32_t> expectedCodes()
{
    std::vector<int32_t> codes;
    for (int32_t c = 32; c <= 126; ++c)
        codes.push_back(c);
    for (int32_t c = 160; c <= 255; ++c)
        if (c != 173)
            codes.push_back(c);
    for (int32_t c : {0x2013, 0x2014, 0x2026, 0x2206})
        codes.push_back(c);
    return codes;
}

const CImageLayer* glyphLayer(const CFont& font, int32_t code)
{
    const CImage* image = font.getImage(code);
    return image != nullptr && image->layers.count() == 1 ? image->layers[0] : nullptr;
}

class BuiltInFonts : public ProductSharedTree {
protected:
    // The font, read through the resource reader from the built-in
    // directory (never from a file).
    void loadBuiltIn(const char* name, CFont& font)
    {
        ASSERT_NE(CResourceDirectory::find(CString::fromUtf8(resourceName(name))), nullptr) << name;
        ASSERT_OK(font.load(CString::fromUtf8(resourceName(name))));
    }
    // The product's shared tree with its font objects.
    void loadTree()
    {
        ASSERT_NE(CClassRegistry::instance().findCreator(CString(CFontObject::kTag)), nullptr);
        ASSERT_OK(load());
    }
    CFontObject* fontObject(const char* path) { return dynamic_cast<CFontObject*>(shared->findObject(CString(path))); }
};

TEST_F(BuiltInFonts, EveryFontHasItsGlyphsAndMetrics)
{
    const std::vector<int32_t> codes = expectedCodes();
    ASSERT_EQ(codes.size(), 194u);
    for (const FontMetrics& m : kFonts) {
        SCOPED_TRACE(m.name);
        CFont font;
        loadBuiltIn(m.name, font);
        EXPECT_EQ(font.getTypeCode(), blockId("font"));
        EXPECT_EQ(font.ranges().count(), 0u);
        EXPECT_EQ(font.ascent, m.ascent);
        EXPECT_EQ(font.descent, m.descent);
        EXPECT_EQ(font.lineGap, m.lineGap);
        EXPECT_EQ(font.height, m.height);
        EXPECT_EQ(font.getImageCount(), 8711); // the increment sign is the highest
        std::vector<int32_t> present;
        for (int32_t c = 0; c < font.getImageCount(); ++c)
            if (font.getImage(c) != nullptr)
                present.push_back(c);
        EXPECT_EQ(present, codes);

        for (int32_t c : present) {
            SCOPED_TRACE(c);
            const CImageLayer* layer = glyphLayer(font, c);
            ASSERT_NE(layer, nullptr);
            EXPECT_EQ(layer->colorSlot, 0);
            EXPECT_EQ(layer->scale, kGlyphScale);
            EXPECT_EQ(layer->bytesPerPixel, 1);
            EXPECT_EQ(layer->isRunForm, 0);
            EXPECT_EQ(layer->pixelByteCount(), uint32_t(layer->width * layer->height));
            EXPECT_EQ(layer->extraWidth, 0);
            EXPECT_EQ(layer->extraHeight, 0);
            EXPECT_EQ(layer->anchor, 0);
            EXPECT_EQ(layer->level, layer->pixelByteCount() > 0 ? layer->pixelBytes()[0] : 255);
            EXPECT_GT(layer->advance, 0.0);
        }
        const CImageLayer* space = glyphLayer(font, ' ');
        ASSERT_NE(space, nullptr);
        EXPECT_EQ(space->pixelByteCount(), 0u);
        const CImageLayer* wide = glyphLayer(font, 'M');
        const CImageLayer* narrow = glyphLayer(font, 'i');
        ASSERT_TRUE(wide != nullptr && narrow != nullptr);
        EXPECT_GT(wide->width, narrow->width);
        EXPECT_GT(wide->advance, narrow->advance);
        // the stand-in of every missing character
        ASSERT_NE(glyphLayer(font, 164), nullptr);
        EXPECT_GT(glyphLayer(font, 164)->pixelByteCount(), 0u);
    }
}

// Small type at display scale 1.0, where the glyphs are drawn at half the
// size they are made at: no font is smaller than 9 pixels, a word space
// advances 3 pixels (at least 2 whole ones after the layout floors it), and
// the minus sign is a solid bar of whole pixels there: full coverage, at
// least 4 pixels wide and 1 high, its edges on even glyph pixels from the
// origin (halving keeps its rows and columns whole).
TEST_F(BuiltInFonts, SmallTypeStaysLegibleAtScaleOne)
{
    const int32_t grid = int32_t(kGlyphScale);
    for (const FontMetrics& m : kFonts) {
        SCOPED_TRACE(m.name);
        CFont font;
        loadBuiltIn(m.name, font);
        EXPECT_GE(font.height, 9.0);
        const CImageLayer* minus = glyphLayer(font, '-');
        const CImageLayer* space = glyphLayer(font, ' ');
        ASSERT_TRUE(minus != nullptr && space != nullptr);
        EXPECT_GE(space->advance / kGlyphScale, 3.0) << "space " << space->advance;

        SCOPED_TRACE("minus " + std::to_string(minus->width) + " x " + std::to_string(minus->height) + " at " +
                     std::to_string(minus->x) + ", " + std::to_string(minus->y));
        EXPECT_GE(minus->width / kGlyphScale, 4.0);
        EXPECT_GE(minus->height / kGlyphScale, 1.0);
        EXPECT_LE(minus->height, minus->width / 2) << "a bar, not a block";
        for (const int32_t edge : {minus->x, minus->y, minus->width, minus->height})
            EXPECT_EQ(edge % grid, 0) << "an edge between two pixels at scale 1";
        int32_t partial = 0;
        for (int32_t i = 0; i < minus->width * minus->height; ++i)
            partial += minus->pixelBytes()[i] != 255 ? 1 : 0;
        EXPECT_EQ(partial, 0) << "pixels of partial coverage";
        EXPECT_GE(minus->advance, double(minus->x + minus->width));
    }
}

// A glyph's lowest pixel row lies at most one pixel below the line box
// (the descent below the baseline, at the glyphs' scale). Prints how far
// each font reaches, for the record.
TEST_F(BuiltInFonts, DescendersStayWithinTheLineBox)
{
    for (const FontMetrics& m : kFonts) {
        SCOPED_TRACE(m.name);
        CFont font;
        loadBuiltIn(m.name, font);
        const double lineBottom = m.descent * kGlyphScale;
        int32_t lowest = 0;
        int32_t lowestCode = 0;
        for (int32_t c : expectedCodes()) {
            const CImageLayer* layer = glyphLayer(font, c);
            ASSERT_NE(layer, nullptr);
            if (layer->height > 0 && layer->y + layer->height > lowest) {
                lowest = layer->y + layer->height;
                lowestCode = c;
            }
        }
        EXPECT_LE(lowest, lineBottom + 1.0) << "U+" << std::hex << lowestCode;
        std::printf("%-14s descent %5.2f px, lowest glyph row %2d px below the baseline (U+%04X)%s\n", m.name,
                    lineBottom, lowest, unsigned(lowestCode), lowest > lineBottom ? ": hangs over" : "");
    }
}

TEST_F(BuiltInFonts, TheSharedTreeLoadsEveryFontAtStartUp)
{
    loadTree();
    const CObject* fonts = shared->findObject(CString("shared::font"));
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(fonts->getChildCount(), 7);
    for (CObject* child : fonts->getChildren()) {
        const auto* font = dynamic_cast<CFontObject*>(child);
        ASSERT_NE(font, nullptr) << child->getFullName().toStdString();
        EXPECT_NE(font->getStyleFont(Style::kRegular), nullptr) << child->getFullName().toStdString();
    }

    CFontObject* base = fontObject("shared::font.base");
    CFontObject* compact = fontObject("shared::font.compact");
    ASSERT_TRUE(base != nullptr && compact != nullptr);
    const struct {
        CFontObject* object;
        Style style;
        const char* file; // null: no font of its own
    } styles[] = {
        {base, Style::kRegular, "base"},
        {base, Style::kBold, "base_b"},
        {base, Style::kSuperscript, "small"},
        {base, Style::kItalic, nullptr},
        {base, Style::kBoldItalic, nullptr},
        {compact, Style::kRegular, "compact"},
        {compact, Style::kSuperscript, "compact-small"},
        {compact, Style::kBold, nullptr},
    };
    for (const auto& s : styles) {
        SCOPED_TRACE(s.object->getFullName().toStdString() + " style " + std::to_string(int(s.style)));
        const CFont* loaded = s.object->getStyleFont(s.style);
        if (s.file == nullptr) {
            EXPECT_EQ(loaded, nullptr);
            EXPECT_EQ(s.object->getFont(s.style), s.object->getStyleFont(Style::kRegular));
            continue;
        }
        ASSERT_NE(loaded, nullptr);
        // the same glyphs and metrics as the file it names
        CFont expected;
        loadBuiltIn(s.file, expected);
        EXPECT_EQ(loaded->height, expected.height);
        EXPECT_EQ(loaded->ascent, expected.ascent);
        for (int32_t c : {int32_t('M'), int32_t('g'), int32_t(0x2026)})
            EXPECT_EQ(glyphLayer(*loaded, c)->advance, glyphLayer(expected, c)->advance) << c;
    }
}

// The glyphs of the fonts loaded at start-up stay in the fonts' decoded
// contents: no layer holds a copy of its pixels.
TEST_F(BuiltInFonts, LoadingTheFontsCopiesNoGlyphPixels)
{
    loadTree();
    int32_t layers = 0;
    for (CObject* child : shared->findObject(CString("shared::font"))->getChildren())
        for (int32_t s = 0; s < CFontObject::kStyleCount; ++s) {
            const CFont* font = static_cast<CFontObject*>(child)->getStyleFont(Style(s));
            if (font == nullptr)
                continue;
            for (const CImage* image : font->images())
                if (image != nullptr && image->layers[0]->width > 0) {
                    ++layers;
                    EXPECT_NE(image->layers[0]->externalPixels, nullptr);
                    EXPECT_EQ(image->layers[0]->pixels.size(), 0u);
                }
        }
    EXPECT_GT(layers, 0);
}

// Every font and image-set file of the shared tree must be built in: a name
// that is not would be opened as a file of the host's working folder.
// Image sets count once the product loads them (their tag has a class).
TEST_F(BuiltInFonts, EveryFontAndImageSetFileOfTheSharedTreeIsBuiltIn)
{
    loadTree();
    std::vector<std::string> files;
    for (CObject* font : shared->findObject(CString("shared::font"))->getChildren())
        for (CObject* style : font->getChildren())
            if (style->getAttrBool(CString(CFontObject::kStyleAttr)))
                files.push_back(style->getAttrString(CString(CFontObject::kFileAttr)).toStdString());
    EXPECT_EQ(files.size(), 10u);
    if (CClassRegistry::instance().findCreator(CString(CImageSetObject::kTag)) != nullptr)
        for (CObject* set : shared->findObject(CString("shared::is"))->getChildren())
            files.push_back(set->getAttrString(CString(CImageSetObject::kFileAttr)).toStdString());
    for (const std::string& file : files)
        EXPECT_NE(CResourceDirectory::find(CString::fromUtf8(file)), nullptr) << file << " is not built in";
}

} // namespace
