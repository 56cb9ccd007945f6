// The spotlight's AVX2 row kernel: eight pixels a step, their weights four at
// a time in double lanes by the baseline kernel's operations in the same
// order (no fused multiply-add), so the same weights; the blend four pixels
// at a time in 16-bit lanes, whose integer results equal the baseline's, so
// the same bytes.
#include "UI/Controls/SpotlightPixel.h"
#include "UI/Controls/SpotlightRows.h"

#include <immintrin.h>

namespace zel::spotlight_avx2 {

namespace {

struct CLanes {
    __m256d end, scale, dy2, centreX, steps;
    __m256i light, colour, full, spread;
};

CLanes lanesOf(const CSpotlightRow& row)
{
    const auto r = int16_t(row.lightRgb[0]), g = int16_t(row.lightRgb[1]), b = int16_t(row.lightRgb[2]);
    return CLanes{
        _mm256_set1_pd(kSpotTableEnd),
        _mm256_set1_pd(row.scale),
        _mm256_set1_pd(row.dy2),
        _mm256_set1_pd(row.centreX),
        _mm256_setr_pd(0.0, 1.0, 2.0, 3.0),
        _mm256_setr_epi16(r, g, b, 0, r, g, b, 0, r, g, b, 0, r, g, b, 0),
        _mm256_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0),
        _mm256_set1_epi16(int16_t(1 << kSpotWeightShift)),
        // Pixel k's weight into 32-bit lanes 2k and 2k + 1.
        _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3),
    };
}

// The weights of pixels x .. x + 3.
[[gnu::always_inline]] inline __m128i weighFour(const CLanes& l, const double* pairs, int32_t x)
{
    const __m256d dx = _mm256_sub_pd(_mm256_add_pd(_mm256_set1_pd(double(x)), l.steps), l.centreX);
    // min takes its second operand when the first is no number.
    const __m256d d = _mm256_min_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), l.dy2), l.scale), l.end);
    const __m128i index = _mm256_cvttpd_epi32(d);
    // Four loads of an entry and its step, not gathers (slow on some
    // processors): [e0 s0 | e2 s2] and [e1 s1 | e3 s3] unpack to the entries
    // and the steps.
    alignas(16) int32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
    const __m256d even = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(pairs + 2 * i[0])),
                                              _mm_load_pd(pairs + 2 * i[2]), 1);
    const __m256d odd = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_load_pd(pairs + 2 * i[1])),
                                             _mm_load_pd(pairs + 2 * i[3]), 1);
    const __m256d w = _mm256_add_pd(_mm256_unpacklo_pd(even, odd),
                                    _mm256_mul_pd(_mm256_unpackhi_pd(even, odd),
                                                  _mm256_sub_pd(d, _mm256_cvtepi32_pd(index))));
    return _mm256_cvttpd_epi32(w);
}

// Four pixels widened to 16-bit lanes (in order), blended with their
// weights: (2d x w) >> 16 is (d x w) >> 15 exactly, one high-half multiply
// per lane; a full weight 32768 (whose lanes read as -32768) takes d itself.
[[gnu::always_inline]] inline __m256i blendFour(const CLanes& l, __m256i bytes, __m128i weights)
{
    __m256i w = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(weights), l.spread);
    w = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    const __m256i d = _mm256_and_si256(_mm256_sub_epi16(l.light, bytes), l.colour);
    const __m256i scaled = _mm256_mulhi_epi16(_mm256_add_epi16(d, d), w);
    return _mm256_add_epi16(bytes, _mm256_blendv_epi8(scaled, d, _mm256_cmpeq_epi16(w, l.full)));
}

} // namespace

void blendRow(const CSpotlightRow& row)
{
    const CLanes l = lanesOf(row);
    int32_t k = 0;
    for (; k + 8 <= row.count; k += 8) {
        auto* at = reinterpret_cast<__m256i*>(row.pixels + size_t(k) * 4);
        const __m256i px = _mm256_loadu_si256(at);
        const __m256i first =
            blendFour(l, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(px)), weighFour(l, row.pairs, row.x0 + k));
        const __m256i second = blendFour(l, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(px, 1)),
                                         weighFour(l, row.pairs, row.x0 + k + 4));
        // packus interleaves the halves by 128-bit lane; the permute puts
        // the pixels back in order.
        _mm256_storeu_si256(at, _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8));
    }
    for (; k < row.count; ++k)
        spotBlendPixel(row.pixels + size_t(k) * 4, spotWeightAt(row, row.x0 + k), row.lightRgb);
}

} // namespace zel::spotlight_avx2
