#pragma once
// Shared pieces of the shape tests: black bitmaps, records of a few points,
// and small brushes written byte by byte from the brush record's layout.

#include "Core/CMemoryReaderStatic.h"
#include "Graphics/CBrush.h"
#include "Graphics/CLinearBitmapDC.h"
#include "Graphics/CShapeRecord.h"

#include "BitmapFixtures.h"
#include "support/StreamBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zel::test {

// Every byte 0 (a drawing context's new pixels are never cleared).
inline void blackBitmap(CLinearBitmap& b, int32_t width, int32_t height)
{
    b.resize(width, height, CLinearBitmap::NewPixels::Cleared);
    std::memset(b.pixels(), 0, size_t(b.stride()) * size_t(b.height()));
}

// A record of the points, in white; it points into the vector, which must
// outlive it (a braced list lives to the end of the full expression).
inline CLinearBitmapDC::CShapeRecord shapeOf(const std::vector<CShapePoint>& points, double opacity = 1.0,
                                             const CBrush* brush = nullptr)
{
    CLinearBitmapDC::CShapeRecord r;
    r.points = points.data();
    r.count = int32_t(points.size());
    r.opacity = opacity;
    r.brush = brush;
    return r;
}

// A brush of one tile (sub-pixel shift 0) with the given masks and centre,
// read from its record. The record must outlive the brush.
class CTileBrush {
public:
    CTileBrush(uint32_t tile, const std::vector<uint8_t>& mask, double center = 0.0, double diameter = 1.0)
        : record_(Bytes()
                      .f64(center)
                      .f64(diameter)
                      .u32(tile)
                      .u32(0)
                      .u32(uint32_t(mask.size()))
                      .raw(std::string(mask.begin(), mask.end()))
                      .data)
    {
        CMemoryReaderStatic in(record_.data(), uint32_t(record_.size()));
        CError* error = brush.read(in);
        EXPECT_EQ(error, nullptr);
        CError::release(error);
    }

    CBrush brush;

private:
    std::string record_;
};

} // namespace zel::test
