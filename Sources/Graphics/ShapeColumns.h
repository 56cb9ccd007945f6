#pragma once
// Threads: none of their own; they draw into the bitmap they are given.
//
// The column operations of the curve fill, for what changes along a row
// (its edge and the alpha ramp between two curves; the fills that are the
// same along a row run row by row with the row kernels): each blends rows
// y1..y2-1 of one column (nothing when y2 <= y1) with the rounded four-byte
// blend, drawing only the rows inside the clip. Ramps count from y1, so a span cut by the
// clip keeps its values; row tables hold one entry per clip row, from the
// clip's top. Colours are four bytes in pixel order packed into a u32
// (byte 0 lowest), with 255 as byte 3.

#include "Graphics/CLinearBitmap.h"

#include <cstdint>

namespace zel::shape_columns {

struct CColumnSpan {
    int32_t x = 0;
    int64_t y1 = 0;
    int64_t y2 = 0;
    int32_t clipTop = 0;
    int32_t clipBottom = 0;
};

// Toward one colour, weight alphas[row] x (a0 + k x da) >> 15 (k = row - y1).
void alphaTableRamp(CLinearBitmap& bitmap, const CColumnSpan& span, const uint32_t* alphas, int32_t a0, int32_t da,
                    uint32_t color);
// Toward each row's colour, weight a0 + k x da.
void colorTableRamp(CLinearBitmap& bitmap, const CColumnSpan& span, const uint32_t* colors, int32_t a0, int32_t da);
// Toward one colour, weight from a0 at y1 by (a1 - a0) / max(rows - 1, 1)
// per row (integer division).
void alphaRamp(CLinearBitmap& bitmap, const CColumnSpan& span, int32_t a0, int32_t a1, uint32_t color);

} // namespace zel::shape_columns
