/*
 * Builds the text listing of an image set in one string: a header with type, version and optional
 * font metrics, then the ranges, then each filled image slot followed by its layers. dumpSet walks
 * the set, and the small helpers format numbers, the type code and a layer's line.
 */
#include "SetDump.h"

#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"

#include <charconv>
#include <cstdio>

namespace zel::tools {

namespace {

// The shortest text that reads back as the same double.
std::string number(double value)
{
    // The result is not null-terminated, so the string is cut at result.ptr. A double's shortest
    // form needs at most 24 characters.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string typeLetters(uint32_t code)
{
    std::string letters;
    // Lowest byte first: 0x64636261 gives "abcd".
    for (int i = 0; i < 4; ++i)
        letters += char((code >> (8 * i)) & 0xFF);
    return letters;
}

std::string layerLine(int32_t index, const CImageLayer& l)
{
    char line[512];
    // The strings from number() live until the whole call ends, which keeps their c_str() pointers
    // valid here.
    std::snprintf(line, sizeof line,
                  "  layer %d slot %d scale %s size %dx%d position %d,%d extra %d,%d anchor %d level %d advance %s "
                  "bpp %d form %s bytes %u\n",
                  index, l.colorSlot, number(l.scale).c_str(), l.width, l.height, l.x, l.y, l.extraWidth,
                  l.extraHeight, l.anchor, l.level, number(l.advance).c_str(), l.bytesPerPixel,
                  l.isRunForm ? "runs" : "raw", l.pixelByteCount());
    return line;
}

} // namespace

std::string dumpSet(const CImageSet& set, const CFont* font, uint32_t version)
{
    std::string out = "type " + typeLetters(set.getTypeCode()) + "\n";
    out += "version " + std::to_string(version) + "\n";
    if (font != nullptr)
        out += "metrics ascent " + number(font->ascent) + " descent " + number(font->descent) + " line-gap " +
            number(font->lineGap) + " height " + number(font->height) + "\n";
    out += "ranges " + std::to_string(set.ranges().count()) + "\n";
    for (const CImageSet::RangeMap::Node& range : set.ranges())
        out += "range \"" + range.key.toStdString() + "\" first " + std::to_string(range.value.first) + " last " +
            std::to_string(range.value.last) + "\n";
    // Counted beforehand because the total is printed ahead of the images; slots also includes the
    // null ones.
    int32_t present = 0;
    for (const CImage* image : set.images())
        present += image != nullptr ? 1 : 0;
    out += "images " + std::to_string(present) + " slots " + std::to_string(set.getImageCount()) + "\n";
    for (int32_t i = 0; i < set.getImageCount(); ++i) {
        const CImage* image = set.getImage(i);
        if (image == nullptr)
            continue;
        // Prints the slot index, not a running count, so the numbers can have gaps and match what
        // getImage takes.
        out += "image " + std::to_string(i) + " layers " + std::to_string(image->layers.count()) + "\n";
        for (int32_t k = 0; k < image->layers.count(); ++k)
            out += layerLine(k, *image->layers[k]);
    }
    return out;
}

} // namespace zel::tools
