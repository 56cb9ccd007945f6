#pragma once
// The members of the FFT library's operations, one set per instruction-set
// level group, each in a namespace of its own so that no inline or template
// code built for one level is linked into another:
//
//   zel::fft_sse2   slot 0: the levels 0-1 code built for the x86-64 baseline
//   zel::fft_sse3   levels 0 and 1 (SSE3), slot 1
//   zel::fft_ssse3  level 2 (SSSE3)
//   zel::fft_sse41  level 3 (SSE4.1)
//   zel::fft_avx    level 4 (AVX)
//
// zel::fft_sse3::zeroBytes is the level-group member zeroBytesSse3, and so
// on. Each group's sources live in fft/<group>/ and compile with that
// group's -m flag only (fft/sse2 with none); code that several groups share
// lives in fft/kernels/ and is included by each group's sources.
//
// The per-level entries check their arguments (statuses of FftStatus.h);
// the kernels check nothing. Thread contract: all reentrant and stateless.

#include "fft/CpuFeatures.h"

#include <cstddef>
#include <cstdint>

namespace zel {

// Where a helper's kernel asks for the cache size that decides when to
// bypass the caches; 0 means no size was found.
using CacheSizeLookup = uint32_t (*)();

// The members of one level group, as the dispatch calls them.
struct CFftLevelMembers {
    int32_t (*zeroBytes)(void* dst, int32_t n);
    int32_t (*zeroDoubles)(double* dst, int32_t n);
    int32_t (*scaleDoubles)(double* data, int32_t n, double factor);
    int32_t (*copyBytes)(const void* src, void* dst, int32_t n);
    int32_t (*spectrumMultiply)(const double* src1, const double* src2, double* dst, int32_t len);
    int32_t (*spectrumMultiplyInPlace)(const double* src, double* srcDst, int32_t len);
    int32_t (*complexMultiplyAdd)(const double* src1, const double* src2, double* srcDst, int32_t n);
    // The unchecked fill and copy of the helpers, with their cache look-up
    // (the helpers pass the level's own); n is at least 1.
    void (*zeroBytesKernel)(void* dst, size_t n, CacheSizeLookup cacheSize);
    void (*copyBytesKernel)(const void* src, void* dst, size_t n, CacheSizeLookup cacheSize);
    // The real transforms (FftReal.h) of the level group (FftMedium.h for
    // the medium path; the large orders still go on to the plain member).
    int32_t (*fftRealGetSize)(int32_t order, int32_t flag, int32_t hint, uint32_t* specSize, uint32_t* initSize,
                              uint32_t* workSize);
    int32_t (*fftRealInit)(void** specOut, int32_t order, int32_t flag, int32_t hint, void* specMemory,
                           void* initBuffer);
    int32_t (*fftRealForward)(const double* src, double* dst, const void* spec, void* work);
    int32_t (*fftRealInverse)(const double* src, double* dst, const void* spec, void* work);
};

// The cache look-ups of the helpers (with the dispatch, CpuDispatch.cpp).
// Levels 0 to 3 ask the processor's leaf 2 again at each call, the copy of
// levels 0 and 1 per core (divided by the cores that share the cache);
// level 4 takes cpuMaxCacheSize's size.
uint32_t cpuLargeCacheSize();
uint32_t cpuLargeCacheSizePerCore();
uint32_t cpuMaxCacheSizeOrZero();

// The dispatch table, indexed by the level: each public operation makes one
// indirect call through it.
extern const CFftLevelMembers fftLevelTable[kCpuLevelCount];
// The members of a level, 0 to 4 (a larger level reads as 0).
const CFftLevelMembers& fftLevelMembers(uint32_t level);

#define ZEL_FFT_LEVEL_MEMBERS                                                                  \
    int32_t zeroBytes(void* dst, int32_t n);                                                   \
    int32_t zeroDoubles(double* dst, int32_t n);                                               \
    int32_t scaleDoubles(double* data, int32_t n, double factor);                              \
    int32_t copyBytes(const void* src, void* dst, int32_t n);                                  \
    int32_t spectrumMultiply(const double* src1, const double* src2, double* dst, int32_t len); \
    int32_t spectrumMultiplyInPlace(const double* src, double* srcDst, int32_t len);           \
    int32_t complexMultiplyAdd(const double* src1, const double* src2, double* srcDst, int32_t n); \
    void zeroBytesKernel(void* dst, size_t n, CacheSizeLookup cacheSize);                      \
    void copyBytesKernel(const void* src, void* dst, size_t n, CacheSizeLookup cacheSize);                \
    int32_t fftRealGetSize(int32_t order, int32_t flag, int32_t hint, uint32_t* specSize, uint32_t* initSize, \
                           uint32_t* workSize);                                                \
    int32_t fftRealForward(const double* src, double* dst, const void* spec, void* work);      \
    int32_t fftRealInverse(const double* src, double* dst, const void* spec, void* work);

namespace fft_sse2 {
ZEL_FFT_LEVEL_MEMBERS
}
namespace fft_sse3 {
ZEL_FFT_LEVEL_MEMBERS
}
namespace fft_ssse3 {
ZEL_FFT_LEVEL_MEMBERS
}
namespace fft_sse41 {
ZEL_FFT_LEVEL_MEMBERS
}
namespace fft_avx {
ZEL_FFT_LEVEL_MEMBERS
}

#undef ZEL_FFT_LEVEL_MEMBERS

} // namespace zel
