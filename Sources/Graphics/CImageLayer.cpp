/*
 * Makes and caches copies of an image layer for other display scales, and reads and writes the
 * layer's record. For a new scale, getScaledGeometry places the layer on the new pixel grid, the
 * pixels are resampled, and the result is encoded as runs. The cache list is shared between
 * threads: it is searched and extended under the resizer pool's lock, while the slow work runs
 * outside it.
 */
#include "Graphics/CImageLayer.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Graphics/CImageResizer.h"
#include "Graphics/CImageResizerPool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zel {

namespace {

// Scaled extents are cut to this fraction of a pixel before rounding up, so
// that rounding noise never adds a column or row.
constexpr double kExtentSteps = 128.0;
// Raw pixels of a copy up to this size stay in the call's frame.
constexpr size_t kFramePixelBytes = 64;

enum class AnchorMode : int32_t { None = 0, HalfSlack = 1, WholeSlack = 2 };

// The slack is in new pixels and step is source pixels per new pixel, so the result is a shift in
// source pixels. Only the low two bits of mode count, and the value 3 shifts nothing.
double anchorShift(int32_t mode, double slack, double step)
{
    switch (AnchorMode(mode & 3)) {
    case AnchorMode::HalfSlack: return slack * step / 2.0;
    case AnchorMode::WholeSlack: return slack * step;
    default: return 0.0;
    }
}

// One axis of the geometry, with the size still a real number so that a
// caller can see whether it fits.
struct ScaledAxis {
    double size;
    int32_t position;
    double start;
};

// Maps one axis, where f is new pixels per source pixel and g its inverse. Position 3, size 10 and
// f 0.5 give new position 1 and phase 1 * 2 - 3 = -1, so the extent is 11 * 0.5 = 5.5, rounded up
// to 6. Sampling starts at -1 + 1 - 0.5 = -0.5, plus any anchor shift of the 0.5 pixel slack.
ScaledAxis scaleAxis(int32_t position, int32_t size, double f, double g, int32_t anchorMode)
{
    const double newPosition = std::floor(position * f);
    const double phase = newPosition * g - position;
    const double exact = (size - phase) * f;
    const double newSize = std::ceil(std::trunc(exact * kExtentSteps) / kExtentSteps);
    const double start = phase + g / 2.0 - 0.5 + anchorShift(anchorMode, newSize - exact, g);
    return {newSize, int32_t(newPosition), start};
}

bool isUsableScale(double s)
{
    return std::isfinite(s) && s > 0.0;
}

// Call with the pool lock held, as another thread may be adding to the list. Scales match only
// when exactly equal.
CImageLayer* findCopy(const CArray<CImageLayer*, 8>& copies, double s)
{
    for (int32_t i = 0; i < copies.count(); ++i)
        if (copies[i]->scale == s)
            return copies[i];
    return nullptr;
}

} // namespace

CImageLayer::~CImageLayer()
{
#if defined(ZEL_DEBUG)
    if (preparationHolds != 0) {
        std::fprintf(stderr, "CImageLayer: a layer still held by %u layer-preparation tables is destroyed\n",
                     unsigned(preparationHolds));
        std::abort();
    }
#endif
    // The layer owns its copies, so pointers handed out by getScaled end here too.
    for (int32_t i = scaledCopies.count() - 1; i >= 0; --i)
        delete scaledCopies[i];
    scaledCopies.clear();
}

void CImageLayer::setProperties(const Properties& p)
{
    colorSlot = p.colorSlot;
    width = p.width;
    height = p.height;
    x = p.x;
    y = p.y;
    extraWidth = p.extraWidth;
    extraHeight = p.extraHeight;
    anchor = p.anchor;
    bytesPerPixel = p.bytesPerPixel;
    // Has to follow the width and height above, because computeLevel reads them from the layer.
    level = p.level >= 0 ? p.level : computeLevel(p.pixels, p.bitsPerPixel);
    scale = p.scale;
    invScale = 1.0 / p.scale;
    advance = p.advance;
    isRunForm = 0;
}

CImageLayer::ScaledGeometry CImageLayer::getScaledGeometry(double s) const
{
    // At the layer's own scale the geometry is returned untouched, so no rounding in the factor
    // can shift or resize it.
    if (s == scale)
        return {width, height, x, y, 0.0, 0.0, 1.0};
    const double f = s * invScale;
    const double g = 1.0 / f;
    const ScaledAxis across = scaleAxis(x, width, f, g, anchor);
    // Bits 0 and 1 of anchor rule the horizontal axis, bits 2 and 3 the vertical one: anchor 6
    // means whole slack across and half slack down.
    const ScaledAxis down = scaleAxis(y, height, f, g, anchor >> 2);
    // Capped at 32768 before the conversion, since a double beyond the int32_t range has no
    // defined result. One above the limit is enough for getScaled to see that the side is too
    // long.
    auto side = [](double size) { return int32_t(std::min(size, double(kMaxScaledSide) + 1.0)); };
    return {side(across.size), side(down.size), across.position, down.position, across.start, down.start, g};
}

