/*
 * Strokes a path by stamping brush masks into a padded coverage buffer, then blends that coverage
 * into a bitmap. A stroke empties the rows, clips each segment, turns it into a fixed-point start
 * and step, and passes the stamps one by one to a row merge that grows each row's valid span.
 * Filling and lookup read only that span, since bytes outside it are stale or unset. The buffer
 * must first be fitted to the bitmap's size, and a stroke must come before filling because fitting
 * leaves the rows unset.
 */
#include "Graphics/CStrokeBuffer.h"

#include "Core/CMemPool.h"
#include "Graphics/CBrush.h"
#include "Graphics/ClippedSegments.h"
#include "Graphics/PixelChecks.h"
#include "Graphics/PixelScalar.h"
#include "Graphics/ShapeColor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel {

namespace {

constexpr double kFixedOne = double(int64_t(1) << CLinearBitmap::CStrokeBuffer::kFractionBits);
// Stamps per diameter along a segment.
constexpr double kStampsPerDiameter = 3.7;
// Keeps the stamps inside the buffer's edges.
constexpr double kStrokeEdge = 0.00001;

int64_t fixedFloor(double v)
{
    return int64_t(std::floor(v * kFixedOne));
}

int64_t fixedRound(double v)
{
    const double f = v * kFixedOne;
    return f >= 0.0 ? int64_t(std::floor(f + 0.5)) : -int64_t(std::floor(0.5 - f));
}

int32_t loadColumn(const uint8_t* row, int32_t which)
{
    int32_t v;
    std::memcpy(&v, row + 4 * which, 4);
    return v;
}

void storeColumn(uint8_t* row, int32_t which, int32_t v)
{
    std::memcpy(row + 4 * which, &v, 4);
}

void maxInto(uint8_t* d, const uint8_t* s, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        d[i] = std::max(d[i], s[i]);
}

} // namespace

// For length 10, diameter 4 and 3.7 per diameter, 9.25 gives 9 stamps; with 2 sub-pixel bits the
// cap is 41. A zero diameter makes the quotient infinite, so the cap applies; with zero length too
// it is NaN, which fails the last comparison and gives 1.
int64_t CLinearBitmap::CStrokeBuffer::stampCount(double length, double diameter, double perDiameter, uint32_t subBits)
{
    const double most = std::floor(length * double(1u << subBits)) + 1.0;
    const double n = std::min(std::floor(length * perDiameter / diameter), most);
    return n >= 1.0 ? int64_t(n) : 1;
}

void CLinearBitmap::CStrokeBufferDelete::operator()(CStrokeBuffer* buffer) const
{
    delete buffer;
}

CLinearBitmap::CStrokeBuffer& CLinearBitmap::strokeBuffer()
{
    if (!strokeBuffer_)
        strokeBuffer_.reset(new CStrokeBuffer());
    return *strokeBuffer_;
}

CLinearBitmap::CStrokeBuffer::~CStrokeBuffer()
{
    if (memory_ != nullptr)
        freeMem(memory_);
}

bool CLinearBitmap::CStrokeBuffer::fit(int32_t width, int32_t height)
{
    if (memory_ != nullptr && width == width_ && height == height_)
        return true;
    if (memory_ != nullptr)
        freeMem(memory_);
    // Reset before the size and memory checks, so that a failure leaves a null buffer, which
    // stroking and filling test for, and not a freed pointer.
    memory_ = nullptr;
    width_ = height_ = stride_ = 0;
    if (width <= 0 || height <= 0)
        return false;
    const int64_t stride = int64_t(width) + 2 * kMargin + 8;
    memory_ = static_cast<uint8_t*>(allocMem(size_t(stride) * size_t(int64_t(height) + 2 * kMargin)));
    if (memory_ == nullptr)
        return false;
    width_ = width;
    height_ = height;
    stride_ = int32_t(stride);
    return true;
}

void CLinearBitmap::CStrokeBuffer::clearRows()
{
    if (memory_ == nullptr)
        return;
    // Only the marker is written; the coverage bytes stay stale, so mergeRow has to overwrite or
    // clear each byte it brings into the span.
    for (int32_t r = 0; r < height_ + 2 * kMargin; ++r)
        storeColumn(rowAt(r), 0, kEmptyRow);
}

