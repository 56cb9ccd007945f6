// zel-fontgen: makes the product's bitmap fonts from outline faces.
//   zel-fontgen RECIPE OUTDIR
// writes OUTDIR/<name>.fnt for every font of the recipe (FontRecipe.h): the
// glyphs of kGlyphCodes rendered by FreeType at the recipe's em (CFaceRenderer.h)
// and the recipe's four metrics. OUTDIR is created when missing; each font is
// replaced only when it was written whole. Exits with 1 and the error's text
// on standard error when the recipe, a face or a glyph fails; with 2 on a
// wrong command line.

#include "CFaceRenderer.h"
#include "FontRecipe.h"

#include "Core/CError.h"
#include "Core/CString.h"
#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "common/ToolFiles.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace zel;

namespace {

// The characters of every font: printable ASCII, Latin-1 without the soft
// hyphen, and the signs the product's texts use beyond them (en dash, em
// dash, ellipsis, increment). 164, the currency sign, stands in for every
// character a font lacks, so it must be there.
std::vector<uint32_t> glyphCodes()
{
    std::vector<uint32_t> codes;
    for (uint32_t c = 32; c <= 126; ++c)
        codes.push_back(c);
    for (uint32_t c = 160; c <= 255; ++c)
        if (c != 0xAD)
            codes.push_back(c);
    for (uint32_t c : {0x2013u, 0x2014u, 0x2026u, 0x2206u})
        codes.push_back(c);
    return codes;
}

CError* makeFont(const tools::FontRecipeLine& recipe, const std::string& outDir)
{
    tools::CFaceRenderer renderer;
    if (CError* error = renderer.open(recipe.face, recipe.emPixels))
        return CError::add(error, ZEL_HERE, CString::fromUtf8(recipe.name));
    CFont font;
    for (uint32_t code : glyphCodes()) {
        CImage* glyph = nullptr;
        if (CError* error = renderer.renderGlyph(code, glyph))
            return CError::add(error, ZEL_HERE, CString::fromUtf8(recipe.name));
        font.setImage(int32_t(code), glyph);
    }
    font.ascent = recipe.ascent;
    font.descent = recipe.descent;
    font.lineGap = recipe.lineGap;
    font.height = recipe.height;
    if (CError* error = font.save(CString::fromUtf8(outDir + "/" + recipe.name + ".fnt")))
        return CError::add(error, ZEL_HERE, CString::fromUtf8(recipe.name));
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: zel-fontgen RECIPE OUTDIR\n", stderr);
        return 2;
    }
    std::vector<tools::FontRecipeLine> fonts;
    if (CError* error = tools::readFontRecipe(argv[1], fonts))
        return tools::reportError(error, "zel-fontgen: ");
    const std::string outDir = argv[2];
    if (::mkdir(outDir.c_str(), 0777) != 0 && errno != EEXIST)
        return tools::reportError(tools::ioError(outDir, "created"), "zel-fontgen: ");
    for (const tools::FontRecipeLine& recipe : fonts)
        if (CError* error = makeFont(recipe, outDir))
            return tools::reportError(error, "zel-fontgen: ");
    return 0;
}
