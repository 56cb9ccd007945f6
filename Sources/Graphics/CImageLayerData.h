#pragma once
// Threads: read and written by the thread that loads the image (the main
// thread); once loaded, drawing threads only read it.
//
// The pixels and geometry of one image layer: a rectangle of 8-bit samples
// made for one display scale, placed relative to the image origin.
//
// Raw pixel formats (rows top to bottom, width x bytesPerPixel bytes each,
// no padding, so exactly width x height x bytesPerPixel bytes):
//   1 byte:  coverage (alpha); drawn in the tint's full shade.
//   2 bytes: shade index into the tint colour, alpha.
//   4 bytes: blue, green, red, alpha (not premultiplied); no tint.
// With isRunForm set the bytes are the draw-ready run form (CRunForm.h).
//
// Layer-data record (little-endian; 16-bit fields sign-extend when read and
// are written as their low 16 bits):
//   f64 scale, i16 width, i16 height, i16 x, i16 y, i16 extraWidth,
//   i16 extraHeight, i16 anchor, i16 level, f64 advance, i16 bytesPerPixel,
//   u8 isRunForm, u32 pixel byte count, the pixel bytes.
// What is read is checked before it is kept: a layer whose pixel size, size,
// byte count or run form does not hold together fails the read, so no later
// reader of the bytes can run past them.

#include "Core/CBuffer.h"

#include <cstdint>

namespace zel {

class CError;
class CInputStream;
class COutputStream;

class CImageLayerData {
public:
    // The level that means "not yet computed".
    static constexpr int32_t kLevelUnknown = -1;
    // The level of a layer whose pixels give none.
    static constexpr int32_t kLevelDefault = 255;
    // Bytes of a layer-data record before its pixel bytes.
    static constexpr uint32_t kFixedBytes = 39;

    CImageLayerData();
    CImageLayerData(const CImageLayerData&) = delete;
    CImageLayerData& operator=(const CImageLayerData&) = delete;

    // scale 1, level 128, 1 byte per pixel, raw, no pixels; the rest 0.
    void reset();

    // One record. Pixel bytes that lie in the stream's memory (a stream with
    // a memory pointer) stay there and are referenced; from other streams
    // they are copied into `pixels`. A failed read leaves the layer reset.
    CError* read(CInputStream& in);
    // One record, with the pixel bytes wherever they lie. A level not yet
    // computed (or read as negative) is never stored: readers take the level
    // as a shade index, so the record gets the level of the raw pixels, or
    // kLevelDefault for a layer in run form.
    CError* write(COutputStream& out) const;

    // Builds the run form of raw pixels (width x height pixels of the layer's
    // format, bitsPerPixel = bytesPerPixel x 8) into `pixels`; sets isRunForm
    // and drops any referenced bytes.
    void encodeRuns(const uint8_t* raw, int32_t bitsPerPixel);

    // The pixel bytes, referenced or owned, and their count.
    const uint8_t* pixelBytes() const { return externalPixels != nullptr ? externalPixels : pixels.data(); }
    uint32_t pixelByteCount() const { return externalPixels != nullptr ? externalByteCount : pixels.size(); }

    // The representative level of raw pixels of this layer's size (4-byte
    // rule when bitsPerPixel is 32): for 4 bytes per pixel the rounded mean
    // of byte 0 over rows and columns 1 to 6, else byte 0 of the first
    // pixel; 255 when the pixels give none (or are null).
    int32_t computeLevel(const uint8_t* raw, int32_t bitsPerPixel) const;

    double scale = 1.0;
    double invScale = 1.0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
    // Nominal size minus the rectangle's size, in this layer's pixels.
    int32_t extraWidth = 0;
    int32_t extraHeight = 0;
    // Shift inside a scaled copy rounded up to whole pixels: bits 0-1
    // horizontal, bits 2-3 vertical (0 or 3 none, 1 half the slack, 2 all).
    int32_t anchor = 0;
    // Representative sample value 0..255, or kLevelUnknown.
    int32_t level = 128;
    // A glyph's distance to the next glyph's origin, in this layer's pixels.
    double advance = 0.0;
    int32_t bytesPerPixel = 1;
    uint8_t isRunForm = 0;
    CBuffer pixels;
    // Pixel bytes inside the memory of the stream the layer was read from
    // (not owned), or null when they are in `pixels`.
    const uint8_t* externalPixels = nullptr;
    uint32_t externalByteCount = 0;

private:
    // The level write stores (see write).
    int32_t storedLevel() const;
    CError* readFields(CInputStream& in);
    CError* readPixels(CInputStream& in);
    // Null when the fields and bytes hold together, else the error.
    CError* check() const;
};

} // namespace zel
