#pragma once
// The vector row loops of CPixelKernels, written once for every level that
// has SSE2: 4 pixels per 16 bytes, and the one-pixel forms of PixelScalar.h
// for the 0 to 3 pixels left at the end of a row.
//
// Only the level files include this, each instantiating CPixelRows with its
// own Isa type (so each level's instantiation is its own code, compiled with
// its own flags). Isa supplies
//   static __m128i mulRound(__m128i x, __m128i w)
// on 16-bit lanes, x in -255..255, w in 0..32767: (x * w + 16384) >> 15.
//
// A weight per pixel is passed as a 32-bit lane holding it twice. The
// rounded blend widens the bytes to 16-bit lanes, two pixels per register;
// the truncated ones split them into their even (bytes 0 and 2) and odd (1
// and 3) halves with masks and shifts, so that byte 3, the odd half's upper
// lane, can get weight 0 and stay as it is. Per 16-bit lane, x = s - d:
//   rounded blend        d + mulRound(x, w)
//   truncated, k = 15    d + mulhi(2x, w)             = floor(x w / 2^15)
//   truncated, k = 8     d + mulhi(x << 7, 2c)        = floor(x c / 2^8)
// (mulhi is the signed high half of the 32-bit product, a floor division by
// 2^16.) Every result lies between d and s, so the clamp of the rounded
// blend never acts and the halves join without overflow.

#include "Graphics/PixelKernels.h"
#include "Graphics/PixelScalar.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

namespace zel {

template<typename Isa> struct CPixelRows {
    // From this many pixels on, fill calls wmemset.
    static constexpr int32_t kLibraryFill = 64;

    static __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static __m128i even(__m128i v) { return _mm_and_si128(v, _mm_set1_epi16(0x00ff)); }
    static __m128i odd(__m128i v) { return _mm_srli_epi16(v, 8); }
    static __m128i join(__m128i evenHalf, __m128i oddHalf) { return _mm_or_si128(evenHalf, _mm_slli_epi16(oddHalf, 8)); }
    // Keeps the lower 16 bits of each 32-bit lane (the odd half's byte 1).
    static __m128i withoutByte3(__m128i w) { return _mm_and_si128(w, _mm_set1_epi32(0xffff)); }
    // A 16-bit value per pixel in the lower half of its 32-bit lane, twice.
    static __m128i twice(__m128i v) { return _mm_or_si128(v, _mm_slli_epi32(v, 16)); }

    static __m128i shade(const uint8_t* shades, uint32_t index)
    {
        int32_t v;
        std::memcpy(&v, shades + 4 * index, 4);
        return _mm_cvtsi32_si128(v);
    }

    // The shades of four indexes packed in a u32 (the first in the lowest
    // byte), as one register. One load of the indexes, not four, keeps the
    // load ports free for the shades themselves.
    static __m128i gather(const uint8_t* shades, uint32_t indexes)
    {
        const __m128i a = _mm_unpacklo_epi32(shade(shades, indexes & 0xff), shade(shades, (indexes >> 8) & 0xff));
        const __m128i b = _mm_unpacklo_epi32(shade(shades, (indexes >> 16) & 0xff), shade(shades, indexes >> 24));
        return _mm_unpacklo_epi64(a, b);
    }

    static uint32_t indexes4(const uint8_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }

    // The even bytes of eight (the shade indexes of four 2-byte pixels).
    static uint32_t evenBytes8(const uint8_t* p)
    {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return uint32_t((v & 0xff) | (v >> 8 & 0xff00) | (v >> 16 & 0xff0000) | (v >> 24 & 0xff000000));
    }

    // Rounded blend of four pixels d toward s; w: a weight per pixel, twice.
    // (Unpacked to two pixels per register: measured faster here than the
    // even and odd halves.)
    static __m128i rounded(__m128i d, __m128i s, __m128i w)
    {
        const __m128i z = _mm_setzero_si128();
        const __m128i dl = _mm_unpacklo_epi8(d, z), dh = _mm_unpackhi_epi8(d, z);
        const __m128i xl = _mm_sub_epi16(_mm_unpacklo_epi8(s, z), dl);
        const __m128i xh = _mm_sub_epi16(_mm_unpackhi_epi8(s, z), dh);
        const __m128i rl = _mm_add_epi16(dl, Isa::mulRound(xl, _mm_unpacklo_epi32(w, w)));
        const __m128i rh = _mm_add_epi16(dh, Isa::mulRound(xh, _mm_unpackhi_epi32(w, w)));
        return _mm_packus_epi16(rl, rh);
    }

    // Truncated blend, k = 15, weight w (twice per pixel).
    static __m128i truncated15(__m128i d, __m128i s, __m128i w)
    {
        const __m128i de = even(d), dd = odd(d);
        const __m128i xe = _mm_slli_epi16(_mm_sub_epi16(even(s), de), 1);
        const __m128i xo = _mm_slli_epi16(_mm_sub_epi16(odd(s), dd), 1);
        return join(_mm_add_epi16(de, _mm_mulhi_epi16(xe, w)), _mm_add_epi16(dd, _mm_mulhi_epi16(xo, withoutByte3(w))));
    }

    // Truncated blend, k = 8: coverage per pixel in the lower 16 bits of its
    // 32-bit lane.
    static __m128i truncated8(__m128i d, __m128i s, __m128i coverage)
    {
        const __m128i w = twice(_mm_slli_epi32(coverage, 1));
        const __m128i de = even(d), dd = odd(d);
        const __m128i xe = _mm_slli_epi16(_mm_sub_epi16(even(s), de), 7);
        const __m128i xo = _mm_slli_epi16(_mm_sub_epi16(odd(s), dd), 7);
        return join(_mm_add_epi16(de, _mm_mulhi_epi16(xe, w)), _mm_add_epi16(dd, _mm_mulhi_epi16(xo, withoutByte3(w))));
    }

    // Four coverage bytes, one per 32-bit lane.
    static __m128i coverage4(const uint8_t* c)
    {
        int32_t v;
        std::memcpy(&v, c, 4);
        const __m128i bytes = _mm_cvtsi32_si128(v);
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_setzero_si128());
    }

