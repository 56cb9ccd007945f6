#pragma once
// Threads: no lock; one thread draws into a bitmap at a time (render workers
// each own their tiles). resize runs on the main thread.
//
// The editor's software bitmap: 4 bytes per pixel in memory order red,
// green, blue and one byte the screen does not show; rows top to bottom;
// stride always 4 x width; pixel (x, y) at y x stride + 4 x x. Nothing is
// premultiplied. Operations that store a whole colour write 255 into byte 3,
// the blends treat it as a fourth channel, the truncating blends leave it.
//
// The drawing operations trust their rectangles (callers clip to their slot
// first); builds with ZEL_DEBUG or ZEL_SANITIZE stop with a message when one
// reaches outside the bitmap (PixelChecks.h).

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "Core/CMemPool.h"
#include "Graphics/CPixelRect.h"

#include <cstdint>
#include <memory>

namespace zel {

class CError;

class CLinearBitmap : public CZelMemAllocator, public CCheckedObject {
public:
    static constexpr int32_t kBytesPerPixel = 4;
    // What new pixel memory holds after resize.
    enum class NewPixels { Uncleared, Cleared };

    CLinearBitmap();
    ~CLinearBitmap() override;
    CLinearBitmap(const CLinearBitmap&) = delete;
    CLinearBitmap& operator=(const CLinearBitmap&) = delete;

    // The same size keeps the pixels. Otherwise the memory is replaced by
    // width x height pixels (pooled allocator), or none at all when either is
    // 0 or below (then pixels null, sizes and stride 0); memory refused by the
    // system leaves the bitmap empty too. Reports no error.
    virtual CError* resize(int32_t width, int32_t height, NewPixels newPixels);

    uint8_t* pixels() { return pixels_; }
    const uint8_t* pixels() const { return pixels_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t stride() const { return stride_; }
    bool isEmpty() const { return pixels_ == nullptr; }
    CPixelRect bounds() const { return CPixelRect{0, 0, width_, height_}; }
    uint8_t* pixelAt(int32_t x, int32_t y) { return pixels_ + intptr_t(y) * stride_ + intptr_t(x) * kBytesPerPixel; }
    const uint8_t* pixelAt(int32_t x, int32_t y) const
    {
        return pixels_ + intptr_t(y) * stride_ + intptr_t(x) * kBytesPerPixel;
    }

    // Calls span(x, y, n) for the n pixels from (x, y) of each row of rect,
    // or once for all of them when rect spans whole rows (which then lie end
    // to end in memory).
    template<typename Span> void forEachSpan(const CPixelRect& rect, Span span) const
    {
        if (rect.x == 0 && rect.width == width_) {
            span(0, rect.y, rect.width * rect.height);
            return;
        }
        for (int32_t y = rect.y; y < rect.bottom(); ++y)
            span(rect.x, y, rect.width);
    }

    // XORs every pixel of rect with the bytes (r, g, b, a) in pixel order.
    void xorRect(const CPixelRect& rect, uint8_t a, uint8_t r, uint8_t g, uint8_t b);
    // Resizes to the source's size (uncleared; resize errors are released
    // and stop the copy) and copies every pixel.
    void copyFrom(const CLinearBitmap& source);
    // Resizes like copyFrom and copies rect of the source to the same place.
    void copyRect(const CLinearBitmap& source, const CPixelRect& rect);
    // Copies sourceRect of the source to (sourceRect.x + offsetX,
    // sourceRect.y + offsetY), cut to this bitmap; the source may be this one.
    void blit(const CLinearBitmap& source, int32_t offsetX, int32_t offsetY, const CPixelRect& sourceRect);
    // Blends rect of the source over the same rect of this bitmap at
    // alpha = rnd(opacity x 32768): nothing below 129 or when the sizes
    // differ, copyRect from 32640, else the rounded four-byte blend.
    void blendFrom(const CLinearBitmap& source, const CPixelRect& rect, double opacity);
    // The same over the whole bitmap, with copyFrom from 32640.
    void blendAll(const CLinearBitmap& source, double opacity);
    // Raises every byte below 240 by 16.
    void lighten();

    // A per-row table for the shape fills; keeps its size between calls.
    CArray<uint32_t>& scratch() { return scratch_; }

    // The coverage buffer of the brush strokes (CStrokeBuffer.h): made on
    // first use, kept with the bitmap.
    class CStrokeBuffer;
    CStrokeBuffer& strokeBuffer();
    // A box of the segment clipper, bounds included.
    struct CClipBox {
        double xMin = 0.0;
        double yMin = 0.0;
        double xMax = 0.0;
        double yMax = 0.0;
    };
    // Cohen-Sutherland: clips the segment to the box and returns true when
    // nothing of it lies inside (or a coordinate is not finite); the end
    // points are written back only when it is kept.
    static bool clipSegment(const CClipBox& box, double& x0, double& y0, double& x1, double& y1);

protected:
    // Frees the pixel memory and empties the bitmap.
    void freePixels();
    // Takes uncleared memory for width x height pixels; false (and empty)
    // when the size is not positive or the memory is refused.
    bool allocatePixels(int32_t width, int32_t height);
    // Resizes (virtually, uncleared) to the source's size when it differs;
    // true when both then have pixels of the same size.
    bool takeSizeOf(const CLinearBitmap& source);

    uint8_t* pixels_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t stride_ = 0;

private:
    struct CStrokeBufferDelete {
        void operator()(CStrokeBuffer* buffer) const;
    };

    CArray<uint32_t> scratch_;
    std::unique_ptr<CStrokeBuffer, CStrokeBufferDelete> strokeBuffer_;
};

} // namespace zel
