#pragma once
// Threads: as its bitmap (one drawing thread at a time).
//
// The coverage buffer of a bitmap's brush strokes: a stroke is first the
// union of brush stamps in this buffer (each byte the largest coverage
// stamped on it), then filled into the bitmap in one colour, so stamps that
// overlap never darken each other.
//
// Rows: (height + 32) of (width + 40) bytes, each a 32-bit first column, a
// 32-bit end column (exclusive) and width + 32 coverage bytes; buffer row and
// column are the bitmap's plus 16, so a 16-pixel mask stamped partly off the
// bitmap still fits. Only the bytes from first to end of a row are valid; a
// first column of all ones marks an empty row.
//
// Stamp positions are fixed point with 20 fraction bits in 64 bits, which
// holds any bitmap size.

#include "Graphics/CLinearBitmap.h"
#include "Graphics/CShapePoint.h"

#include <cstdint>

namespace zel {

class CBrush;
class CColor;

class CLinearBitmap::CStrokeBuffer {
public:
    static constexpr int32_t kMargin = 16;
    static constexpr int32_t kFractionBits = 20;
    static constexpr int32_t kEmptyRow = -1;

    CStrokeBuffer() = default;
    ~CStrokeBuffer();
    CStrokeBuffer(const CStrokeBuffer&) = delete;
    CStrokeBuffer& operator=(const CStrokeBuffer&) = delete;

    // Stamps along a segment of this length: floor(length x perDiameter /
    // diameter), at least 1. A tiny (or zero) diameter is held to one stamp
    // per sub-pixel step of the length, where more could only repeat a mask
    // at the same place.
    static int64_t stampCount(double length, double diameter, double perDiameter, uint32_t subBits);

    // Makes the buffer fit a width x height bitmap, replacing its memory when
    // the size differs; false (and no buffer) for an empty size or when the
    // memory is refused.
    bool fit(int32_t width, int32_t height);

    // Empties every row, then stamps the polyline (points translated by dx,
    // dy) with the brush: each segment clipped to the buffer and stamped
    // every diameter / 3.7, the end of the last segment once more when that
    // segment was kept. A brush without usable masks stamps nothing.
    void stroke(const CShapePoint* points, int32_t count, const CBrush& brush, double dx, double dy);
    // The same for a curve: point i lies at x = firstColumn + i, only the y
    // of the points is read.
    void strokeColumns(double firstColumn, const CShapePoint* points, int32_t count, const CBrush& brush, double dx,
                       double dy);
    // count stamps of the current brush from (x, y), moving by the step
    // after each: the stamp's top-left corner in buffer pixels, fixed point
    // with 20 fraction bits. Stamps reaching outside the buffer are left
    // out.
    void stamp(int64_t x, int64_t y, int64_t stepX, int64_t stepY, int64_t count);
    // Blends every covered pixel of clip (inside the bitmap) toward the
    // colour (white for a null colour or a shade index of 256 or more) with
    // weight coverage x a, a = rnd(opacity x 128 x colour opacity) in
    // 0..128; coverage bytes below 3 are not drawn.
    void fill(CLinearBitmap& bitmap, const CPixelRect& clip, const CColor* color, uint32_t shadeIndex,
              double opacity) const;

    // The coverage of bitmap pixel (x, y) after a stroke (0 outside the
    // stamped span or the bitmap), for checks.
    uint8_t coverageAt(int32_t x, int32_t y) const;

private:
    template<typename PointAt>
    void strokePath(PointAt pointAt, int32_t count, const CBrush& brush, double dx, double dy);
    // Takes the brush's masks; false when it has none.
    bool takeBrush(const CBrush& brush);
    void clearRows();
    void stampOne(int64_t x, int64_t y);
    void mergeRow(uint8_t* row, int32_t column, const uint8_t* mask) const;
    uint8_t* rowAt(int32_t r) const { return memory_ + intptr_t(r) * stride_; }

    const uint8_t* mask_ = nullptr;
    // Mask row step m x 2^s, mask width m, sub-pixel bits s, 2^s - 1 and
    // 20 - s.
    uint32_t maskRowStep_ = 0;
    uint32_t maskWidth_ = 0;
    uint32_t subBits_ = 0;
    uint32_t subMask_ = 0;
    uint32_t shift_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint8_t* memory_ = nullptr;
    int32_t stride_ = 0;
};

} // namespace zel
