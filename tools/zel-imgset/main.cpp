// zel-imgset: looks into image sets (".is") and fonts (".fnt").
//   zel-imgset dump FILE          prints the type, version, metrics (fonts),
//                                 ranges and every image with its layers
//   zel-imgset png FILE N OUT.png draws image N's layers over mid-grey, tinted
//                                 by a grey ramp, into a PNG
//   zel-imgset scale FILE N SCALE OUT.png
//                                 the same for image N's layers at a display
//                                 scale (the built-in images are made for 2)
//   zel-imgset proof FONT OUT.png [SCALE...]
//                                 the font's proof sheet (ProofSheet.h): every
//                                 glyph with its box, baseline, origin and
//                                 advance, at each scale (default 1 and 2)
// A file is read as a font when its second u32 is 1 (the version of the
// glyph set), else as an image set. Exits with 1 and the error's text on
// standard error when the file cannot be read or has no image N; with 2 on a
// wrong command line.

#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CString.h"
#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"
#include "Graphics/CLinearBitmap.h"
#include "ImageComposer.h"
#include "PngWriter.h"
#include "ProofSheet.h"
#include "SetDump.h"
#include "common/ToolFiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zel;

namespace {

int usage()
{
    std::fputs("usage: zel-imgset dump FILE\n"
               "       zel-imgset png FILE N OUT.png\n"
               "       zel-imgset scale FILE N SCALE OUT.png\n"
               "       zel-imgset proof FONT OUT.png [SCALE...]\n",
               stderr);
    return 2;
}

uint32_t wordAt(const std::string& bytes, size_t index)
{
    uint32_t value = 0;
    if (bytes.size() >= 4 * (index + 1))
        std::memcpy(&value, bytes.data() + 4 * index, sizeof value);
    return value;
}

struct LoadedSet {
    std::unique_ptr<CImageSet> set;
    const CFont* font = nullptr;
    uint32_t version = 0;
};

CError* load(const std::string& path, LoadedSet& out)
{
    std::string bytes;
    if (CError* error = tools::readWholeFile(path, bytes))
        return error;
    if (bytes.size() > UINT32_MAX)
        return CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_zelimgset_size File '%1' is too large.",
                           CString::fromUtf8(path));
    out.version = wordAt(bytes, 0);
    if (wordAt(bytes, 1) == CImageSet::kVersion) {
        auto font = std::make_unique<CFont>();
        out.font = font.get();
        out.set = std::move(font);
    } else {
        out.set = std::make_unique<CImageSet>();
    }
    const CBuffer buffer(bytes.data(), uint32_t(bytes.size()));
    return out.set->loadFromMemory(buffer);
}

bool parseNumber(const char* text, int32_t& number)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || value < 0 || value > CImageSet::kMaxImageNumber)
        return false;
    number = int32_t(value);
    return true;
}

// A display scale: a finite number above 0.
bool parseScale(const char* text, double& scale)
{
    char* end = nullptr;
    scale = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(scale) && scale > 0.0;
}

// Draws image N's layers, at the display scale when one is given (else as
// they are).
int drawPng(const LoadedSet& loaded, int32_t number, const double* scale, const std::string& outPath)
{
    CImage* image = loaded.set->getImage(number);
    if (image == nullptr)
        return tools::reportError(CError::add(nullptr, ZEL_HERE, CString::empty(),
                                              "@zelstr_zelimgset_noimage The file has no image %1.",
                                              CString::fromInt(number)),
                                  "zel-imgset: ");
    std::vector<const CImageLayer*> layers;
    for (CImageLayer* layer : image->layers) {
        const CImageLayer* drawn = scale != nullptr ? layer->getScaled(*scale) : layer;
        if (drawn != nullptr)
            layers.push_back(drawn);
    }
    const tools::ComposedImage composed = tools::composeLayers(layers);
    if (CError* error = tools::writeRgbPng(outPath, composed.rgb.data(), composed.width, composed.height))
        return tools::reportError(error, "zel-imgset: ");
    return 0;
}

// The proof sheet of a font at the scales given (1 and 2 when none).
int drawProof(const LoadedSet& loaded, const std::vector<double>& scales, const std::string& outPath)
{
    if (loaded.font == nullptr)
        return tools::reportError(
            CError::add(nullptr, ZEL_HERE, CString::empty(), "@zelstr_zelimgset_notfont The file is not a font."),
            "zel-imgset: ");
    CLinearBitmap sheet;
    if (CError* error = tools::drawProofSheet(*loaded.font, scales, sheet))
        return tools::reportError(error, "zel-imgset: ");
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(sheet.width()) * size_t(sheet.height()) * 3);
    for (int32_t y = 0; y < sheet.height(); ++y)
        for (int32_t x = 0; x < sheet.width(); ++x)
            rgb.insert(rgb.end(), sheet.pixelAt(x, y), sheet.pixelAt(x, y) + 3);
    if (CError* error = tools::writeRgbPng(outPath, rgb.data(), sheet.width(), sheet.height()))
        return tools::reportError(error, "zel-imgset: ");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    int32_t number = 0;
    double scale = 0.0;
    std::vector<double> scales;
    if (command == "proof") {
        for (int i = 4; i < argc; ++i)
            if (!parseScale(argv[i], scales.emplace_back()))
                return usage();
        if (scales.empty())
            scales = {1.0, 2.0};
    }
    const bool valid = (command == "dump" && argc == 3) || (command == "proof" && argc >= 4) ||
        (command == "png" && argc == 5 && parseNumber(argv[3], number)) ||
        (command == "scale" && argc == 6 && parseNumber(argv[3], number) && parseScale(argv[4], scale));
    if (!valid)
        return usage();
    LoadedSet loaded;
    if (CError* error = load(argv[2], loaded))
        return tools::reportError(error, "zel-imgset: ");
    if (command == "png")
        return drawPng(loaded, number, nullptr, argv[4]);
    if (command == "scale")
        return drawPng(loaded, number, &scale, argv[5]);
    if (command == "proof")
        return drawProof(loaded, scales, argv[3]);
    const std::string text = tools::dumpSet(*loaded.set, loaded.font, loaded.version);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
