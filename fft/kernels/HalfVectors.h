#pragma once
// The vectors of the half-size complex transforms: CHalfVec2 (two doubles,
// levels 0 to 3) and, in AVX builds, CHalfVec4 (four doubles, level 4). One
// vector holds the real (or the imaginary) parts of W neighbouring positions
// of the split layout: blocks of W real parts then W imaginary parts.
// Built into the including level group's namespace (ZEL_FFT_NS) with
// internal linkage.
//
//   deinterleave  W interleaved values at any 8-byte alignment -> re, im.
//                 CHalfVec2 gives lanes 0, 1; CHalfVec4 lanes 0, 2, 1, 3
//                 (the order its unpack gives; the first pass wants it).
//   interleave    re, im of W positions in natural lane order -> W
//                 interleaved values at any 8-byte alignment.
//   transpose     W vectors v[k] -> v'[t] with lane k of v'[t] = lane t of v[k].

#ifndef ZEL_FFT_NS
#error "define ZEL_FFT_NS as the level group's namespace first"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace ZEL_FFT_NS {
namespace {

struct CHalfVec2 {
    using V = __m128d;
    static constexpr size_t kWidth = 2;

    static V load(const double* p) { return _mm_load_pd(p); }
    static void store(double* p, V v) { _mm_store_pd(p, v); }
    static V set1(double x) { return _mm_set1_pd(x); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }

    static void deinterleave(const double* p, V& re, V& im)
    {
        const V a = _mm_loadu_pd(p), b = _mm_loadu_pd(p + 2);
        re = _mm_unpacklo_pd(a, b);
        im = _mm_unpackhi_pd(a, b);
    }
    static void interleave(double* p, V re, V im)
    {
        _mm_storeu_pd(p, _mm_unpacklo_pd(re, im));
        _mm_storeu_pd(p + 2, _mm_unpackhi_pd(re, im));
    }
    static void transpose(V* v)
    {
        const V a = v[0], b = v[1];
        v[0] = _mm_unpacklo_pd(a, b);
        v[1] = _mm_unpackhi_pd(a, b);
    }
};

#ifdef __AVX__
struct CHalfVec4 {
    using V = __m256d;
    static constexpr size_t kWidth = 4;

    static V load(const double* p) { return _mm256_load_pd(p); }
    static void store(double* p, V v) { _mm256_store_pd(p, v); }
    static V set1(double x) { return _mm256_set1_pd(x); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }

    static void deinterleave(const double* p, V& re, V& im)
    {
        const V a = _mm256_loadu_pd(p), b = _mm256_loadu_pd(p + 4);
        re = _mm256_unpacklo_pd(a, b); // lanes of positions 0, 2, 1, 3
        im = _mm256_unpackhi_pd(a, b);
    }
    static void interleave(double* p, V re, V im)
    {
        const V lo = _mm256_unpacklo_pd(re, im), hi = _mm256_unpackhi_pd(re, im);
        _mm256_storeu_pd(p, _mm256_permute2f128_pd(lo, hi, 0x20));
        _mm256_storeu_pd(p + 4, _mm256_permute2f128_pd(lo, hi, 0x31));
    }
    static void transpose(V* v)
    {
        const V t0 = _mm256_unpacklo_pd(v[0], v[1]), t1 = _mm256_unpackhi_pd(v[0], v[1]);
        const V t2 = _mm256_unpacklo_pd(v[2], v[3]), t3 = _mm256_unpackhi_pd(v[2], v[3]);
        v[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
        v[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
        v[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
        v[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
};
#endif

} // namespace
} // namespace ZEL_FFT_NS
