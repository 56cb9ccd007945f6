// The vector helpers of levels 0 to 3: the zero and scale kernels, which are
// one routine for all four, under the checked helpers. The including level
// group's source defines ZEL_FFT_NS and includes its copy kernel first,
// which names the cache look-up of its copy (kCopyCacheSize).

#include "fft/FftLevels.h"
#include "fft/FftStatus.h"
#include "fft/kernels/SimdSse.h"

namespace ZEL_FFT_NS {

namespace {

// Fills and copies above this many bytes may bypass the caches.
constexpr size_t kZeroStreamAbove = 524288;
// Scaling prefetches ahead (non-temporal) above this many doubles in groups.
constexpr size_t kScalePrefetchAbove = 131072;

// Below 16 bytes: two overlapping stores of 8 or of 4 bytes, else bytes.
void zeroSmall(char* p, size_t n)
{
    if (n >= 8) {
        zeroPiece<8>(p);
        zeroPiece<8>(p + n - 8);
    } else if (n >= 4) {
        zeroPiece<4>(p);
        zeroPiece<4>(p + n - 4);
    } else {
        for (size_t i = 0; i < n; ++i)
            p[i] = 0;
    }
}

// Zeros the whole 16-byte units at aligned p without filling the caches.
void zeroStreaming(char* p, size_t n)
{
    const __m128i zero = _mm_setzero_si128();
    for (; n >= 16; n -= 16, p += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), zero);
    _mm_sfence();
    zeroSmall(p, n);
}

template <bool Aligned, bool Prefetch>
void scaleGroups(double* p, size_t groups, double factor)
{
    const __m128d f = _mm_set1_pd(factor);
    for (; groups > 0; --groups, p += 4) {
        storePd<Aligned>(p, _mm_mul_pd(loadPd<Aligned>(p), f));
        storePd<Aligned>(p + 2, _mm_mul_pd(loadPd<Aligned>(p + 2), f));
        if constexpr (Prefetch)
            _mm_prefetch(reinterpret_cast<const char*>(p + 4), _MM_HINT_NTA);
    }
}

void scaleDoublesKernel(double* p, size_t n, double factor)
{
    constexpr size_t kGroup = 4, kSingleBelow = 5;
    if (n >= kSingleBelow) {
        // Two-lane accesses on 16-byte boundaries where the doubles allow.
        if (isAligned(p, 8) && !isAligned(p, 16)) {
            scaleOne(p++, factor);
            --n;
        }
        const size_t groups = n / kGroup;
        const bool prefetch = groups * kGroup > kScalePrefetchAbove;
        if (isAligned(p, 16))
            prefetch ? scaleGroups<true, true>(p, groups, factor) : scaleGroups<true, false>(p, groups, factor);
        else
            prefetch ? scaleGroups<false, true>(p, groups, factor) : scaleGroups<false, false>(p, groups, factor);
        p += groups * kGroup;
        n -= groups * kGroup;
    }
    for (; n > 0; --n)
        scaleOne(p++, factor);
}

} // namespace

void zeroBytesKernel(void* dst, size_t n, CacheSizeLookup cacheSize)
{
    char* p = static_cast<char*>(dst);
    if (n < 16) {
        zeroSmall(p, n);
        return;
    }
    const size_t lead = bytesToBoundary(p, 16);
    if (lead & 1)
        zeroPiece<1>(p);
    if (lead & 2)
        zeroPiece<2>(p + (lead & 1));
    if (lead & 4)
        zeroPiece<4>(p + (lead & 3));
    if (lead & 8)
        zeroPiece<8>(p + (lead & 7));
    p += lead;
    n -= lead;
    if (n > kZeroStreamAbove) {
        const uint32_t cache = cacheSize();
        if (cache != 0 && n >= cache) {
            zeroStreaming(p, n);
            return;
        }
    }
    const __m128i zero = _mm_setzero_si128();
    for (; n >= 64; n -= 64, p += 64) {
        storeBytes<true>(p, zero);
        storeBytes<true>(p + 16, zero);
        storeBytes<true>(p + 32, zero);
        storeBytes<true>(p + 48, zero);
    }
    for (; n >= 16; n -= 16, p += 16)
        storeBytes<true>(p, zero);
    zeroSmall(p, n);
}

namespace {

void helperZero(void* dst, size_t bytes)
{
    zeroBytesKernel(dst, bytes, &zel::cpuLargeCacheSize);
}

void helperScale(double* data, size_t n, double factor)
{
    scaleDoublesKernel(data, n, factor);
}

void helperCopy(const void* src, void* dst, size_t bytes)
{
    copyBytesKernel(src, dst, bytes, kCopyCacheSize);
}

} // namespace

} // namespace ZEL_FFT_NS

#include "fft/kernels/HelperEntries.inl"
