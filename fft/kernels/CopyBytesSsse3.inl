// The copy kernel of levels 2 and 3 (one routine for both; it needs SSSE3
// for joining neighbouring source vectors). Its non-temporal path starts at
// 1 MiB, when at least half of the cache size remains.

#include "fft/FftLevels.h"
#include "fft/kernels/SimdSse.h"
#include "fft/kernels/CopySse.inl"

namespace ZEL_FFT_NS {

namespace {

constexpr CacheSizeLookup kCopyCacheSize = &zel::cpuLargeCacheSize;
constexpr size_t kCopyStreamFrom = 1048576;
constexpr size_t kTouchStride = 64;
constexpr size_t kPage = 4096;

// Below 64 bytes: 32, 16, 8 and 4 bytes front to back for the bits of n,
// then the last one to three bytes from the end.
void copySmall(const char* s, char* d, size_t n)
{
    size_t i = 0;
    if (n & 32) {
        copyPiece<16>(s, d);
        copyPiece<16>(s + 16, d + 16);
        i = 32;
    }
    if (n & 16) {
        copyPiece<16>(s + i, d + i);
        i += 16;
    }
    if (n & 8) {
        copyPiece<8>(s + i, d + i);
        i += 8;
    }
    if (n & 4) {
        copyPiece<4>(s + i, d + i);
        i += 4;
    }
    for (size_t k = n; k > i; --k)
        d[k - 1] = s[k - 1];
}

// Both on 16-byte boundaries: 64-byte blocks, then the pieces of the rest.
void copyAlignedForward(const char* s, char* d, size_t n)
{
    for (; n >= 64; n -= 64, s += 64, d += 64)
        for (size_t i = 0; i < 64; i += 16)
            storeBytes<true>(d + i, loadBytes<true>(s + i));
    if (n & 32) {
        storeBytes<true>(d, loadBytes<true>(s));
        storeBytes<true>(d + 16, loadBytes<true>(s + 16));
        s += 32, d += 32;
    }
    if (n & 16) {
        storeBytes<true>(d, loadBytes<true>(s));
        s += 16, d += 16;
    }
    if (n & 8) {
        copyPiece<8>(s, d);
        s += 8, d += 8;
    }
    if (n & 4) {
        copyPiece<4>(s, d);
        s += 4, d += 4;
    }
    if (n & 2) {
        copyPiece<2>(s, d);
        s += 2, d += 2;
    }
    if (n & 1)
        *d = *s;
}

// Both on 16-byte boundaries, from the end: the pieces of 1, 2, 4, 8, 16 and
// 32 bytes for the low bits of n, then 64-byte blocks down to the start.
void copyAlignedBackward(const char* s, char* d, size_t n)
{
    size_t end = n;
    if (n & 1) {
        end -= 1;
        d[end] = s[end];
    }
    if (n & 2) {
        end -= 2;
        copyPiece<2>(s + end, d + end);
    }
    if (n & 4) {
        end -= 4;
        copyPiece<4>(s + end, d + end);
    }
    if (n & 8) {
        end -= 8;
        copyPiece<8>(s + end, d + end);
    }
    if (n & 16) {
        end -= 16;
        storeBytes<true>(d + end, loadBytes<true>(s + end));
    }
    if (n & 32) {
        end -= 32;
        storeBytes<true>(d + end + 16, loadBytes<true>(s + end + 16));
        storeBytes<true>(d + end, loadBytes<true>(s + end));
    }
    for (; end > 0; end -= 64)
        for (size_t i = 64; i > 0; i -= 16)
            storeBytes<true>(d + end - 64 + i - 16, loadBytes<true>(s + end - 64 + i - 16));
}

// Any source: 64-byte blocks of unaligned loads and aligned stores, then the
// small copy.
void copyUnalignedSource(const char* s, char* d, size_t n)
{
    for (; n >= 64; n -= 64, s += 64, d += 64)
        for (size_t i = 0; i < 64; i += 16)
            storeBytes<true>(d + i, loadBytes<false>(s + i));
    copySmall(s, d, n);
}

// A source Shift bytes past a 16-byte boundary (4, 8 or 12): aligned loads,
// each stored vector joined from two neighbours. The first 16 bytes go
// first, so that the aligned loads start inside the source, and 16 more are
// held back, so that none reads past its end.
template <int Shift>
void copyShiftedSource(const char* s, char* d, size_t n)
{
    copyPiece<16>(s, d);
    s += 16, d += 16, n -= 16;
    const char* a = s - Shift;
    __m128i previous = loadBytes<true>(a);
    for (; n >= 64 + 16; n -= 64, s += 64, d += 64, a += 64) {
        const __m128i x1 = loadBytes<true>(a + 16), x2 = loadBytes<true>(a + 32);
        const __m128i x3 = loadBytes<true>(a + 48), x4 = loadBytes<true>(a + 64);
        storeBytes<true>(d, _mm_alignr_epi8(x1, previous, Shift));
        storeBytes<true>(d + 16, _mm_alignr_epi8(x2, x1, Shift));
        storeBytes<true>(d + 32, _mm_alignr_epi8(x3, x2, Shift));
        storeBytes<true>(d + 48, _mm_alignr_epi8(x4, x3, Shift));
        previous = x4;
    }
    copyUnalignedSource(s, d, n);
}

// Aligned source and destination: forwards when the source lies just above
// the destination within a page (or far below it), else backwards.
void copyAligned(const char* s, char* d, size_t n)
{
    const ptrdiff_t delta = ptrdiff_t(reinterpret_cast<uintptr_t>(s) % kPage) -
                            ptrdiff_t(reinterpret_cast<uintptr_t>(d) % kPage);
    if ((delta > 0 && delta <= 160) || delta < -3936)
        copyAlignedForward(s, d, n);
    else
        copyAlignedBackward(s, d, n);
}

// From 64 bytes, d on a 16-byte boundary: by the source's alignment.
void copyBlocks(const char* s, char* d, size_t n)
{
    switch (reinterpret_cast<uintptr_t>(s) & 15) {
    case 0:
        copyAligned(s, d, n);
        break;
    case 4:
        copyShiftedSource<4>(s, d, n);
        break;
    case 8:
        copyShiftedSource<8>(s, d, n);
        break;
    case 12:
        copyShiftedSource<12>(s, d, n);
        break;
    default:
        copyUnalignedSource(s, d, n);
        break;
    }
}

} // namespace

void copyBytesKernel(const void* src, void* dst, size_t n, CacheSizeLookup cacheSize)
{
    copyWithLevelParts<kCopyStreamFrom, kTouchStride, copySmall, copyBlocks>(src, dst, n, cacheSize);
}

} // namespace ZEL_FFT_NS
