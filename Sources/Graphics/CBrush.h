#pragma once
// Threads: none of its own. A brush is built or read by one thread; once
// finished it is only read, by any number of drawing threads (CBrushCache
// hands out finished brushes).
//
// A round pen tip made in advance: anti-aliased coverage masks of one disc,
// one mask per sub-pixel position of the disc's centre, so that a stroke
// stamps a disc at a fractional position by picking a mask instead of
// rasterising a circle.
//
// Mask layout, with S = 2^subShift sub-pixel positions per axis and
// T = tileSize: one square byte image of S x T columns and rows (S^2 x T^2
// bytes). The tile at column block xs and row block ys (0..S-1) is the mask
// for the centre offset (xs / S, ys / S); its byte (k, j) lies at
// ys*S*T*T + j*S*T + xs*T + k and is the coverage 0..255 of the pixel square
// [k, k+1] x [j, j+1]. A stamp at position P puts the tile's top-left corner
// at P - center.
//
// Stored brush record (little-endian): f64 center, f64 diameter,
// u32 tileSize, u32 subShift, u32 n, n mask bytes.

#include "Core/CBuffer.h"

#include <cstdint>

namespace zel {

class CError;
class CInputStream;
class COutputStream;

class CBrush {
public:
    // The largest tile; wider discs are cut down to a radius of 7.5.
    static constexpr uint32_t kMaxTileSize = 16;
    // The finest sub-pixel grid built or read (2^8 positions per axis), so
    // that S^2 x T^2 stays far inside 32 bits.
    static constexpr uint32_t kMaxSubShift = 8;
    // The sub-pixel bits of the brushes a CBrushCache builds.
    static constexpr uint32_t kCacheSubShift = 4;

    CBrush() = default;
    CBrush(const CBrush&) = delete;
    CBrush& operator=(const CBrush&) = delete;

    // Frees the owned masks and empties the brush (all fields 0).
    void reset();
    // One brush record. From a stream that lends its memory
    // (getMemoryPointer) the masks stay in the stream's memory, which must
    // outlive the brush; otherwise they are copied. The record is checked
    // (tile size 1..16, sub-pixel bits at most 8, exactly S^2 x T^2 mask
    // bytes, a finite centre within the tile's reach, a diameter not below 0);
    // a record that fails, or a failed read, leaves the brush unchanged.
    CError* read(CInputStream& in);
    // One brush record with the masks in use, owned or external, so that a
    // brush read in place writes the same record again.
    CError* write(COutputStream& out) const;
    // The masks of a disc of the given diameter at 2^subShift sub-pixel
    // positions per axis. A negative or NaN diameter builds the diameter-0
    // brush (tile 1, every byte 0); subShift above 8 is refused and leaves an
    // empty brush, with which strokes draw nothing.
    void buildDisc(uint32_t subShift, double diameter);

    // The mask bytes in use (external or owned); null when the brush is
    // empty or its fields do not hold together, so strokes draw nothing.
    const uint8_t* strokeMasks() const;
    // S^2 x T^2, the number of mask bytes of this tile size and shift.
    uint64_t maskByteCount() const;

    // Position of the disc's centre inside a tile, minus 0.5, on both axes.
    double center = 0.0;
    // Owned masks; empty when externalMasks is set.
    CBuffer masks;
    // Masks inside the memory of the stream the brush was read from.
    const uint8_t* externalMasks = nullptr;
    // The requested diameter in pixels.
    double diameter = 0.0;
    // Mask tile width and height, 1..16 (0 when empty).
    uint32_t tileSize = 0;
    // Sub-pixel positions per axis = 2^subShift.
    uint32_t subShift = 0;
};

// Writes the n x n coverage mask of the disc of the given diameter centred at
// (cx, cy) into destination, row j at destination + j x stride: per pixel 40
// row samples, each overlapping the pixel exactly in x, byte
// rnd(sum x 6.375). Nothing for n below 1; a NaN, negative or zero diameter
// gives zeros.
void renderDiscMask(int32_t n, uint8_t* destination, int32_t stride, double diameter, double cx, double cy);

} // namespace zel
