// The output half of the saturator with AVX, four samples a step. Every lane
// does the scalar formula's operations in the same order.

#include "Audio/Modules/CSatFNLanes.h"

#include <immintrin.h>

namespace zel::avx {

namespace {

using Quad = __m256d;

inline Quad splat(double v)
{
    return _mm256_set1_pd(v);
}

// mask ? a : b (three logic operations: measured faster than the variable
// blend)
inline Quad select(Quad mask, Quad a, Quad b)
{
    return _mm256_or_pd(_mm256_and_pd(mask, a), _mm256_andnot_pd(mask, b));
}

} // namespace

int32_t runSatFNOutput(const CSatFNOutputValues& v, const double* x, const double* rms, double* out, int32_t n)
{
    const Quad kc = splat(v.curvature), g = splat(v.curveGain), s = splat(v.shift), invS = splat(v.invS);
    const Quad negInvS2 = splat(v.negInvS2), kIn = splat(v.kIn), b1 = splat(v.biasGain), bc = splat(v.bc);
    const Quad o = splat(v.offsetIn), w = splat(v.offsetOut), kOut = splat(v.kOut);
    const Quad high = splat(v.inputLimit), low = splat(-v.inputLimit);
    const Quad one = splat(1.0), zero = _mm256_setzero_pd();
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const Quad r = _mm256_loadu_pd(rms + i);
        const Quad in =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(kIn, _mm256_loadu_pd(x + i)), _mm256_add_pd(_mm256_mul_pd(b1, r), bc)),
                          o);
        // held to +-limit; NaN stays (max and min return their second operand then)
        const Quad u = _mm256_min_pd(high, _mm256_max_pd(low, in));
        // the bend with RMS r
        const Quad a = _mm256_div_pd(kc, _mm256_add_pd(one, _mm256_mul_pd(g, r)));
        const Quad gr = _mm256_mul_pd(a, negInvS2);
        const Quad t = _mm256_sub_pd(u, s);
        const Quad y = _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(gr, one), u),
                                     _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(t, t), gr), a));
        const Quad tw = _mm256_mul_pd(t, invS);
        const Quad arc = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(tw, tw), _mm256_sub_pd(u, y)), y);
        const Quad bent = select(_mm256_cmp_pd(t, zero, _CMP_GT_OQ), y, arc);
        const Quad shaped = select(_mm256_cmp_pd(u, zero, _CMP_GT_OQ), bent, u);
        _mm256_storeu_pd(out + i, _mm256_mul_pd(_mm256_add_pd(shaped, w), kOut));
    }
    return i;
}

} // namespace zel::avx
