/*
 * Computes anti-aliased disc masks from horizontal samples, one pixel row at a time, and keeps a
 * grid of them in a brush. The masks come either from buildDisc, which owns the bytes, or from
 * read, which may leave them in the stream's memory; strokeMasks and write use the external
 * pointer whenever it is set. renderDiscMask runs the same row routine for a single mask.
 */
#include "Graphics/CBrush.h"

#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CMemPool.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"
#include "Graphics/RoundHalfAway.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Vertical coverage is the mean of 40 row samples at 0.0125, 0.0375, ...,
// 0.9875 of the pixel's height; horizontal coverage is exact per sample.
constexpr double kFirstSample = 0.0125;
// The running sum is about 0.9875 at sample 40 and 1.0125 after it, so the loop bound 1.0 lies
// half a step from both and rounding cannot add or drop a sample.
constexpr double kSampleStep = 0.025;
// 255 / 40: a pixel wholly inside the disc sums to 40.
constexpr double kByteScale = 6.375;

// Row j of the coverage mask of the disc of this radius around (cx, cy),
// n bytes into out; sums is scratch for n doubles. A NaN anywhere adds
// nothing, so such a disc covers nothing.
void coverageRow(double* sums, int32_t n, int32_t j, double cx, double cy, double radius, uint8_t* out)
{
    std::fill(sums, sums + n, 0.0);
    const double r2 = radius * radius;
    for (double s = kFirstSample; s < 1.0; s += kSampleStep) {
        const double y = j + s - cy;
        // The negated test skips NaN as well and keeps a negative argument out of the square root.
        if (!(y * y < r2))
            continue;
        const double w = std::sqrt(r2 - y * y);
        for (int32_t k = 0; k < n; ++k) {
            const double x0 = k - cx;
            // w is half the chord at this height. With cx 2.5 and w 2, pixel 0 spans -2.5..-1.5
            // and the chord starts at -2, so the overlap is -1.5 + 2 = 0.5; a pixel beside the
            // chord gives zero or less.
            const double overlap = std::min(x0 + 1.0, w) - std::max(x0, -w);
            if (overlap > 0.0)
                sums[k] += overlap;
        }
    }
    for (int32_t k = 0; k < n; ++k)
        out[k] = uint8_t(std::min(roundHalfAway(sums[k] * kByteScale), 255));
}

CError* badRecord(CError* error)
{
    return CError::add(error, ZEL_HERE);
}

} // namespace

void renderDiscMask(int32_t n, uint8_t* destination, int32_t stride, double diameter, double cx, double cy)
{
    if (n < 1)
        return;
    const double radius = diameter > 0.0 ? diameter / 2.0 : 0.0;
    double* sums = static_cast<double*>(allocMemChecked(size_t(n) * sizeof(double)));
    for (int32_t j = 0; j < n; ++j)
        coverageRow(sums, n, j, cx, cy, radius, destination + intptr_t(j) * stride);
    freeMem(sums);
}

void CBrush::reset()
{
    center = 0.0;
    masks = CBuffer();
    externalMasks = nullptr;
    diameter = 0.0;
    tileSize = 0;
    subShift = 0;
}

uint64_t CBrush::maskByteCount() const
{
    if (subShift > kMaxSubShift)
        return 0;
    const uint64_t row = (uint64_t(1) << subShift) * tileSize;
    return row * row;
}

// Owned masks must have exactly the expected size, whereas the count of external ones was already
// checked by read. The negated centre test turns NaN away too, and an empty brush fails on its
// tile size of 0.
const uint8_t* CBrush::strokeMasks() const
{
    if (tileSize < 1 || tileSize > kMaxTileSize || subShift > kMaxSubShift || !(std::fabs(center) <= kMaxTileSize))
        return nullptr;
    if (externalMasks != nullptr)
        return externalMasks;
    return masks.size() == maskByteCount() ? masks.data() : nullptr;
}

