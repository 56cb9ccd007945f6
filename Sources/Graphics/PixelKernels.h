#pragma once
// Threads: any; the kernels keep no state.
//
// The row loops of the bitmap operations, one table per instruction-set
// level: the x86-64 baseline (SSE2) and, when the processor dispatch runs at
// level 2 or above, SSSE3 with its packed rounded multiply. Every table gives
// the same bytes as the one-pixel forms of PixelScalar.h.
//
// Colours are four bytes in pixel order packed little-endian into a u32
// (byte 0 the lowest). n counts pixels; rows need no alignment.

#include "Graphics/RoundHalfAway.h"

#include <cstdint>

namespace zel {

// Opacity on the bitmap's 32768 scale.
constexpr int32_t kAlphaOpaque = 32768;
// Below this, fills and blends draw nothing.
constexpr int32_t kAlphaVisible = 129;
// From this (255 x 128) on, colours are stored instead of blended.
constexpr int32_t kAlphaStore = 32640;

// rnd(v) of an opacity already scaled by 32768: 0 for NaN and below 0,
// kept to 0..2 x 32768 so that no later product overflows.
inline int32_t alphaFromScaled(double v)
{
    if (!(v > 0.0))
        return 0;
    return v >= 2.0 * kAlphaOpaque ? 2 * kAlphaOpaque : roundHalfAway(v);
}

struct CPixelKernels {
    void (*fill)(uint8_t* d, int32_t n, uint32_t color);
    // Rounded four-byte blend toward one colour, weight w.
    void (*blendToward)(uint8_t* d, int32_t n, uint32_t color, int32_t w);
    // Truncated three-byte blend toward one colour, weight w, k = 15.
    void (*truncToward)(uint8_t* d, int32_t n, uint32_t color, int32_t w);
    // Rounded four-byte blend toward the source pixels, weight w.
    void (*blendPixels)(uint8_t* d, const uint8_t* s, int32_t n, int32_t w);
    // Truncated three-byte blend toward one colour, weight the coverage
    // byte, k = 8; and weight coverage x alpha, k = 23.
    void (*coverageToward)(uint8_t* d, const uint8_t* coverage, int32_t n, uint32_t color);
    void (*coverageAlphaToward)(uint8_t* d, const uint8_t* coverage, int32_t n, uint32_t color, int32_t alpha);
    // Two-byte pixels (shade index, coverage): truncated blend toward the
    // shade, weight coverage, k = 8; rounded blend, weight coverage x alpha8.
    void (*shadeCoverage)(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* shades);
    void (*shadeCoverageAlpha)(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* shades, int32_t alpha8);
    // One-byte shade indexes: rounded blend toward the shade, weight w; store.
    void (*shadeBlend)(uint8_t* d, const uint8_t* index, int32_t n, const uint8_t* shades, int32_t w);
    void (*shadeStore)(uint8_t* d, const uint8_t* index, int32_t n, const uint8_t* shades);
    // Four-byte pixels with straight alpha A: rounded blend, weight A x alpha8.
    void (*straightAlpha)(uint8_t* d, const uint8_t* s, int32_t n, int32_t alpha8);
    // Every byte below 240 raised by 16.
    void (*lighten)(uint8_t* d, int32_t n);
    void (*xorWith)(uint8_t* d, int32_t n, uint32_t mask);
    // Rows firstRow .. firstRow + rows - 1 of a two-byte layer's run form
    // (CRunForm.h) at full opacity, into d and a row each stride bytes
    // below: n pixels of each from the skip-th, translucent runs as
    // shadeCoverage, opaque ones as shadeStore, uniform ones filled with
    // their shade. One call per blit: the pieces of frames are small tiles
    // of short runs.
    void (*shadeRuns)(uint8_t* d, int32_t stride, const uint8_t* form, int32_t firstRow, int32_t rows, int32_t skip,
                      int32_t n, const uint8_t* shades);
};

// The table of the processor dispatch's current level (cpuLevel()).
const CPixelKernels& pixelKernels();

} // namespace zel