const CImageLayer* CImageLayer::getScaled(double s)
{
    if (!isUsableScale(s))
        return nullptr;
    if (isRunForm != 0)
        return this;
    const size_t rawBytes = size_t(width) * size_t(height) * size_t(bytesPerPixel);
    if (width < 0 || height < 0 || bytesPerPixel < 1 || bytesPerPixel > 4 || pixelByteCount() < rawBytes)
        return nullptr;
    const ScaledGeometry geometry = getScaledGeometry(s);
    if (geometry.width > kMaxScaledSide || geometry.height > kMaxScaledSide)
        return nullptr;

    CImageResizerPool& pool = imageResizerPool;
    CImageResizer* state = nullptr;
    {
        std::lock_guard<CSpinLock> guard(pool.lock());
        if (CImageLayer* found = findCopy(scaledCopies, s))
            return found;
        // Taken under the same lock as the search. If the pool has no state to lend, a new one is
        // made after the lock is released.
        state = pool.take();
    }
    if (state == nullptr)
        state = new CImageResizer;

    CImageLayer* copy = new CImageLayer;
    copy->colorSlot = colorSlot;
    copy->scale = s;
    copy->invScale = 1.0 / s;
    copy->width = geometry.width;
    copy->height = geometry.height;
    copy->x = geometry.x;
    copy->y = geometry.y;
    copy->anchor = anchor;
    copy->advance = 0.0;
    copy->bytesPerPixel = bytesPerPixel;
    const int32_t bitsPerPixel = bytesPerPixel * 8;
    // Same scale means no resampling: the raw pixels only need encoding as runs.
    if (s == scale) {
        copy->level = level >= 0 ? level : copy->computeLevel(pixelBytes(), bitsPerPixel);
        copy->encodeRuns(pixelBytes(), bitsPerPixel);
    } else {
        const size_t bytes = size_t(geometry.width) * size_t(geometry.height) * size_t(bytesPerPixel);
        alignas(16) uint8_t inFrame[kFramePixelBytes];
        uint8_t* scaled = bytes <= kFramePixelBytes ? inFrame : static_cast<uint8_t*>(allocMemChecked(bytes));
        CResizeParams params;
        params.stepX = params.stepY = -geometry.step;
        params.startX = geometry.startX;
        params.startY = geometry.startY;
        // A scale too small for the resampler (a step above its bound) gives
        // a transparent copy.
        if (resizeImage(*state, pixelBytes(), width, height, scaled, geometry.width, geometry.height, bytesPerPixel,
                        &params) == 0)
            std::memset(scaled, 0, bytes);
        // A known level is carried over. Otherwise it is worked out from the resampled bytes,
        // using the copy's own width and height, which must be set by now.
        copy->level = level >= 0 ? level : copy->computeLevel(scaled, bitsPerPixel);
        copy->encodeRuns(scaled, bitsPerPixel);
        if (scaled != inFrame)
            freeMem(scaled);
    }

    CImageLayer* found = nullptr;
    {
        // The search is repeated because the lock was released meanwhile. If two threads both miss
        // scale 2.0, both build a copy, but the first to get here adds its own and the other finds
        // that one.
        std::lock_guard<CSpinLock> guard(pool.lock());
        pool.give(state);
        found = findCopy(scaledCopies, s);
        if (found == nullptr)
            scaledCopies.add(copy);
    }
    if (found == nullptr)
        return copy;
    // Another thread made this scale meanwhile: every caller gets its copy.
    delete copy;
    return found;
}

CError* CImageLayer::read(CInputStream& in)
{
    uint16_t slot = 0;
    if (CError* error = in.readU16(slot)) {
        // CImageLayerData::read resets the data on its own failures, but it has not run yet at
        // this point.
        reset();
        return CError::add(error, ZEL_HERE);
    }
    colorSlot = int16_t(slot);
    if (CError* error = CImageLayerData::read(in))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

// Scaled copies are not written; they can be made again from the layer.
CError* CImageLayer::write(COutputStream& out) const
{
    CError* error = out.writeU16(uint16_t(colorSlot));
    if (error == nullptr)
        error = CImageLayerData::write(out);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

} // namespace zel