    // The odd bytes of eight (the coverage of four 2-byte pixels), one per
    // 32-bit lane.
    static __m128i oddBytes8(const uint8_t* s)
    {
        const __m128i c = _mm_srli_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), 8);
        return _mm_unpacklo_epi16(c, _mm_setzero_si128());
    }

    // Long spans go to the C library's 4-byte fill, which picks the widest
    // stores the processor has.
    static void fill(uint8_t* d, int32_t n, uint32_t color)
    {
        if (n >= kLibraryFill) {
            static_assert(sizeof(wchar_t) == 4, "pixels are filled as 4-byte wide characters");
            std::wmemset(reinterpret_cast<wchar_t*>(d), wchar_t(color), size_t(n));
            return;
        }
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
        for (; i + 8 <= n; i += 8) {
            const __m128i a = rounded(load(d + 4 * i), c, wv);
            const __m128i b = rounded(load(d + 4 * i + 16), c, wv);
            store(d + 4 * i, a);
            store(d + 4 * i + 16, b);
        }
        for (; i + 4 <= n; i += 4)
            store(d + 4 * i, rounded(load(d + 4 * i), c, wv));
        pixel_scalar::blendToward(d + 4 * i, n - i, color, w);
    }

    static void truncToward(uint8_t* d, int32_t n, uint32_t color, int32_t w)
    {
        const __m128i c = _mm_set1_epi32(int(color));
        const __m128i wv = _mm_set1_epi16(int16_t(w));
        int32_t i = 0;
        for (; i + 4 <= n; i += 4)
            store(d + 4 * i, truncated15(load(d + 4 * i), c, wv));
        pixel_scalar::truncToward(d + 4 * i, n - i, color, w);
    }

    static void blendPixels(uint8_t* d, const uint8_t* s, int32_t n, int32_t w)
    {
        const __m128i wv = _mm_set1_epi16(int16_t(w));
        int32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m128i a = rounded(load(d + 4 * i), load(s + 4 * i), wv);
            const __m128i b = rounded(load(d + 4 * i + 16), load(s + 4 * i + 16), wv);
            store(d + 4 * i, a);
            store(d + 4 * i + 16, b);
        }
        for (; i + 4 <= n; i += 4)
            store(d + 4 * i, rounded(load(d + 4 * i), load(s + 4 * i), wv));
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

    // The shades of four indexes; four equal ones (a row of one shade, as
    // along most edges of the artwork) take one load.
    static __m128i shadesOf(const uint8_t* shades, uint32_t indexes)
    {
        if (indexes == (indexes & 0xff) * 0x01010101u)
            return _mm_shuffle_epi32(shade(shades, indexes & 0xff), 0);
        return gather(shades, indexes);
    }

    static void shadeCoverage(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* shades)
    {
        const __m128i z = _mm_setzero_si128();
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            // Four 2-byte pixels: the shade indexes (even bytes) packed into
            // one u32, the coverage (odd bytes) one per 32-bit lane.
            const __m128i pixels = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 2 * i));
            const uint32_t indexes =
                    uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_and_si128(pixels, _mm_set1_epi16(0x00ff)), z)));
            const __m128i coverage = _mm_unpacklo_epi16(_mm_srli_epi16(pixels, 8), z);
            store(d + 4 * i, truncated8(load(d + 4 * i), shadesOf(shades, indexes), coverage));
        }
        pixel_scalar::shadeCoverage(d + 4 * i, s + 2 * i, n - i, shades);
    }

    static void shadeCoverageAlpha(uint8_t* d, const uint8_t* s, int32_t n, const uint8_t* shades, int32_t alpha8)
    {
        const __m128i a = _mm_set1_epi16(int16_t(alpha8));
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const uint8_t* p = s + 2 * i;
            const __m128i c = gather(shades, evenBytes8(p));
            store(d + 4 * i, rounded(load(d + 4 * i), c, _mm_mullo_epi16(twice(oddBytes8(p)), a)));
        }
        pixel_scalar::shadeCoverageAlpha(d + 4 * i, s + 2 * i, n - i, shades, alpha8);
    }

    static void shadeBlend(uint8_t* d, const uint8_t* index, int32_t n, const uint8_t* shades, int32_t w)
    {
        const __m128i wv = _mm_set1_epi16(int16_t(w));
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m128i c = gather(shades, indexes4(index + i));
            store(d + 4 * i, rounded(load(d + 4 * i), c, wv));
        }
        pixel_scalar::shadeBlend(d + 4 * i, index + i, n - i, shades, w);
    }

    static void shadeStore(uint8_t* d, const uint8_t* index, int32_t n, const uint8_t* shades)
    {
        int32_t i = 0;
        for (; i + 4 <= n; i += 4)
            store(d + 4 * i, gather(shades, indexes4(index + i)));
        pixel_scalar::shadeStore(d + 4 * i, index + i, n - i, shades);
    }

    static void straightAlpha(uint8_t* d, const uint8_t* s, int32_t n, int32_t alpha8)
    {
        const __m128i a = _mm_set1_epi16(int16_t(alpha8));
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m128i src = load(s + 4 * i);
            const __m128i w = _mm_mullo_epi16(twice(_mm_srli_epi32(src, 24)), a);
            store(d + 4 * i, rounded(load(d + 4 * i), src, w));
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
