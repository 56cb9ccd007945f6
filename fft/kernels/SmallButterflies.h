#pragma once
// The butterflies of the small kernels, written once over the two vector
// types they run on: one complex value in a 128-bit vector (the real
// kernels, the complex kernels of levels 0 to 3 and the small level-4 ones)
// and two neighbouring values, or two transforms side by side, in a 256-bit
// vector (level 4). Every operation acts on each complex value on its own,
// so a value gets the same bits in either form.
//
// Built into the including level group's namespace (ZEL_FFT_NS) with
// internal linkage. Every helper is forced inline, and the unrolling helper
// expands at compile time: the kernels built from them are straight-line
// code.

#ifndef ZEL_FFT_NS
#error "define ZEL_FFT_NS as the level group's namespace first"
#endif

#include "fft/FftSmallConstants.h"

#include <immintrin.h>

#include <cstdint>
#include <type_traits>
#include <utility>

// Forced inline and known not to throw, so that no call and no unwinding
// code is left even in an unoptimised build.
#define ZEL_FFT_INLINE [[gnu::always_inline, gnu::nothrow]] inline
// The same for the lambdas of the unrolled steps.
#define ZEL_FFT_LAMBDA noexcept __attribute__((always_inline))

namespace ZEL_FFT_NS {
namespace {

enum class EDir { Forward, Inverse };

ZEL_FFT_INLINE bool bothAligned(const void* a, const void* b, uintptr_t alignment)
{
    return ((reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b)) & (alignment - 1)) == 0;
}

// One double in both lanes: SSE3's duplicating load, or SSE2's load of one
// value into both (the same bits).
ZEL_FFT_INLINE __m128d loadBoth(const double* p)
{
#ifdef __SSE3__
    return _mm_loaddup_pd(p);
#else
    return _mm_load1_pd(p);
#endif
}

// f(std::integral_constant<int, I>) for I = 0 ... N - 1, expanded in the
// source order.
template <typename F, int... I>
ZEL_FFT_INLINE void unrollSequence(F&& f, std::integer_sequence<int, I...>)
{
    (f(std::integral_constant<int, I>{}), ...);
}

template <int N, typename F>
ZEL_FFT_INLINE void unroll(F&& f)
{
    unrollSequence(f, std::make_integer_sequence<int, N>{});
}

// (lane 0, lane 1) of a 128-bit constant.
template <typename V>
ZEL_FFT_INLINE V vPair(double re, double im);

// ---- One complex value in a 128-bit vector (real part in lane 0).

ZEL_FFT_INLINE __m128d vAdd(__m128d a, __m128d b)
{
    return _mm_add_pd(a, b);
}

ZEL_FFT_INLINE __m128d vSub(__m128d a, __m128d b)
{
    return _mm_sub_pd(a, b);
}

ZEL_FFT_INLINE __m128d vMul(__m128d a, __m128d b)
{
    return _mm_mul_pd(a, b);
}

ZEL_FFT_INLINE __m128d vSwap(__m128d a)
{
    return _mm_shuffle_pd(a, a, 1);
}

// Forward: -i v = (im, -re); inverse: +i v = (-im, re), by the sign mask.
template <EDir D>
ZEL_FFT_INLINE __m128d jRot(__m128d v)
{
    const __m128d sign = D == EDir::Forward ? _mm_setr_pd(0.0, -0.0) : _mm_setr_pd(-0.0, 0.0);
    return _mm_xor_pd(vSwap(v), sign);
}

template <>
ZEL_FFT_INLINE __m128d vPair<__m128d>(double re, double im)
{
    return _mm_setr_pd(re, im);
}

#ifdef __AVX__
// ---- Two complex values in a 256-bit vector.

ZEL_FFT_INLINE __m256d vAdd(__m256d a, __m256d b)
{
    return _mm256_add_pd(a, b);
}

ZEL_FFT_INLINE __m256d vSub(__m256d a, __m256d b)
{
    return _mm256_sub_pd(a, b);
}

ZEL_FFT_INLINE __m256d vMul(__m256d a, __m256d b)
{
    return _mm256_mul_pd(a, b);
}

ZEL_FFT_INLINE __m256d vSwap(__m256d a)
{
    return _mm256_permute_pd(a, 0x5);
}

template <EDir D>
ZEL_FFT_INLINE __m256d jRot(__m256d v)
{
    const __m256d sign = D == EDir::Forward ? _mm256_setr_pd(0.0, -0.0, 0.0, -0.0)
                                            : _mm256_setr_pd(-0.0, 0.0, -0.0, 0.0);
    return _mm256_xor_pd(_mm256_permute_pd(v, 0x5), sign);
}

// The same pair in both halves.
template <>
ZEL_FFT_INLINE __m256d vPair<__m256d>(double re, double im)
{
    return _mm256_setr_pd(re, im, re, im);
}
#endif

// ---- Butterflies, for any of the value types.

// v times W_8^1 (forward) or V_8^1 (inverse): (v -/+ i v) sqrt(1/2).
template <EDir D, typename V>
ZEL_FFT_INLINE V rotEighth(V v)
{
    return vMul(vAdd(v, jRot<D>(v)), vPair<V>(zel::kFftSqrtHalf, zel::kFftSqrtHalf));
}

// v times W_8^3 (forward) or V_8^3 (inverse): (-/+ i v - v) sqrt(1/2).
template <EDir D, typename V>
ZEL_FFT_INLINE V rotThreeEighths(V v)
{
    return vMul(vSub(jRot<D>(v), v), vPair<V>(zel::kFftSqrtHalf, zel::kFftSqrtHalf));
}

// v times a general twiddle: the cosines and the signed sines as constant
// pairs, v (c, c) + swap(v) (s, -s) for W = c - i s (forward) and
// v (c, c) + swap(v) (-s, s) for V = c + i s (inverse).
template <typename V>
ZEL_FFT_INLINE V twiddle(V v, V cosines, V sines)
{
    return vAdd(vMul(v, cosines), vMul(vSwap(v), sines));
}

// The twiddle of angle 2 pi k/M, k and M compile-time (M at most 64), in the
// direction's sign, as its two constant pairs.
template <EDir D, int K, int M, typename V>
ZEL_FFT_INLINE V twiddleCosines()
{
    constexpr double c = zel::fftCosPi32(K * (64 / M));
    return vPair<V>(c, c);
}

template <EDir D, int K, int M, typename V>
ZEL_FFT_INLINE V twiddleSines()
{
    constexpr double s = zel::fftSinPi32(K * (64 / M));
    return D == EDir::Forward ? vPair<V>(s, -s) : vPair<V>(-s, s);
}

// v times W_M^K (forward) or V_M^K (inverse): no operation for K = 0, the
// sign mask for a quarter turn, else a general product (also for the
// sqrt(1/2)-type angles).
template <EDir D, int K, int M, typename V>
ZEL_FFT_INLINE V twiddleBy(V v)
{
    constexpr int k = ((K % M) + M) % M;
    if constexpr (k == 0)
        return v;
    else if constexpr (4 * k == M)
        return jRot<D>(v);
    else
        return twiddle(v, twiddleCosines<D, k, M, V>(), twiddleSines<D, k, M, V>());
}

// The 4-point transform in place, natural order:
// s0 = z0 + z2, d0 = z0 - z2, s1 = z1 + z3, d1 = z1 - z3;
// Z0 = s0 + s1, Z2 = s0 - s1, Z1 = d0 -/+ i d1, Z3 = d0 +/- i d1.
template <EDir D, typename V>
ZEL_FFT_INLINE void dft4(V& z0, V& z1, V& z2, V& z3)
{
    const V s0 = vAdd(z0, z2), d0 = vSub(z0, z2), s1 = vAdd(z1, z3), d1 = vSub(z1, z3);
    const V j = jRot<D>(d1);
    z0 = vAdd(s0, s1);
    z2 = vSub(s0, s1);
    z1 = vAdd(d0, j);
    z3 = vSub(d0, j);
}

// The 8-point transform in place, natural order, radix 2 by decimation in
// frequency: s[n] = z[n] + z[n+4], e[n] = (z[n] - z[n+4]) W_8^n, then the
// 4-point transforms of s (even outputs) and e (odd outputs).
template <EDir D, typename V>
ZEL_FFT_INLINE void dft8(V* z)
{
    V s0 = vAdd(z[0], z[4]), s1 = vAdd(z[1], z[5]), s2 = vAdd(z[2], z[6]), s3 = vAdd(z[3], z[7]);
    V e0 = vSub(z[0], z[4]);
    V e1 = rotEighth<D>(vSub(z[1], z[5]));
    V e2 = jRot<D>(vSub(z[2], z[6]));
    V e3 = rotThreeEighths<D>(vSub(z[3], z[7]));
    dft4<D>(s0, s1, s2, s3);
    dft4<D>(e0, e1, e2, e3);
    z[0] = s0, z[1] = e0, z[2] = s1, z[3] = e1, z[4] = s2, z[5] = e2, z[6] = s3, z[7] = e3;
}

} // namespace
} // namespace ZEL_FFT_NS
