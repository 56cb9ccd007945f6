/*
 * Owns one pixel buffer and does the whole-bitmap and rectangle work on it. Pointer, width, height
 * and stride are set together by allocatePixels and reset together by freePixels, so null pixels
 * go with zero sizes. The copies pass through takeSizeOf, which may replace the buffer, while the
 * blends demand equal sizes and turn into copies when nearly opaque. XOR, blending and lightening
 * go to pixelKernels() as runs of pixels.
 */
#include "Graphics/CLinearBitmap.h"

#include "Core/CError.h"
#include "Platform/FreshPages.h"
#include "Graphics/PixelChecks.h"
#include "Graphics/PixelKernels.h"

#include <cstring>
#include <limits>

namespace zel {

CLinearBitmap::CLinearBitmap() = default;

CLinearBitmap::~CLinearBitmap()
{
    freePixels();
}

void CLinearBitmap::freePixels()
{
    if (pixels_ != nullptr)
        freeMem(pixels_);
    // A second call must find null: the destructor of CLinearBitmapDC frees the pixels before this
    // class's destructor does so again.
    pixels_ = nullptr;
    width_ = height_ = stride_ = 0;
}

bool CLinearBitmap::allocatePixels(int32_t width, int32_t height)
{
    // The old pixels go before the new size is tested, so a refused size leaves the bitmap empty,
    // not unchanged.
    freePixels();
    if (width <= 0 || height <= 0)
        return false;
    const int64_t stride = int64_t(width) * kBytesPerPixel;
    // Worked in 64 bits: 32768 x 16384 pixels need 2147483648 bytes, one above the int32_t limit,
    // and are refused. The limit also keeps width_ * height_ within int32_t for the kernels.
    if (stride > std::numeric_limits<int32_t>::max() || stride * height > std::numeric_limits<int32_t>::max())
        return false;
    pixels_ = static_cast<uint8_t*>(allocMem(size_t(stride * height)));
    if (pixels_ == nullptr)
        return false;
    populateForWriting(pixels_, size_t(stride * height));
    width_ = width;
    height_ = height;
    stride_ = int32_t(stride);
    return true;
}

CError* CLinearBitmap::resize(int32_t width, int32_t height, NewPixels newPixels)
{
    if (width == width_ && height == height_)
        return nullptr;
    if (allocatePixels(width, height) && newPixels == NewPixels::Cleared)
        std::memset(pixels_, 0, size_t(stride_) * size_t(height_));
    return nullptr;
}

void CLinearBitmap::xorRect(const CPixelRect& rect, uint8_t a, uint8_t r, uint8_t g, uint8_t b)
{
    if (rect.isEmpty())
        return;
    checkPixelRect("xorRect", rect, width_, height_);
    // Red lands in the lowest byte: r 1, g 2, b 3, a 4 give 0x04030201, which is memory order on a
    // little-endian machine.
    const uint32_t mask = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
    const CPixelKernels& k = pixelKernels();
    forEachSpan(rect, [&](int32_t x, int32_t y, int32_t n) { k.xorWith(pixelAt(x, y), n, mask); });
}

bool CLinearBitmap::takeSizeOf(const CLinearBitmap& source)
{
    if (source.width_ != width_ || source.height_ != height_) {
        if (CError* e = resize(source.width_, source.height_, NewPixels::Uncleared)) {
            CError::release(e);
            return false;
        }
    }
    // resize returns null even when memory is refused, so success is read from the pixels and
    // sizes.
    return pixels_ != nullptr && source.pixels_ != nullptr && width_ == source.width_ && height_ == source.height_;
}

void CLinearBitmap::copyFrom(const CLinearBitmap& source)
{
    if (&source == this || !takeSizeOf(source))
        return;
    if (stride_ == source.stride_) {
        std::memcpy(pixels_, source.pixels_, size_t(stride_) * size_t(height_));
        return;
    }
    for (int32_t y = 0; y < height_; ++y)
        std::memcpy(pixelAt(0, y), source.pixelAt(0, y), size_t(width_) * kBytesPerPixel);
}

void CLinearBitmap::copyRect(const CLinearBitmap& source, const CPixelRect& rect)
{
    // The size is taken before rect is tested, so an empty rect still resizes; after a resize the
    // pixels outside rect stay uncleared.
    if (&source == this || !takeSizeOf(source) || rect.isEmpty())
        return;
    checkPixelRect("copyRect", rect, width_, height_);
    if (stride_ == source.stride_ && rect.width == width_ && rect.height == height_) {
        std::memcpy(pixels_, source.pixels_, size_t(stride_) * size_t(height_));
        return;
    }
    for (int32_t y = rect.y; y < rect.bottom(); ++y)
        std::memcpy(pixelAt(rect.x, y), source.pixelAt(rect.x, y), size_t(rect.width) * kBytesPerPixel);
}

void CLinearBitmap::blit(const CLinearBitmap& source, int32_t offsetX, int32_t offsetY, const CPixelRect& sourceRect)
{
    CPixelRect from = sourceRect;
    int32_t toX = sourceRect.x + offsetX, toY = sourceRect.y + offsetY;
    // With toX -3 and a width of 10, the source starts 3 pixels further right, 7 remain and
    // drawing starts at column 0.
    if (toX < 0) {
        from.x -= toX;
        from.width += toX;
        toX = 0;
    }
    if (toY < 0) {
        from.y -= toY;
        from.height += toY;
        toY = 0;
    }
    from.width = std::min(from.width, width_ - toX);
    from.height = std::min(from.height, height_ - toY);
    if (from.isEmpty() || pixels_ == nullptr)
        return;
    checkPixelRect("blit (source)", from, source.width_, source.height_);
    const size_t rowBytes = size_t(from.width) * kBytesPerPixel;
    // A blit within one bitmap copies rows in the order that reads each
    // row before it is overwritten.
    const bool upward = &source == this && toY > from.y;
    for (int32_t i = 0; i < from.height; ++i) {
        // Rows 0 to 2 moved down by one go last first; top first, row 1 would be overwritten
        // before it is read. memmove covers the overlap within one row.
        const int32_t row = upward ? from.height - 1 - i : i;
        std::memmove(pixelAt(toX, toY + row), source.pixelAt(from.x, from.y + row), rowBytes);
    }
}

void CLinearBitmap::blendFrom(const CLinearBitmap& source, const CPixelRect& rect, double opacity)
{
    if (rect.width < 1 || source.width_ != width_ || source.height_ != height_)
        return;
    const int32_t alpha = alphaFromScaled(opacity * kAlphaOpaque);
    if (alpha < kAlphaVisible)
        return;
    if (alpha >= kAlphaStore) {
        copyRect(source, rect);
        return;
    }
    if (rect.height < 1 || pixels_ == nullptr)
        return;
    checkPixelRect("blendFrom", rect, width_, height_);
    const CPixelKernels& k = pixelKernels();
    // A run may span several rows, which fits the source too because the widths were found equal.
    forEachSpan(rect, [&](int32_t x, int32_t y, int32_t n) { k.blendPixels(pixelAt(x, y), source.pixelAt(x, y), n, alpha); });
}

void CLinearBitmap::blendAll(const CLinearBitmap& source, double opacity)
{
    if (width_ < 1 || source.width_ != width_ || source.height_ != height_)
        return;
    const int32_t alpha = alphaFromScaled(opacity * kAlphaOpaque);
    if (alpha < kAlphaVisible)
        return;
    if (alpha >= kAlphaStore) {
        copyFrom(source);
        return;
    }
    // One run covers the bitmap because rows lie end to end; equal sizes with width_ above 0 mean
    // that both have pixels.
    pixelKernels().blendPixels(pixels_, source.pixels_, width_ * height_, alpha);
}

void CLinearBitmap::lighten()
{
    if (pixels_ != nullptr)
        pixelKernels().lighten(pixels_, width_ * height_);
}

} // namespace zel
