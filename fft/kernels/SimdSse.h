#pragma once
// Primitives of the 128-bit kernels, built into the namespace of the level
// group that includes them (ZEL_FFT_NS), with internal linkage, so that no
// level's code is shared with another's. Without SSE3 (the baseline group)
// the duplicate-load and the alternating subtract/add are made of SSE2
// operations with the same bits.

#ifndef ZEL_FFT_NS
#error "define ZEL_FFT_NS as the level group's namespace first"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ZEL_FFT_NS {
namespace {

inline bool isAligned(const void* p, uintptr_t alignment)
{
    return (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
}

// Bytes from p up to the next multiple of alignment (0 when p is on one).
inline size_t bytesToBoundary(const void* p, uintptr_t alignment)
{
    return size_t((alignment - (reinterpret_cast<uintptr_t>(p) & (alignment - 1))) & (alignment - 1));
}

// One double in both lanes.
inline __m128d loadDup(const double* p)
{
#ifdef __SSE3__
    return _mm_loaddup_pd(p);
#else
    return _mm_load1_pd(p);
#endif
}

// Lane 0: a - b; lane 1: a + b.
inline __m128d addSub(__m128d a, __m128d b)
{
#ifdef __SSE3__
    return _mm_addsub_pd(a, b);
#else
    return _mm_move_sd(_mm_add_pd(a, b), _mm_sub_pd(a, b));
#endif
}

inline __m128d swapHalves(__m128d v)
{
    return _mm_shuffle_pd(v, v, 1);
}

template <bool Aligned>
inline __m128d loadPd(const double* p)
{
    if constexpr (Aligned)
        return _mm_load_pd(p);
    else
        return _mm_loadu_pd(p);
}

template <bool Aligned>
inline void storePd(double* p, __m128d v)
{
    if constexpr (Aligned)
        _mm_store_pd(p, v);
    else
        _mm_storeu_pd(p, v);
}

template <bool Aligned>
inline __m128i loadBytes(const char* p)
{
    if constexpr (Aligned)
        return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    else
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <bool Aligned>
inline void storeBytes(char* p, __m128i v)
{
    if constexpr (Aligned)
        _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// A piece of 1, 2, 4, 8 or 16 bytes at any alignment.
template <size_t N>
inline void copyPiece(const char* s, char* d)
{
    if constexpr (N == 16)
        storeBytes<false>(d, loadBytes<false>(s));
    else
        std::memcpy(d, s, N);
}

template <size_t N>
inline void zeroPiece(char* p)
{
    if constexpr (N == 16) {
        storeBytes<false>(p, _mm_setzero_si128());
    } else {
        constexpr uint64_t kZero = 0;
        std::memcpy(p, &kZero, N);
    }
}

// One double of any alignment, multiplied in place.
inline void scaleOne(double* p, double factor)
{
    double v;
    std::memcpy(&v, p, sizeof v);
    v = v * factor;
    std::memcpy(p, &v, sizeof v);
}

} // namespace
} // namespace ZEL_FFT_NS
