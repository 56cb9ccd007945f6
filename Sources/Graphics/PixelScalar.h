#pragma once
// Threads: none of its own; pure functions over pixel memory.
//
// The pixel arithmetic one pixel at a time: the two blend forms of the
// bitmap and the row loops built on them. The vector kernels use these for
// the pixels left over at the end of a row, so every level computes the same
// bytes.
//
// Rounded four-byte blend, weight w (0..32767), on each of the four bytes:
//   d' = clamp(d + (((s - d) * w + 16384) >> 15), 0, 255)
// Truncated three-byte blend, weight w and shift k (8, 15 or 23), on bytes 0
// to 2 (byte 3 stays):
//   d' = d + floor((s - d) * w / 2^k)

#include <cstdint>
#include <cstring>

namespace zel::pixel_scalar {

static inline uint8_t roundedByte(int32_t d, int32_t s, int32_t w)
{
    const int32_t v = d + (((s - d) * w + 16384) >> 15);
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

static inline void blendRounded(uint8_t* d, const uint8_t* s, int32_t w)
{
    for (int c = 0; c < 4; ++c)
        d[c] = roundedByte(d[c], s[c], w);
}

// w * (s - d) stays within 32 bits for every weight the blits use (at most
// 255 * 32639 with k = 23).
static inline void blendTruncated(uint8_t* d, const uint8_t* s, int32_t w, int k)
{
    for (int c = 0; c < 3; ++c)
        d[c] = uint8_t(d[c] + (((int32_t(s[c]) - int32_t(d[c])) * w) >> k));
}

static inline void fill(uint8_t* d, int32_t n, uint32_t color)
{
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(d + 4 * i, &color, 4);
}

static inline void blendToward(uint8_t* d, int32_t n, uint32_t color, int32_t w)
{
    uint8_t c[4];
    std::memcpy(c, &color, 4);
    for (int32_t i = 0; i < n; ++i)
        blendRounded(d + 4 * i, c, w);
}

static inline void truncToward(uint8_t* d, int32_t n, uint32_t color, int32_t w)
{
    uint8_t c[4];
    std::memcpy(c, &color, 4);
    for (int32_t i = 0; i < n; ++i)
        blendTruncated(d + 4 * i, c, w, 15);
}

static inline void blendPixels(uint8_t* d, const uint8_t* s, int32_t n, int32_t w)
{
    for (int32_t i = 0; i < n; ++i)
        blendRounded(d + 4 * i, s + 4 * i, w);
}

static inline void coverageToward(uint8_t* d, const uint8_t* coverage, int32_t n, uint32_t color)
{
    uint8_t c[4];
    std::memcpy(c, &color, 4);
    for (int32_t i = 0; i < n; ++i)
        blendTruncated(d + 4 * i, c, coverage[i], 8);
}

static inline void coverageAlphaToward(uint8_t* d, const uint8_t* coverage, int32_t n, uint32_t color, int32_t alpha)
{
    uint8_t c[4];
    std::memcpy(c, &color, 4);
    for (int32_t i = 0; i < n; ++i)
        blendTruncated(d + 4 * i, c, int32_t(coverage[i]) * alpha, 23);
}

// The truncated blend with k = 8 and coverage c (0..255) on a whole pixel:
// d + floor((s - d) c / 256) = (d (256 - c) + s c) >> 8, whose terms are
// never negative, so bytes 0 and 2 share one 32-bit product (each lane
// stays below 2^16) and byte 1 takes another; byte 3 stays.
static inline void coverageBlend(uint8_t* d, const uint8_t* s, uint32_t c)
{
    uint32_t dv, sv;
    std::memcpy(&dv, d, 4);
    std::memcpy(&sv, s, 4);
    const uint32_t keep = 256 - c;
    const uint32_t even = (((dv & 0x00ff00ffu) * keep + (sv & 0x00ff00ffu) * c) >> 8) & 0x00ff00ffu;
    const uint32_t green = (((dv >> 8) & 0xffu) * keep + ((sv >> 8) & 0xffu) * c) & 0xff00u;
    const uint32_t v = even | green | (dv & 0xff000000u);
    std::memcpy(d, &v, 4);
}

// Pixels of two bytes: a shade index, then a coverage byte.
static inline void shadeCoverage(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* shades)
{
    for (int32_t i = 0; i < n; ++i)
        coverageBlend(d + 4 * i, shades + 4 * s[2 * i], s[2 * i + 1]);
}

static inline void shadeCoverageAlpha(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* shades, int32_t alpha8)
{
    for (int32_t i = 0; i < n; ++i)
        blendRounded(d + 4 * i, shades + 4 * s[2 * i], int32_t(s[2 * i + 1]) * alpha8);
}

// Pixels of one byte: a shade index.
static inline void shadeBlend(uint8_t* d, const uint8_t* index, int32_t n, const uint8_t* shades, int32_t w)
{
    for (int32_t i = 0; i < n; ++i)
        blendRounded(d + 4 * i, shades + 4 * index[i], w);
}

static inline void shadeStore(uint8_t* d, const uint8_t* index, int32_t n, const uint8_t* shades)
{
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(d + 4 * i, shades + 4 * index[i], 4);
}

// Four-byte pixels whose byte 3 is their straight alpha A: weight A * alpha8.
static inline void straightAlpha(uint8_t* d, const uint8_t* s, int32_t n, int32_t alpha8)
{
    for (int32_t i = 0; i < n; ++i)
        blendRounded(d + 4 * i, s + 4 * i, int32_t(s[4 * i + 3]) * alpha8);
}

static inline void lighten(uint8_t* d, int32_t n)
{
    for (int32_t i = 0; i < 4 * n; ++i)
        if (d[i] < 240)
            d[i] = uint8_t(d[i] + 16);
}

static inline void xorWith(uint8_t* d, int32_t n, uint32_t mask)
{
    for (int32_t i = 0; i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, d + 4 * i, 4);
        v ^= mask;
        std::memcpy(d + 4 * i, &v, 4);
    }
}

} // namespace zel::pixel_scalar
