// The half-band filter of two channels with AVX: the four all-pass chains
// (A and B of each channel) in one 256-bit vector. Every lane runs exactly
// the scalar operations of its chain.

#include "Audio/VORUD/CDCDAWHalfBandRun.h"

#include <immintrin.h>

namespace zel::avx {

namespace {

using Quad = __m256d; // {A left, B left, A right, B right}

inline Quad join(CHalfBandLanes left, CHalfBandLanes right)
{
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(__m128d(left)), __m128d(right), 1);
}

inline void split(Quad v, CHalfBandLanes& left, CHalfBandLanes& right)
{
    left = CHalfBandLanes(_mm256_castpd256_pd128(v));
    right = CHalfBandLanes(_mm256_extractf128_pd(v, 1));
}

// One sample of the four chains; returns the last section's outputs.
template<int K> inline Quad step(const Quad (&coeffs)[K], Quad (&older)[K + 1], Quad u)
{
    Quad olderIn = older[0];
    older[0] = u;
    for (int j = 1; j <= K; ++j) {
        const Quad v = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(u, older[j]), coeffs[j - 1]), olderIn);
        olderIn = older[j];
        older[j] = v;
        u = v;
    }
    return u;
}

// (A + the previous sample's B) / 2 in lanes 0 and 2.
inline Quad output(Quad u, Quad previous)
{
    return _mm256_mul_pd(_mm256_add_pd(u, _mm256_permute_pd(previous, 0x5)), _mm256_set1_pd(0.5));
}

} // namespace

template<int K>
void runHalfBandPair(CHalfBandRun<K>& left, CHalfBandRun<K>& right, const double* const in[2], double* const out[2],
                     int32_t n)
{
    Quad coeffs[K];
    Quad history[2][K + 1];
    for (int j = 0; j < K; ++j)
        coeffs[j] = join(left.coeffs[j], right.coeffs[j]);
    for (int s = 0; s < 2; ++s)
        for (int j = 0; j <= K; ++j)
            history[s][j] = join(left.history[s][j], right.history[s][j]);
    Quad previous = _mm256_setr_pd(0.0, left.zB, 0.0, right.zB);
    int32_t i = 0;
    for (; i + 1 < n; i += 2) {
        const Quad x = join(CHalfBandLanes(_mm_loadu_pd(in[0] + i)), CHalfBandLanes(_mm_loadu_pd(in[1] + i)));
        const Quad u0 = step<K>(coeffs, history[0], _mm256_movedup_pd(x));
        const Quad y0 = output(u0, previous);
        previous = step<K>(coeffs, history[1], _mm256_permute_pd(x, 0xF));
        const Quad y = _mm256_unpacklo_pd(y0, output(previous, u0)); // {l i, l i+1, r i, r i+1}
        _mm_storeu_pd(out[0] + i, _mm256_castpd256_pd128(y));
        _mm_storeu_pd(out[1] + i, _mm256_extractf128_pd(y, 1));
    }
    if (i < n) {
        const Quad u = step<K>(coeffs, history[0], _mm256_setr_pd(in[0][i], in[0][i], in[1][i], in[1][i]));
        alignas(32) double y[4];
        _mm256_store_pd(y, output(u, previous));
        out[0][i] = y[0];
        out[1][i] = y[2];
        previous = u;
    }
    for (int s = 0; s < 2; ++s)
        for (int j = 0; j <= K; ++j)
            split(history[s][j], left.history[s][j], right.history[s][j]);
    alignas(32) double last[4];
    _mm256_store_pd(last, previous);
    left.zB = last[1];
    right.zB = last[3];
}

template void runHalfBandPair<1>(CHalfBandRun<1>&, CHalfBandRun<1>&, const double* const*, double* const*, int32_t);
template void runHalfBandPair<2>(CHalfBandRun<2>&, CHalfBandRun<2>&, const double* const*, double* const*, int32_t);
template void runHalfBandPair<3>(CHalfBandRun<3>&, CHalfBandRun<3>&, const double* const*, double* const*, int32_t);
template void runHalfBandPair<4>(CHalfBandRun<4>&, CHalfBandRun<4>&, const double* const*, double* const*, int32_t);
template void runHalfBandPair<5>(CHalfBandRun<5>&, CHalfBandRun<5>&, const double* const*, double* const*, int32_t);
template void runHalfBandPair<6>(CHalfBandRun<6>&, CHalfBandRun<6>&, const double* const*, double* const*, int32_t);
template void runHalfBandPair<7>(CHalfBandRun<7>&, CHalfBandRun<7>&, const double* const*, double* const*, int32_t);
template void runHalfBandPair<8>(CHalfBandRun<8>&, CHalfBandRun<8>&, const double* const*, double* const*, int32_t);

} // namespace zel::avx
