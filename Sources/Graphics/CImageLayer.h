#pragma once
// Threads: read and written by the thread that loads the image (the main
// thread); once loaded, drawing threads only read its fields.
//
// One layer of an image: its pixels and geometry, the index of the drawing
// view's colour slot that tints it, and the copies of the layer made for
// other display scales (each in run form; a copy has no copies of its own).
// A layer owns its copies and its pixel buffer.
//
// Layer record: i16 colour slot, then the layer-data record
// (CImageLayerData.h): 41 bytes plus the pixel bytes.

#include "Core/CArray.h"
#include "Core/CMemPool.h"
#include "Graphics/CImageLayerData.h"

#include <cstdint>

namespace zel {

class CImageLayer : public CImageLayerData, public CZelMemAllocator {
public:
    static constexpr uint32_t kRecordFixedBytes = 2 + kFixedBytes;

    // What setProperties stores; the pixels are only looked at for the level.
    struct Properties {
        int32_t colorSlot = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t extraWidth = 0;
        int32_t extraHeight = 0;
        int32_t anchor = 0;
        int32_t bytesPerPixel = 1;
        // Negative: computed from `pixels` (computeLevel).
        int32_t level = kLevelUnknown;
        const uint8_t* pixels = nullptr;
        int32_t bitsPerPixel = 8;
        double scale = 1.0;
        double advance = 0.0;
    };

    // Where the layer falls on the pixel grid of a display scale: its size
    // and position there, and the source position (pixel centres at whole
    // numbers) that new pixel (0, 0) samples with the step between samples.
    struct ScaledGeometry {
        int32_t width = 0;
        int32_t height = 0;
        int32_t x = 0;
        int32_t y = 0;
        double startX = 0.0;
        double startY = 0.0;
        double step = 1.0;
    };

    // The longest side a scaled copy may have (the record's 16-bit range).
    static constexpr int32_t kMaxScaledSide = 32767;

    CImageLayer() = default;
    ~CImageLayer();

    // Stores the properties (scale with its inverse) and marks the layer raw;
    // the pixel bytes themselves are left as they are.
    void setProperties(const Properties& properties);

    // One layer record; a failed read leaves the layer's data reset.
    CError* read(CInputStream& in);
    CError* write(COutputStream& out) const;

    ScaledGeometry getScaledGeometry(double displayScale) const;

    // Threads: any (image preparation threads); the copy lists are guarded
    // by the resizer pool's lock, resampling runs outside it.
    // This layer for a display scale, in run form: made once per scale and
    // kept in scaledCopies, so that every caller of a scale gets the same
    // copy, valid as long as this layer. A layer in run form is its own
    // copy. Null (draw nothing) for a scale that is not a finite number
    // above 0, for a copy whose side would exceed kMaxScaledSide, and for a
    // layer whose pixel bytes do not cover its size.
    const CImageLayer* getScaled(double displayScale);

    CArray<CImageLayer*, 8> scaledCopies;
    int32_t colorSlot = 0;
    // The tables of the editor's layer preparation that hold this layer as
    // a key (main thread). Debug builds stop when a layer still held is
    // destroyed, since the tables keep raw pointers.
    uint32_t preparationHolds = 0;
};

} // namespace zel
