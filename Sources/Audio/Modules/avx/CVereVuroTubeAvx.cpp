// The side filter of the harmonics stage for the two channels of a group
// with AVX. The two frames of a step sit in one 256-bit vector as {left i,
// left i+1, right i, right i+1}, so that each channel's pair of samples is
// loaded and stored as it is in memory; the low-pass recursion runs frame by
// frame on {left, right}. Every lane does the scalar formula's operations in
// the same order.

#include "Audio/Modules/CVereVuroLanes.h"

#include <immintrin.h>

namespace zel::avx {

namespace {

using Quad = __m256d;

// {l, l, r, r}
inline Quad perChannel(double l, double r)
{
    return _mm256_setr_pd(l, l, r, r);
}

inline Quad join(__m128d lo, __m128d hi)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1);
}

// mask ? a : b (three logic operations: measured faster than the variable
// blend)
inline Quad select(Quad mask, Quad a, Quad b)
{
    return _mm256_or_pd(_mm256_and_pd(mask, a), _mm256_andnot_pd(mask, b));
}

struct KneeQuads {
    KneeQuads(const CVereVuroKneeValues& l, const CVereVuroKneeValues& r)
        : s(perChannel(l.s, r.s)), h(perChannel(l.h, r.h)), t(perChannel(l.t, r.t)), q(perChannel(l.q, r.q)),
          e(perChannel(l.e, r.e))
    {
    }
    // u up to h; s u from e on; the arc t + u + sqrt(q - (u - h)^2) between.
    Quad curve(Quad u) const
    {
        const Quad overKnee = _mm256_cmp_pd(u, h, _CMP_GT_OQ);
        const Quad beyond = _mm256_cmp_pd(u, e, _CMP_GE_OQ);
        const Quad d = _mm256_sub_pd(u, h);
        const Quad arc = _mm256_add_pd(_mm256_add_pd(t, u), _mm256_sqrt_pd(_mm256_sub_pd(q, _mm256_mul_pd(d, d))));
        return select(overKnee, select(beyond, _mm256_mul_pd(s, u), arc), u);
    }
    Quad s, h, t, q, e;
};

} // namespace

int32_t runSideFilterPair(const CVereVuroSideValues (&values)[2], double (&state)[2], const double* const main[2],
                          const double* const side[2], double* const out[2], int32_t n)
{
    const CVereVuroSideValues& l = values[0];
    const CVereVuroSideValues& r = values[1];
    const KneeQuads kneeA(l.kneeA, r.kneeA), kneeB(l.kneeB, r.kneeB);
    const Quad gainI = perChannel(l.gainI, r.gainI), biasI = perChannel(l.biasI, r.biasI);
    const Quad gainV = perChannel(l.gainV, r.gainV), biasV = perChannel(l.biasV, r.biasV);
    const Quad offset = perChannel(l.offset, r.offset), makeup = perChannel(l.makeup, r.makeup);
    const __m128d k = _mm_setr_pd(l.k, r.k);
    __m128d lp = _mm_setr_pd(state[0], state[1]); // {left, right}
    int32_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128d vl = _mm_loadu_pd(side[0] + i), vr = _mm_loadu_pd(side[1] + i);
        const __m128d lp0 = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_unpacklo_pd(vl, vr), lp), k), lp);
        lp = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_unpackhi_pd(vl, vr), lp0), k), lp0);
        const Quad low = join(_mm_unpacklo_pd(lp0, lp), _mm_unpackhi_pd(lp0, lp));
        const Quad v = join(vl, vr);
        const Quad x = join(_mm_loadu_pd(main[0] + i), _mm_loadu_pd(main[1] + i));
        // out = (cA - O + w (cB - cA)) MG with w = (lp - v) GV + BV
        const Quad u = _mm256_add_pd(_mm256_mul_pd(gainI, x), biasI);
        const Quad a = kneeA.curve(u);
        const Quad b = kneeB.curve(u);
        const Quad w = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(low, v), gainV), biasV);
        const Quad y =
            _mm256_mul_pd(_mm256_add_pd(_mm256_sub_pd(a, offset), _mm256_mul_pd(w, _mm256_sub_pd(b, a))), makeup);
        _mm_storeu_pd(out[0] + i, _mm256_castpd256_pd128(y));
        _mm_storeu_pd(out[1] + i, _mm256_extractf128_pd(y, 1));
    }
    _mm_storel_pd(&state[0], lp);
    _mm_storeh_pd(&state[1], lp);
    return i;
}

} // namespace zel::avx
