// The spotlight's baseline row kernel: the weights of a run two at a time in
// double lanes, then the blend four pixels at a time in 16-bit lanes.
#include "UI/Controls/SpotlightPixel.h"
#include "UI/Controls/SpotlightRows.h"

#include <emmintrin.h>

namespace zel::spotlight_sse2 {

namespace {

constexpr int32_t kRun = 256;

// The weights of a run two pixels at a time, the same operations as
// spotWeightAt.
void weighPairs(const CSpotlightRow& row, int32_t* weights, int32_t x0, int32_t count)
{
    const __m128d end = _mm_set1_pd(kSpotTableEnd);
    const __m128d scales = _mm_set1_pd(row.scale);
    const __m128d dy2s = _mm_set1_pd(row.dy2);
    const __m128d centres = _mm_set1_pd(row.centreX);
    int32_t k = 0;
    for (; k + 2 <= count; k += 2) {
        const __m128d dx = _mm_sub_pd(_mm_setr_pd(double(x0 + k), double(x0 + k + 1)), centres);
        // min takes its second operand when the first is no number.
        const __m128d d = _mm_min_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(dx, dx), dy2s), scales), end);
        const __m128i index = _mm_cvttpd_epi32(d);
        const int32_t i0 = _mm_cvtsi128_si32(index);
        const int32_t i1 = _mm_cvtsi128_si32(_mm_srli_si128(index, 4));
        const __m128d below = _mm_setr_pd(row.table[i0], row.table[i1]);
        const __m128d above = _mm_setr_pd(row.table[i0 + 1], row.table[i1 + 1]);
        const __m128d w =
            _mm_add_pd(below, _mm_mul_pd(_mm_sub_pd(above, below), _mm_sub_pd(d, _mm_cvtepi32_pd(index))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(weights + k), _mm_cvttpd_epi32(w));
    }
    for (; k < count; ++k)
        weights[k] = spotWeightAt(row, x0 + k);
}

// Four pixels at a time in 16-bit lanes: (2d x w) >> 16 is (d x w) >> 15
// exactly, one high-half multiply per lane; a full weight 32768 (whose lanes
// read as -32768) takes d itself. Alpha takes a difference of 0. The rest
// pixel by pixel.
void blendRun(uint8_t* p, int32_t count, const int32_t* weights, const int32_t* lightRgb)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i light = _mm_setr_epi16(int16_t(lightRgb[0]), int16_t(lightRgb[1]), int16_t(lightRgb[2]), 0,
                                         int16_t(lightRgb[0]), int16_t(lightRgb[1]), int16_t(lightRgb[2]), 0);
    const __m128i colour = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
    const __m128i full = _mm_set1_epi16(int16_t(1 << kSpotWeightShift));
    // Two pixels in 16-bit lanes, each weight in its pixel's four lanes.
    const auto blendTwo = [&](__m128i bytes, __m128i w) {
        const __m128i d = _mm_and_si128(_mm_sub_epi16(light, bytes), colour);
        const __m128i scaled = _mm_mulhi_epi16(_mm_add_epi16(d, d), w);
        const __m128i isFull = _mm_cmpeq_epi16(w, full);
        return _mm_add_epi16(bytes, _mm_or_si128(_mm_and_si128(isFull, d), _mm_andnot_si128(isFull, scaled)));
    };
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        auto* at = reinterpret_cast<__m128i*>(p + size_t(k) * 4);
        const __m128i px = _mm_loadu_si128(at);
        // Weights within 0..32768 fill the low half of their 32-bit lanes:
        // copied to the high half, then each pair of lanes twice.
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + k));
        w = _mm_or_si128(w, _mm_slli_epi32(w, 16));
        const __m128i low = blendTwo(_mm_unpacklo_epi8(px, zero), _mm_unpacklo_epi32(w, w));
        const __m128i high = blendTwo(_mm_unpackhi_epi8(px, zero), _mm_unpackhi_epi32(w, w));
        _mm_storeu_si128(at, _mm_packus_epi16(low, high));
    }
    for (; k < count; ++k)
        spotBlendPixel(p + size_t(k) * 4, weights[k], lightRgb);
}

} // namespace

void blendRow(const CSpotlightRow& row)
{
    int32_t weights[kRun];
    uint8_t* p = row.pixels;
    for (int32_t done = 0; done < row.count; done += kRun) {
        const int32_t count = row.count - done < kRun ? row.count - done : kRun;
        weighPairs(row, weights, row.x0 + done, count);
        blendRun(p, count, weights, row.lightRgb);
        p += size_t(count) * 4;
    }
}

} // namespace zel::spotlight_sse2
