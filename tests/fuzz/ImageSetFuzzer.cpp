// libFuzzer target for the image-set and font readers: the formats of the
// built-in ".is" and ".fnt" data, which a crafted file could stand in for.
// The first input byte says how the rest is read:
//   bit 0: as a font (else as an image set)
//   bit 1: through a plain memory reader, which copies pixel bytes (else
//          through a static one, whose pixel bytes stay in place)
//   bit 2: the rest is the decompressed body, wrapped here into its block
//          (version 1, KRUN block id 0; for a font also its inner version
//          and zero metrics), so that mutations reach the records directly
// What reads must be safe to draw: every layer's bytes are walked as the
// blit walks them (raw: all of width x height x bytes per pixel; run form:
// every run of every row), raw layers are encoded into the run form, which
// must pass the reader's check, and the set must write bytes that read
// again and, from the second time on, write the same bytes. Nothing may
// touch memory outside its buffers or stay allocated.

#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"
#include "Graphics/CFont.h"
#include "Graphics/CImage.h"
#include "Graphics/CImageLayer.h"
#include "Graphics/CImageSet.h"
#include "Graphics/CRunForm.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

using namespace zel;

namespace {

constexpr uint8_t kFont = 1, kCopying = 2, kBody = 4;

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// Reads every byte the blit would; returns a sum so the reads stay.
uint32_t walkLayer(const CImageLayer& layer)
{
    const uint8_t* bytes = layer.pixelBytes();
    const uint32_t size = layer.pixelByteCount();
    uint32_t sum = 0;
    if (!layer.isRunForm) {
        const uint64_t raw = uint64_t(layer.width) * uint64_t(layer.height) * uint64_t(layer.bytesPerPixel);
        check(raw == size);
        for (uint32_t i = 0; i < size; ++i)
            sum += bytes[i];
        CImageLayerData form;
        form.width = layer.width;
        form.height = layer.height;
        form.bytesPerPixel = layer.bytesPerPixel;
        form.encodeRuns(bytes, layer.bytesPerPixel * 8);
        check(CRunForm::check(form.pixels.data(), form.pixels.size(), form.width, form.height, form.bytesPerPixel) ==
              nullptr);
        return sum;
    }
    for (int32_t row = 0; row < layer.height; ++row) {
        uint32_t pos = CRunForm::rowOffset(bytes, row);
        if (pos == 0)
            continue;
        CRunForm::Run run;
        for (int32_t x = 0; x < layer.width; x += run.count) {
            check(CRunForm::readRun(bytes, size, layer.bytesPerPixel, pos, run));
            for (uint32_t i = 0; i < run.dataBytes; ++i)
                sum += run.data[i];
        }
    }
    return sum;
}

CBuffer writeSet(CImageSet& set)
{
    CWriteSeqBuffer out;
    check(set.write(out) == nullptr);
    CBuffer bytes;
    out.detachData(bytes);
    return bytes;
}

// The whole file around a decompressed body.
std::vector<uint8_t> wrapBody(const std::vector<uint8_t>& body, bool font)
{
    CWriteSeqBuffer out;
    if (font)
        check(out.writeU32(1) == nullptr);
    check(out.writeU32(1) == nullptr);
    check(out.writeCompressedDataKRUN(CBuffer(body.data(), uint32_t(body.size())), 0) == nullptr);
    for (int i = 0; font && i < 4; ++i)
        check(out.writeF64(0.0) == nullptr);
    CBuffer bytes;
    out.detachData(bytes);
    return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

std::unique_ptr<CImageSet> makeSet(bool font)
{
    if (font)
        return std::make_unique<CFont>();
    return std::make_unique<CImageSet>();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const bool font = (mode & kFont) != 0;
    std::vector<uint8_t> bytes(data + 1, data + size); // exact size
    if (mode & kBody) {
        if (bytes.size() > (1u << 20))
            return 0;
        bytes = wrapBody(bytes, font);
    }
    std::unique_ptr<CImageSet> set = makeSet(font);
    CError* error = nullptr;
    if (mode & kCopying) {
        CMemoryReader in(bytes.data(), uint32_t(bytes.size()));
        error = set->read(in);
    } else {
        CMemoryReaderStatic in(bytes.data(), uint32_t(bytes.size()));
        error = set->read(in);
    }
    // What was read up to a failure stays and must be as safe to draw.
    uint32_t sum = 0;
    for (int32_t i = 0; i < set->getImageCount(); ++i)
        if (const CImage* image = set->getImage(i))
            for (const CImageLayer* layer : image->layers)
                sum += walkLayer(*layer);
    set->findRange(CString());
    if (error != nullptr) {
        CError::release(error);
        return int(sum & 0);
    }
    // Writing may normalise names once (text cut at a zero byte, code
    // points that UTF-8 cannot carry); from then on the bytes are stable.
    CBuffer written = writeSet(*set);
    for (int generation = 0; generation < 2; ++generation) {
        std::unique_ptr<CImageSet> again = makeSet(font);
        CMemoryReaderStatic in(written.data(), written.size());
        check(again->read(in) == nullptr);
        CBuffer next = writeSet(*again);
        check(generation == 0 || next == written);
        written = std::move(next);
    }
    return int(sum & 0);
}