void CBrush::buildDisc(uint32_t shift, double disc)
{
    reset();
    if (shift > kMaxSubShift)
        return;
    const double d = disc > 0.0 ? disc : 0.0;
    // The disc needs d pixels and its centre moves by less than one more, hence 1 + d. For d = 3.5
    // the tile is 5 and c is 1.75; at shift 4 the farthest right edge is 1.75 + 15/16 + 1.75 =
    // 4.4375, still inside.
    const double t = std::ceil(1.0 + d);
    const uint32_t tile = t > kMaxTileSize ? kMaxTileSize : uint32_t(t);
    // Discs wider than the largest tile allows are cut down to radius 7.5.
    const double c = t <= kMaxTileSize ? d / 2.0 : 7.5;
    // The stored diameter stays the requested one even when the disc is cut down: 20 gives tile 16
    // and radius 7.5.
    diameter = d;
    subShift = shift;
    tileSize = tile;
    const uint32_t s = 1u << shift;
    const uint32_t row = s * tile;
    CBuffer built(row * row);
    double sums[kMaxTileSize];
    // With shift 4 and tile 5 a row is 80 bytes, so mask row j = 3 of block xs = 2, ys = 1 starts
    // at (1 * 5 + 3) * 80 + 2 * 5 = 650.
    for (uint32_t ys = 0; ys < s; ++ys)
        for (uint32_t xs = 0; xs < s; ++xs)
            for (uint32_t j = 0; j < tile; ++j)
                coverageRow(sums, int32_t(tile), int32_t(j), c + double(xs) / s, c + double(ys) / s, c,
                            built.data() + (ys * tile + j) * row + xs * tile);
    center = c - 0.5;
    masks = std::move(built);
}

// Values go into locals first, and the members change only after the last step that can fail.
CError* CBrush::read(CInputStream& in)
{
    double c = 0.0, d = 0.0;
    uint32_t tile = 0, shift = 0, count = 0;
    CError* error = in.readF64(c);
    if (error == nullptr)
        error = in.readF64(d);
    if (error == nullptr)
        error = in.readU32(tile);
    if (error == nullptr)
        error = in.readU32(shift);
    if (error == nullptr)
        error = in.readU32(count);
    if (error != nullptr)
        return badRecord(error);
    if (tile < 1 || tile > kMaxTileSize)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CBrush_read_BadTileSize Invalid brush tile size %1.", CString::fromInt64(tile));
    if (shift > kMaxSubShift)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CBrush_read_BadSubShift Invalid brush sub-pixel shift %1.",
                           CString::fromInt64(shift));
    const uint64_t expected = ((uint64_t(1) << shift) * tile) * ((uint64_t(1) << shift) * tile);
    if (count != expected)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CBrush_read_BadMaskCount Brush masks of %1 bytes instead of %2.",
                           CString::fromInt64(count), CString::fromInt64(int64_t(expected)));
    if (!(std::fabs(c) <= kMaxTileSize) || !(d >= 0.0))
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CBrush_read_BadGeometry Invalid brush centre or diameter.");
    if (CError* e = in.checkRemaining(count))
        return badRecord(e);
    // count is at most 2^24 (tile 16, shift 8), so it fits one read or skip.
    const uint8_t* memory = in.getMemoryPointer();
    CBuffer owned;
    if (memory != nullptr) {
        if (CError* e = in.skip(int32_t(count)))
            return badRecord(e);
    } else {
        owned.setSize(count);
        if (CError* e = in.read(owned.data(), int32_t(count)))
            return badRecord(e);
    }
    center = c;
    diameter = d;
    tileSize = tile;
    subShift = shift;
    // owned is still empty when the masks are external, so this move also frees masks of an
    // earlier build and leaves one source in use.
    masks = std::move(owned);
    externalMasks = memory;
    return nullptr;
}

CError* CBrush::write(COutputStream& out) const
{
    CError* error = out.writeF64(center);
    if (error == nullptr)
        error = out.writeF64(diameter);
    if (error == nullptr)
        error = out.writeU32(tileSize);
    if (error == nullptr)
        error = out.writeU32(subShift);
    if (error == nullptr) {
        if (externalMasks != nullptr) {
            // Only read() sets external masks, after checking their count.
            const uint64_t count = maskByteCount();
            error = out.writeU32(uint32_t(count));
            if (error == nullptr)
                error = out.write(externalMasks, int32_t(count));
        } else {
            error = out.writeBuffer(masks);
        }
    }
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

} // namespace zel