bool CLinearBitmap::CStrokeBuffer::takeBrush(const CBrush& brush)
{
    const uint8_t* masks = brush.strokeMasks();
    if (masks == nullptr || memory_ == nullptr)
        return false;
    mask_ = masks;
    maskWidth_ = brush.tileSize;
    subBits_ = brush.subShift;
    subMask_ = (1u << subBits_) - 1;
    // With 2 sub-pixel bits the shift is 18: position 5.25 becomes 21 quarter pixels, that is
    // column 5 and sub-position 1.
    shift_ = uint32_t(kFractionBits) - subBits_;
    maskRowStep_ = maskWidth_ << subBits_;
    return true;
}

template<typename PointAt>
void CLinearBitmap::CStrokeBuffer::strokePath(PointAt pointAt, int32_t count, const CBrush& brush, double dx, double dy)
{
    // Cleared before the early return, so that a stroke which stamps nothing also removes the
    // previous one.
    clearRows();
    if (count < 2 || !takeBrush(brush))
        return;
    // Positions become the top-left corners of the stamps in the buffer.
    const double offset = kMargin - brush.center;
    dx += offset;
    dy += offset;
    const double m = maskWidth_;
    // The far bounds leave room for a whole mask: a width of 100 and a mask of 16 keep the corner
    // below 116, so the mask ends at column 131, the last one.
    const CClipBox box{kStrokeEdge, kStrokeEdge, width_ + 2 * kMargin - m - kStrokeEdge, height_ + 2 * kMargin - m - kStrokeEdge};
    const CPathEnd end =
        forEachClippedSegment(pointAt, count, dx, dy, box, [&](double x0, double y0, double x1, double y1) {
            const double sx = x1 - x0, sy = y1 - y0;
            const int64_t steps =
                stampCount(std::sqrt(sx * sx + sy * sy), brush.diameter, kStampsPerDiameter, subBits_);
            stamp(fixedFloor(x0), fixedFloor(y0), fixedRound(sx / double(steps)), fixedRound(sy / double(steps)),
                  steps);
        });
    // A segment's stamps stop one step short of its end, where the next segment begins; the final
    // end has no successor and needs its own stamp.
    if (end.kept)
        stamp(fixedFloor(end.x), fixedFloor(end.y), 0, 0, 1);
}

void CLinearBitmap::CStrokeBuffer::stroke(const CShapePoint* points, int32_t count, const CBrush& brush, double dx,
                                          double dy)
{
    strokePath([points](int32_t i) { return points[i]; }, count, brush, dx, dy);
}

void CLinearBitmap::CStrokeBuffer::strokeColumns(double firstColumn, const CShapePoint* points, int32_t count,
                                                 const CBrush& brush, double dx, double dy)
{
    strokePath(
        [firstColumn, points](int32_t i) {
            return CShapePoint{firstColumn + i, points[i].y};
        },
        count, brush, dx, dy);
}

void CLinearBitmap::CStrokeBuffer::stamp(int64_t x, int64_t y, int64_t stepX, int64_t stepY, int64_t count)
{
    if (mask_ == nullptr || memory_ == nullptr)
        return;
    for (int64_t i = 0; i < count; ++i, x += stepX, y += stepY)
        stampOne(x, y);
}

void CLinearBitmap::CStrokeBuffer::stampOne(int64_t x, int64_t y)
{
    const int64_t ux = x >> shift_, uy = y >> shift_;
    const int64_t column = ux >> subBits_, row = uy >> subBits_;
    const int64_t m = maskWidth_;
    if (column < 0 || row < 0 || column + m > width_ + 2 * kMargin || row + m > height_ + 2 * kMargin)
        return;
    // The masks form one sheet, 2^s across and 2^s down. With m = 16 and s = 2, sub-position x 1,
    // y 2 starts at (2 x 64 + 1) x 16 = 2064, which is 32 sheet rows of 64 bytes plus 16.
    const uint8_t* mask = mask_ + ((uint64_t(uy & subMask_) * maskWidth_ << subBits_) + uint64_t(ux & subMask_)) * m;
    for (int64_t r = 0; r < m; ++r)
        mergeRow(rowAt(int32_t(row + r)), int32_t(column), mask + r * maskRowStep_);
}

