#pragma once
// Threads: a state is used by one thread at a time; resizeImage may run on
// any thread with a state of its own.
//
// Lanczos resampling of 8-bit images with 1 to 4 interleaved channels to
// another size and sub-pixel position: separable, in single precision,
// vertically block of output rows by block, then horizontally row by row,
// with edge pixels repeated beyond the borders. The state keeps its weight
// tables, tap lists and buffers between calls, so that a repeated call with
// the same parameters computes no weights and (with the same sizes and
// start) builds no tap list.

#include "Graphics/CAlignedFloats.h"
#include "Graphics/CResizeAxis.h"
#include "Graphics/CResizeKernel.h"

#include <cstdint>

namespace zel {

// Step rule, per axis: a negative step is taken (as its absolute value)
// exactly, with the start unchanged, in source coordinates whose pixel
// centres are whole numbers. A step of 0 means source size / destination
// size; for 0 or a positive step the start moves by step/2 - 1/2, so that
// with all-zero parameters the destination's edges meet the source's.
struct CResizeParams {
    static constexpr double kDefaultRadius = 3.0;
    static constexpr double kMinRadius = 2.0;

    // Bytes between row starts; 0 or less: width x channels.
    int32_t sourceStride = 0;
    int32_t destinationStride = 0;
    double stepX = 0.0;
    double stepY = 0.0;
    double startX = 0.0;
    double startY = 0.0;
    // Kernel reach in source pixels at a step of 1 or less (at least 2).
    double radius = kDefaultRadius;
};

class CImageResizer {
public:
    CAlignedFloats rowBlock;
    CAlignedFloats column;
    CResizeKernel verticalKernel;
    // Used only when the two steps differ.
    CResizeKernel horizontalKernel;
    CResizeAxis verticalAxis;
    CResizeAxis horizontalAxis;
    // The table the horizontal tap list points into (one of the two above).
    const CResizeKernel* horizontalTable = nullptr;
    // The next state in a free list of states.
    CImageResizer* link = nullptr;
};

// Resamples source (width x height x channels bytes, rows at the source
// stride) into destination. Returns the destination height when it was
// written, 0 when nothing was done: null or shared buffers, negative source
// size, destination size not above 0, radius below 2, channels outside 1..4,
// a step (after the step rule) not above 0 or above 256, a start beyond
// 2^20 pixels or not a number.
// An empty source zeroes the destination rows. Bytes between destination
// rows are not touched. The result does not depend on the caller's
// floating-point rounding mode.
int32_t resizeImage(CImageResizer& state, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight,
                    uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight, int32_t channels,
                    const CResizeParams* params);

// Two-channel tap sums for count entries, each written as two floats at
// out + i x outStride. sumTaps2 reads at the entries' addresses;
// sumTaps2Offset adds them as byte offsets to rowBase.
void sumTaps2(const CResizeAxis::Entry* entries, size_t count, uint32_t taps, float* out, size_t outStride);
void sumTaps2Offset(const CResizeAxis::Entry* entries, size_t count, uint32_t taps, const float* rowBase,
                    float* out, size_t outStride);

} // namespace zel
