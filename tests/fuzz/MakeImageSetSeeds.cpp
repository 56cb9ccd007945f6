// Writes the seed corpus of the image-set fuzz target into a folder: sets and
// fonts made by our own writers, whole and as bare bodies (see
// ImageSetFuzzer.cpp for the mode byte).

#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace zel;

namespace {

// Starts true and is only ever cleared, by whichever helper fails. The remaining seeds are still
// attempted, and `main` turns the flag into the exit status at the end.
bool ok = true;
std::string folder;

void writeSeed(const std::string& name, uint8_t mode, const CBuffer& bytes)
{
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (f == nullptr) {
        ok = false;
        return;
    }
    // The mode byte goes first because the fuzz target takes its first input byte as the mode and
    // the rest as data.
    const bool written = std::fputc(mode, f) != EOF && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // `fclose` stands first so that the file is closed even after a failed write, and because
    // buffered data may fail only then. The trailing `ok` keeps an earlier failure.
    ok = std::fclose(f) == 0 && written && ok;
}

// A layer of w x h pixels of bpp bytes with a soft edge: transparent,
// translucent and opaque pixels, some equal.
CImageLayer* layer(int32_t w, int32_t h, int32_t bpp, bool runForm)
{
    std::vector<uint8_t> raw(size_t(w) * size_t(h) * size_t(bpp));
    for (size_t i = 0; i < raw.size(); ++i) {
        const size_t pixel = i / size_t(bpp), x = pixel % size_t(w);
        // The last byte of a pixel is its alpha, so with one byte per pixel every byte is alpha.
        // For bpp 4 and width 6, pixel 8 lies at x 2 and gets the bytes 2, 2, 2, 120.
        const bool alpha = i % size_t(bpp) == size_t(bpp) - 1;
        raw[i] = alpha ? uint8_t(x < 2 ? 0 : x < 4 ? 120 : 255) : uint8_t(pixel % 3);
    }
    CImageLayer* l = new CImageLayer();
    CImageLayer::Properties p;
    p.colorSlot = bpp == 4 ? 0 : 1;
    p.width = w;
    p.height = h;
    p.x = -1;
    p.y = -h;
    p.extraWidth = 1;
    p.bytesPerPixel = bpp;
    p.bitsPerPixel = bpp * 8;
    p.pixels = raw.data();
    p.scale = 2.0;
    p.advance = bpp == 1 ? w + 0.25 : 0.0;
    // The size must be set before `encodeRuns`, which is handed only the bytes and the bits per
    // pixel.
    l->setProperties(p);
    if (runForm)
        l->encodeRuns(raw.data(), bpp * 8);
    else
        l->pixels.assign(raw.data(), uint32_t(raw.size()));
    return l;
}

void fill(CImageSet& set, int32_t firstNumber, int32_t bpp)
{
    set.setRange("", 1, 2);
    set.setRange("Active", firstNumber, firstNumber + 2);
    for (int32_t n = 0; n < 3; ++n) {
        CImage* image = new CImage();
        image->addLayer(layer(6 + n, 3, bpp, false));
        if (n == 1)
            image->addLayer(layer(7, 2, bpp == 1 ? 2 : bpp, true));
        // Numbers advance by two, which leaves gaps in the set: starting at 65, the images are 65,
        // 67 and 69, and the last lies beyond the "Active" range of 65 to 67.
        set.setImage(firstNumber + 2 * n, image);
    }
}

CBuffer written(CImageSet& set)
{
    CWriteSeqBuffer out;
    // A failed write is logged and noted, yet the bytes gathered so far are still returned.
    if (CError* error = set.write(out)) {
        CError::logAndRelease(error);
        ok = false;
    }
    CBuffer bytes;
    out.detachData(bytes);
    return bytes;
}

// The decompressed body of a written set (after `skip` leading words).
CBuffer body(const CBuffer& file, int32_t skip)
{
    CMemoryReader in(file.data(), file.size());
    CBuffer out;
    // `skip` counts 4-byte words: one version word for a set, two for a font, whose glyph set
    // carries its own. Metrics after a font's block are left unread.
    CError* error = in.skip(4 * skip);
    if (error == nullptr)
        error = in.readCompressedDataKRUN(out, 0);
    if (error != nullptr) {
        CError::logAndRelease(error);
        ok = false;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zel-fuzz-imgset-seeds FOLDER\n");
        return 2;
    }
    folder = argv[1];
    for (int32_t bpp : {1, 2, 4}) {
        CImageSet set;
        fill(set, 1, bpp);
        const CBuffer file = written(set);
        const std::string name = "set" + std::to_string(bpp);
        // The mode bits are 1 for a font, 2 for the copying reader and 4 for a bare body. The same
        // file is stored under 0 and 2 to seed both readers.
        writeSeed(name, 0, file);
        writeSeed(name + "-copied", 2, file);
        writeSeed(name + "-body", 4, body(file, 1));
    }
    CFont font;
    fill(font, 65, 1);
    font.ascent = 14.5;
    font.descent = 3.25;
    font.lineGap = 3.0;
    font.height = 10.5;
    const CBuffer fontFile = written(font);
    writeSeed("font", 1, fontFile);
    // Mode 5 is font plus bare body, so the target wraps these bytes into a font file again.
    writeSeed("font-body", 5, body(fontFile, 2));
    const uint8_t version2[] = {2, 0, 0, 0};
    writeSeed("set-version2", 0, CBuffer(version2, 4));
    // A font whose glyph set has version 0: the metrics follow at once.
    CWriteSeqBuffer innerVersion;
    // The seed is 40 bytes long: two version words and four 8-byte metrics. After a first error
    // the later writes are passed over.
    CError* error = innerVersion.writeU32(1);
    if (error == nullptr)
        error = innerVersion.writeU32(0);
    for (double metric : {9.875, 2.375, 1.75, 7.5})
        if (error == nullptr)
            error = innerVersion.writeF64(metric);
    CBuffer innerVersionBytes;
    innerVersion.detachData(innerVersionBytes);
    writeSeed("font-inner-version", 1, innerVersionBytes);
    return ok ? 0 : 1;
}
