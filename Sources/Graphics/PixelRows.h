#pragma once
// The vector row loops of CPixelKernels, written once for every level that
// has SSE2: 4 pixels per 16 bytes, widened to 16-bit lanes (2 pixels per
// register) for the blends, and the one-pixel forms of PixelScalar.h for the
// 0 to 3 pixels left at the end of a row.
//
// Only the level files include this, each instantiating CPixelRows with its
// own Isa type (so each level's instantiation is its own code, compiled with
// its own flags). Isa supplies
//   static __m128i mulRound(__m128i x, __m128i w)
// on 16-bit lanes, x in -255..255, w in 0..32767: (x * w + 16384) >> 15.
//
// The arithmetic, per 16-bit lane with x = s - d:
//   rounded blend        d + mulRound(x, w), clamped by the unsigned pack
//   truncated, k = 15    d + mulhi(2x, w)             = floor(x w / 2^15)
//   truncated, k = 8     d + mulhi(x << 7, 2c)        = floor(x c / 2^8)
// (mulhi is the signed high half of the 32-bit product, a floor division by
// 2^16.) The truncated forms leave byte 3 by giving its lanes weight 0.

#include "Graphics/PixelKernels.h"
#include "Graphics/PixelScalar.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace zel {

template<typename Isa> struct CPixelRows {
    static __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static __m128i lo16(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static __m128i hi16(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
    // Lanes 0-2 and 4-6 (bytes 0 to 2 of two pixels).
    static __m128i colourLanes() { return _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0); }

    // Four per-pixel 16-bit values in lanes 0 to 3 spread over the four
    // lanes of their pixel: (lo: pixels 0 and 1, hi: pixels 2 and 3).
    static void spread(__m128i v, __m128i& lo, __m128i& hi)
    {
        const __m128i pairs = _mm_unpacklo_epi16(v, v);
        lo = _mm_unpacklo_epi32(pairs, pairs);
        hi = _mm_unpackhi_epi32(pairs, pairs);
    }

    // Four shades by index, as one register.
    static __m128i gather(const uint8_t* shades, uint32_t i0, uint32_t i1, uint32_t i2, uint32_t i3)
    {
        uint32_t v[4];
        std::memcpy(&v[0], shades + 4 * i0, 4);
        std::memcpy(&v[1], shades + 4 * i1, 4);
        std::memcpy(&v[2], shades + 4 * i2, 4);
        std::memcpy(&v[3], shades + 4 * i3, 4);
        return _mm_setr_epi32(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
    }

    // Rounded blend of four pixels d toward s, weights per lane.
    static __m128i rounded(__m128i d, __m128i s, __m128i wLo, __m128i wHi)
    {
        const __m128i dl = lo16(d), dh = hi16(d);
        const __m128i rl = _mm_add_epi16(dl, Isa::mulRound(_mm_sub_epi16(lo16(s), dl), wLo));
        const __m128i rh = _mm_add_epi16(dh, Isa::mulRound(_mm_sub_epi16(hi16(s), dh), wHi));
        return _mm_packus_epi16(rl, rh);
    }

    // Truncated blend, k = 15: weights per lane, 0 in the byte-3 lanes.
    static __m128i truncated15(__m128i d, __m128i s, __m128i wLo, __m128i wHi)
    {
        const __m128i dl = lo16(d), dh = hi16(d);
        const __m128i xl = _mm_slli_epi16(_mm_sub_epi16(lo16(s), dl), 1);
        const __m128i xh = _mm_slli_epi16(_mm_sub_epi16(hi16(s), dh), 1);
        return _mm_packus_epi16(_mm_add_epi16(dl, _mm_mulhi_epi16(xl, wLo)), _mm_add_epi16(dh, _mm_mulhi_epi16(xh, wHi)));
    }

    // Truncated blend, k = 8: coverage per pixel in lanes 0 to 3.
    static __m128i truncated8(__m128i d, __m128i s, __m128i coverage)
    {
        __m128i cl, ch;
        spread(_mm_slli_epi16(coverage, 1), cl, ch);
        cl = _mm_and_si128(cl, colourLanes());
        ch = _mm_and_si128(ch, colourLanes());
        const __m128i dl = lo16(d), dh = hi16(d);
        const __m128i xl = _mm_slli_epi16(_mm_sub_epi16(lo16(s), dl), 7);
        const __m128i xh = _mm_slli_epi16(_mm_sub_epi16(hi16(s), dh), 7);
        return _mm_packus_epi16(_mm_add_epi16(dl, _mm_mulhi_epi16(xl, cl)), _mm_add_epi16(dh, _mm_mulhi_epi16(xh, ch)));
    }

    // Four coverage bytes to 16-bit lanes 0 to 3.
    static __m128i coverage4(const uint8_t* c)
    {
        int32_t v;
        std::memcpy(&v, c, 4);
        return lo16(_mm_cvtsi32_si128(v));
    }

    // The odd bytes of eight (the coverage of four 2-byte pixels) to lanes 0 to 3.
    static __m128i oddBytes8(const uint8_t* s)
    {
        return _mm_srli_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), 8);
    }

    static void fill(uint8_t* d, int32_t n, uint32_t color)
    {
        const __m128i c = _mm_set1_epi32(int(color));
        int32_t i = 0;
        for (; i + 16 <= n; i += 16) {
            store(d + 4 * i, c);
            store(d + 4 * i + 16, c);
            store(d + 4 * i + 32, c);
            store(d + 4 * i + 48, c);
        }
        for (; i + 4 <= n; i += 4)
            store(d + 4 * i, c);
        pixel_scalar::fill(d + 4 * i, n - i, color);
    }

    static void blendToward(uint8_t* d, int32_t n, uint32_t color, int32_t w)
    {
        const __m128i c = _mm_set1_epi32(int(color)), wv = _mm_set1_epi16(int16_t(w));
        int32_t i = 0;
        for (; i + 4 <= n; i += 4)
            store(d + 4 * i, rounded(load(d + 4 * i), c, wv, wv));
        pixel_scalar::blendToward(d + 4 * i, n - i, color, w);
    }

    static void truncToward(uint8_t* d, int32_t n, uint32_t color, int32_t w)
    {
        const __m128i c = _mm_set1_epi32(int(color));
        const __m128i wv = _mm_and_si128(_mm_set1_epi16(int16_t(w)), colourLanes());
        int32_t i = 0;
        for (; i + 4 <= n; i += 4)
            store(d + 4 * i, truncated15(load(d + 4 * i), c, wv, wv));
        pixel_scalar::truncToward(d + 4 * i, n - i, color, w);
    }

    static void blendPixels(uint8_t* d, const uint8_t* s, int32_t n, int32_t w)
    {
        const __m128i wv = _mm_set1_epi16(int16_t(w));
        int32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m128i a = rounded(load(d + 4 * i), load(s + 4 * i), wv, wv);
            const __m128i b = rounded(load(d + 4 * i + 16), load(s + 4 * i + 16), wv, wv);
            store(d + 4 * i, a);
            store(d + 4 * i + 16, b);
        }
        for (; i + 4 <= n; i += 4)
            store(d + 4 * i, rounded(load(d + 4 * i), load(s + 4 * i), wv, wv));
        pixel_scalar::blendPixels(d + 4 * i, s + 4 * i, n - i, w);
    }

    static void coverageToward(uint8_t* d, const uint8_t* coverage, int32_t n, uint32_t color)
    {
        const __m128i c = _mm_set1_epi32(int(color));
        int32_t i = 0;
        for (; i + 4 <= n; i += 4)
            store(d + 4 * i, truncated8(load(d + 4 * i), c, coverage4(coverage + i)));
        pixel_scalar::coverageToward(d + 4 * i, coverage + i, n - i, color);
    }

    static void shadeCoverage(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* shades)
    {
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const uint8_t* p = s + 2 * i;
            const __m128i c = gather(shades, p[0], p[2], p[4], p[6]);
            store(d + 4 * i, truncated8(load(d + 4 * i), c, oddBytes8(p)));
        }
        pixel_scalar::shadeCoverage(d + 4 * i, s + 2 * i, n - i, shades);
    }

    static void shadeCoverageAlpha(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* shades, int32_t alpha8)
    {
        const __m128i a = _mm_set1_epi16(int16_t(alpha8));
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const uint8_t* p = s + 2 * i;
            const __m128i c = gather(shades, p[0], p[2], p[4], p[6]);
            __m128i wl, wh;
            spread(_mm_mullo_epi16(oddBytes8(p), a), wl, wh);
            store(d + 4 * i, rounded(load(d + 4 * i), c, wl, wh));
        }
        pixel_scalar::shadeCoverageAlpha(d + 4 * i, s + 2 * i, n - i, shades, alpha8);
    }

    static void shadeBlend(uint8_t* d, const uint8_t* index, int32_t n, const uint8_t* shades, int32_t w)
    {
        const __m128i wv = _mm_set1_epi16(int16_t(w));
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m128i c = gather(shades, index[i], index[i + 1], index[i + 2], index[i + 3]);
            store(d + 4 * i, rounded(load(d + 4 * i), c, wv, wv));
        }
        pixel_scalar::shadeBlend(d + 4 * i, index + i, n - i, shades, w);
    }

    static void shadeStore(uint8_t* d, const uint8_t* index, int32_t n, const uint8_t* shades)
    {
        int32_t i = 0;
        for (; i + 4 <= n; i += 4)
            store(d + 4 * i, gather(shades, index[i], index[i + 1], index[i + 2], index[i + 3]));
        pixel_scalar::shadeStore(d + 4 * i, index + i, n - i, shades);
    }

    static void straightAlpha(uint8_t* d, const uint8_t* s, int32_t n, int32_t alpha8)
    {
        const __m128i a = _mm_set1_epi16(int16_t(alpha8));
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m128i src = load(s + 4 * i);
            // Each pixel's byte 3 in both 16-bit halves of its 32-bit lane.
            const __m128i alpha = _mm_srli_epi32(src, 24);
            const __m128i both = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
            const __m128i wl = _mm_mullo_epi16(_mm_unpacklo_epi32(both, both), a);
            const __m128i wh = _mm_mullo_epi16(_mm_unpackhi_epi32(both, both), a);
            store(d + 4 * i, rounded(load(d + 4 * i), src, wl, wh));
        }
        pixel_scalar::straightAlpha(d + 4 * i, s + 4 * i, n - i, alpha8);
    }

    static void lighten(uint8_t* d, int32_t n)
    {
        const __m128i below = _mm_set1_epi8(char(239)), step = _mm_set1_epi8(16);
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m128i v = load(d + 4 * i);
            const __m128i raise = _mm_cmpeq_epi8(_mm_min_epu8(v, below), v);
            store(d + 4 * i, _mm_add_epi8(v, _mm_and_si128(raise, step)));
        }
        pixel_scalar::lighten(d + 4 * i, n - i);
    }

    static void xorWith(uint8_t* d, int32_t n, uint32_t mask)
    {
        const __m128i m = _mm_set1_epi32(int(mask));
        int32_t i = 0;
        for (; i + 4 <= n; i += 4)
            store(d + 4 * i, _mm_xor_si128(load(d + 4 * i), m));
        pixel_scalar::xorWith(d + 4 * i, n - i, mask);
    }

    // The whole table; the k = 23 blend of translucent 1-byte coverage stays
    // one pixel at a time (its 31-bit products have no 16-bit form).
    static CPixelKernels table()
    {
        return CPixelKernels{fill,          blendToward,        truncToward, blendPixels,
                             coverageToward, pixel_scalar::coverageAlphaToward,
                             shadeCoverage, shadeCoverageAlpha, shadeBlend,  shadeStore,
                             straightAlpha, lighten,            xorWith};
    }
};

} // namespace zel
