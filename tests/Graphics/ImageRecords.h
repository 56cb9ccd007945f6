#pragma once
// Image, layer, image-set and font records written out byte by byte from
// their documented layouts, for the graphics tests and the tool's fixtures.

#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CWriteSeqBuffer.h"

#include "support/StreamBytes.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {

// The fields of one layer record, in record order.
struct LayerRecord {
    int16_t colorSlot = 0;
    double scale = 2.0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t extraWidth = 0;
    int16_t extraHeight = 0;
    int16_t anchor = 0;
    int16_t level = 128;
    double advance = 0.0;
    int16_t bytesPerPixel = 1;
    uint8_t runForm = 0;
    std::string pixels;

    // A raw layer of w x h pixels of bpp bytes, every byte `fill`.
    static LayerRecord raw(int16_t w, int16_t h, int16_t bpp, char fill = 7)
    {
        LayerRecord l;
        l.width = w;
        l.height = h;
        l.bytesPerPixel = bpp;
        l.pixels.assign(size_t(w) * size_t(h) * size_t(bpp), fill);
        return l;
    }

    Bytes bytes() const
    {
        Bytes b;
        b.i16(colorSlot).f64(scale).i16(width).i16(height).i16(x).i16(y).i16(extraWidth).i16(extraHeight);
        b.i16(anchor).i16(level).f64(advance).i16(bytesPerPixel).u8(runForm).str(pixels);
        return b;
    }
};

inline Bytes imageRecord(const std::vector<LayerRecord>& layers)
{
    Bytes b;
    b.i16(int16_t(layers.size()));
    for (const LayerRecord& l : layers)
        b.bytes(l.bytes());
    return b;
}

// The decompressed body of an image set.
struct SetBody {
    std::vector<std::pair<std::string, std::pair<uint32_t, uint32_t>>> ranges;
    std::vector<std::pair<uint32_t, Bytes>> images; // number, image record

    Bytes bytes() const
    {
        Bytes b;
        b.u32(uint32_t(ranges.size()));
        for (const auto& r : ranges)
            b.str(r.first).u32(r.second.first).u32(r.second.second);
        b.u32(uint32_t(images.size()));
        for (const auto& image : images)
            b.u32(image.first).bytes(image.second);
        return b;
    }
};

// An image-set file: version, then the body as one KRUN block of id 0 (made
// by the core's writer).
inline std::string setFile(const Bytes& body, uint32_t version = 1)
{
    Bytes file;
    file.u32(version);
    if (version != 1)
        return file.data;
    const CBuffer payload(body.data.data(), uint32_t(body.size()));
    return file.data + written([&](COutputStream& out) { return out.writeCompressedDataKRUN(payload, 0); });
}

// A font file: version, the glyph set, the four metrics.
inline std::string fontFile(const std::string& glyphSet, const double metrics[4], uint32_t version = 1)
{
    Bytes file;
    file.u32(version).raw(glyphSet);
    for (int i = 0; i < 4; ++i)
        file.f64(metrics[i]);
    return file.data;
}

} // namespace zel::test
