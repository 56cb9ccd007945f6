// The copy kernel of levels 0 and 1 (also built for the x86-64 baseline).
// Its non-temporal path starts at 512 KiB, when at least half of the cache
// that one core has to itself remains.

#include "fft/FftLevels.h"
#include "fft/kernels/SimdSse.h"
#include "fft/kernels/CopySse.inl"

namespace ZEL_FFT_NS {

namespace {

constexpr CacheSizeLookup kCopyCacheSize = &zel::cpuLargeCacheSizePerCore;
constexpr size_t kCopyStreamFrom = 524288;
constexpr size_t kTouchStride = 128;

// Below 64 bytes. Below 8, single bytes from the last to the first; else
// the last 8 bytes, then 8-byte words downwards that end on 8-byte
// boundaries of d, then the first 8 bytes.
void copySmall(const char* s, char* d, size_t n)
{
    if (n < 8) {
        for (size_t i = n; i > 0; --i)
            d[i - 1] = s[i - 1];
        return;
    }
    copyPiece<8>(s + n - 8, d + n - 8);
    const uintptr_t start = reinterpret_cast<uintptr_t>(d);
    for (size_t end = ((start + n - 1) & ~uintptr_t(7)) - start; end > 8; end -= 8)
        copyPiece<8>(s + end - 8, d + end - 8);
    copyPiece<8>(s, d);
}

// From 64 bytes, d on a 16-byte boundary: 64-byte blocks with aligned loads
// when s is on one too (then up to three 16-byte moves), else unaligned
// loads; aligned stores; the small copy for the rest.
void copyBlocks(const char* s, char* d, size_t n)
{
    if (isAligned(s, 16)) {
        for (; n >= 64; n -= 64, s += 64, d += 64)
            for (size_t i = 0; i < 64; i += 16)
                storeBytes<true>(d + i, loadBytes<true>(s + i));
        for (; n >= 16; n -= 16, s += 16, d += 16)
            storeBytes<true>(d, loadBytes<true>(s));
    } else {
        for (; n >= 64; n -= 64, s += 64, d += 64)
            for (size_t i = 0; i < 64; i += 16)
                storeBytes<true>(d + i, loadBytes<false>(s + i));
    }
    copySmall(s, d, n);
}

} // namespace

void copyBytesKernel(const void* src, void* dst, size_t n, CacheSizeLookup cacheSize)
{
    copyWithLevelParts<kCopyStreamFrom, kTouchStride, copySmall, copyBlocks>(src, dst, n, cacheSize);
}

} // namespace ZEL_FFT_NS