// Puts one mask row at `column` into a buffer row: new bytes are copied,
// bytes already stamped keep the larger coverage, and a gap between the old
// span and the new bytes becomes 0.
void CLinearBitmap::CStrokeBuffer::mergeRow(uint8_t* row, int32_t column, const uint8_t* mask) const
{
    const int32_t m = int32_t(maskWidth_);
    const int32_t first = loadColumn(row, 0), end = loadColumn(row, 1);
    uint8_t* bytes = row + 8;
    if (first == kEmptyRow) {
        std::memcpy(bytes + column, mask, size_t(m));
        storeColumn(row, 0, column);
        storeColumn(row, 1, column + m);
    } else if (column >= first && column + m <= end) {
        maxInto(bytes + column, mask, m);
    } else if (column >= end) {
        std::memset(bytes + end, 0, size_t(column - end));
        std::memcpy(bytes + column, mask, size_t(m));
        storeColumn(row, 1, column + m);
    } else if (column >= first) {
        // For a span from 10 to 26 and a 16-wide mask at 20, 6 bytes overlap and take the maximum,
        // 10 are copied from 26 on, and the end becomes 36.
        const int32_t overlap = end - column;
        maxInto(bytes + column, mask, overlap);
        std::memcpy(bytes + end, mask + overlap, size_t(m - overlap));
        storeColumn(row, 1, column + m);
    } else {
        // Left of the span, which is at least m wide, so its end lies beyond
        // the new bytes. Every byte left of the old first column is cleared,
        // the new first one included, so no stale byte is taken.
        std::memset(bytes + column, 0, size_t(first - column));
        storeColumn(row, 0, column);
        maxInto(bytes + column, mask, m);
    }
}

void CLinearBitmap::CStrokeBuffer::fill(CLinearBitmap& bitmap, const CPixelRect& clip, const CColor* color,
                                        uint32_t shadeIndex, double opacity) const
{
    if (memory_ == nullptr || clip.isEmpty() || bitmap.isEmpty() || bitmap.width() != width_ ||
        bitmap.height() != height_)
        return;
    checkPixelRect("strokeFill", clip, width_, height_);
    const CShapeColor c(color, shadeIndex);
    // Opacity 0.5 with a colour opacity of 1 gives 64, so a coverage of 200 blends with weight
    // 12800.
    const int32_t a = roundClamped(opacity * 128.0 * c.opacity, 0, 128);
    if (a == 0)
        return;
    for (int32_t y = clip.y; y < clip.bottom(); ++y) {
        const uint8_t* row = rowAt(y + kMargin);
        const int32_t first = loadColumn(row, 0);
        if (first == kEmptyRow)
            continue;
        const uint8_t* coverage = row + 8 + kMargin;
        uint8_t* pixels = bitmap.pixelAt(0, y);
        // Turns the span from buffer to bitmap columns and cuts it to the clip, so coverage is
        // read only where it is valid.
        const int32_t x1 = std::min(loadColumn(row, 1) - kMargin, clip.right());
        for (int32_t x = std::max(first - kMargin, clip.x); x < x1; ++x) {
            // A span holds long gaps of zeros between the places a stroke
            // crosses its row: they are passed over eight at a time.
            uint64_t eight;
            while (x + 8 <= x1 && (std::memcpy(&eight, coverage + x, 8), eight == 0))
                x += 8;
            // The skip may have stopped at x1, so the bound is tested again before the byte is
            // read.
            if (x < x1 && coverage[x] >= 3)
                pixel_scalar::blendRounded(pixels + 4 * x, c.bytes, int32_t(coverage[x]) * a);
        }
    }
}

uint8_t CLinearBitmap::CStrokeBuffer::coverageAt(int32_t x, int32_t y) const
{
    if (memory_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    const uint8_t* row = rowAt(y + kMargin);
    const int32_t first = loadColumn(row, 0), column = x + kMargin;
    if (first == kEmptyRow || column < first || column >= loadColumn(row, 1))
        return 0;
    return row[8 + column];
}

} // namespace zel
