// The vector helpers of level 4 (AVX): 32-byte stores, non-temporal fills
// above 2 MiB when they exceed the largest cache, and string moves for
// copies from 32 KiB.
#define ZEL_FFT_NS zel::fft_avx

#include "fft/FftLevels.h"
#include "fft/FftStatus.h"
#include "fft/kernels/SimdSse.h"

namespace zel::fft_avx {

namespace {

constexpr size_t kStreamZeroAbove = 2097152;
constexpr size_t kVectorCopyBelow = 32768;
constexpr size_t kBackwardFillFrom = 32768;
constexpr size_t kBackwardCopyFrom = 16384;
constexpr size_t kPiecesBelow = 256;
constexpr size_t kScaleBlock = 16;

template <bool Aligned>
inline __m256i load32(const char* p)
{
    if constexpr (Aligned)
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
    else
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

template <bool Aligned>
inline void store32(char* p, __m256i v)
{
    if constexpr (Aligned)
        _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Below 256 bytes: for the set bits of n, pieces of 128 down to 1 byte,
// front to back; step(offset, piece) does each.
template <typename Step>
inline void eachPiece(size_t n, Step step)
{
    size_t offset = 0;
    for (size_t piece = 128; piece > 0; piece /= 2)
        if (n & piece) {
            step(offset, piece);
            offset += piece;
        }
}

void zeroPieces(char* p, size_t n)
{
    eachPiece(n, [p](size_t at, size_t piece) {
        char* q = p + at;
        switch (piece) {
        case 16:
            zeroPiece<16>(q);
            break;
        case 8:
            zeroPiece<8>(q);
            break;
        case 4:
            zeroPiece<4>(q);
            break;
        case 2:
            zeroPiece<2>(q);
            break;
        case 1:
            *q = 0;
            break;
        default: // 128, 64, 32
            for (size_t i = 0; i < piece; i += 32)
                store32<false>(q + i, _mm256_setzero_si256());
        }
    });
}

void zeroBytesKernelAvx(char* p, size_t n)
{
    if (n < kPiecesBelow) {
        zeroPieces(p, n);
        return;
    }
    const __m256i zero = _mm256_setzero_si256();
    store32<false>(p, zero);
    const size_t lead = 32 - (reinterpret_cast<uintptr_t>(p) & 31);
    p += lead;
    n -= lead;
    if (n < kBackwardFillFrom) {
        for (; n >= 256; n -= 256, p += 256)
            for (size_t i = 0; i < 256; i += 32)
                store32<true>(p + i, zero);
        zeroPieces(p, n);
        return;
    }
    // From the end towards the start.
    const size_t whole = n & ~size_t(63);
    if (whole != n) {
        store32<false>(p + n - 64, zero);
        store32<false>(p + n - 32, zero);
    }
    for (size_t end = whole; end > 0; end -= 64)
        for (size_t i = 16; i <= 64; i += 16)
            storeBytes<true>(p + end - i, _mm_setzero_si128());
}

// Non-temporal only above 2 MiB and above the largest cache.
void zeroBytesStreamAvx(char* p, size_t n, CacheSizeLookup cacheSize)
{
    const uint32_t cache = cacheSize();
    if (!(n > kStreamZeroAbove && cache > 0 && n > cache)) {
        zeroBytesKernelAvx(p, n);
        return;
    }
    const __m256i zero = _mm256_setzero_si256();
    if (!isAligned(p, 64)) {
        store32<false>(p, zero);
        store32<false>(p + 32, zero);
        const size_t lead = bytesToBoundary(p, 64);
        p += lead;
        n -= lead;
    }
    for (; n >= 64; n -= 64, p += 64) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), zero);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p + 32), zero);
    }
    if (n & 32)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), zero), p += 32;
    if (n & 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), _mm_setzero_si128()), p += 16;
    zeroPieces(p, n & 15);
    _mm_sfence();
}

void copyPieces(const char* s, char* d, size_t n)
{
    eachPiece(n, [s, d](size_t at, size_t piece) {
        switch (piece) {
        case 16:
            copyPiece<16>(s + at, d + at);
            break;
        case 8:
            copyPiece<8>(s + at, d + at);
            break;
        case 4:
            copyPiece<4>(s + at, d + at);
            break;
        case 2:
            copyPiece<2>(s + at, d + at);
            break;
        case 1:
            d[at] = s[at];
            break;
        default: // 128, 64, 32
            for (size_t i = 0; i < piece; i += 32)
                store32<false>(d + at + i, load32<false>(s + at + i));
        }
    });
}

// From 16 KiB, d on a 32-byte boundary: from the end, 64-byte steps of four
// 16-byte moves.
template <bool AlignedSource>
void copyBackward(const char* s, char* d, size_t n)
{
    const size_t whole = n & ~size_t(63);
    if (whole != n) {
        store32<false>(d + n - 64, load32<false>(s + n - 64));
        store32<false>(d + n - 32, load32<false>(s + n - 32));
    }
    for (size_t end = whole; end > 0; end -= 64)
        for (size_t i = 16; i <= 64; i += 16)
            storeBytes<true>(d + end - i, loadBytes<AlignedSource>(s + end - i));
}

// Below 16 KiB, d on a 32-byte boundary: Block-byte blocks of Width-byte
// moves, aligned stores; returns the bytes copied.
template <size_t Block, size_t Width, bool AlignedSource>
size_t copyBlocks(const char* s, char* d, size_t n)
{
    size_t done = 0;
    for (; n - done >= Block; done += Block)
        for (size_t i = done; i < done + Block; i += Width)
            if constexpr (Width == 32)
                store32<true>(d + i, load32<AlignedSource>(s + i));
            else
                storeBytes<true>(d + i, loadBytes<AlignedSource>(s + i));
    return done;
}

void copyBytesKernelAvx(const char* s, char* d, size_t n)
{
    if (n < kPiecesBelow) {
        copyPieces(s, d, n);
        return;
    }
    store32<false>(d, load32<false>(s));
    const size_t lead = 32 - (reinterpret_cast<uintptr_t>(d) & 31);
    s += lead, d += lead, n -= lead;
    if (n >= kBackwardCopyFrom) {
        isAligned(s, 32) ? copyBackward<true>(s, d, n) : copyBackward<false>(s, d, n);
        return;
    }
    // s on a 32-byte boundary: aligned 32-byte moves; on a 16-byte one:
    // unaligned 32-byte loads; else 64-byte blocks of 16-byte moves.
    size_t done;
    if (isAligned(s, 32))
        done = copyBlocks<256, 32, true>(s, d, n);
    else if (isAligned(s, 16))
        done = copyBlocks<256, 32, false>(s, d, n);
    else
        done = copyBlocks<64, 16, false>(s, d, n);
    copyPieces(s + done, d + done, n - done);
}

// Repeated string moves of Width-byte elements.
template <size_t Width>
inline void repeatMove(const char*& s, char*& d, size_t count)
{
    if constexpr (Width == 8)
        __asm__ volatile("rep movsq" : "+S"(s), "+D"(d), "+c"(count) : : "memory");
    else if constexpr (Width == 4)
        __asm__ volatile("rep movsl" : "+S"(s), "+D"(d), "+c"(count) : : "memory");
    else if constexpr (Width == 2)
        __asm__ volatile("rep movsw" : "+S"(s), "+D"(d), "+c"(count) : : "memory");
    else
        __asm__ volatile("rep movsb" : "+S"(s), "+D"(d), "+c"(count) : : "memory");
}

// d to a Width boundary with moves of 1, 2 and 4 bytes, Width-byte string
// moves, then 4, 2 and 1 bytes for the rest.
template <size_t Width>
void copyStringMoves(const char* s, char* d, size_t n)
{
    const size_t lead = bytesToBoundary(d, Width);
    if (lead & 1)
        copyPiece<1>(s, d), s += 1, d += 1;
    if (lead & 2)
        copyPiece<2>(s, d), s += 2, d += 2;
    if (lead & 4)
        copyPiece<4>(s, d), s += 4, d += 4;
    n -= lead;
    repeatMove<Width>(s, d, n / Width);
    if (Width > 4 && (n & 4))
        copyPiece<4>(s, d), s += 4, d += 4;
    if (Width > 2 && (n & 2))
        copyPiece<2>(s, d), s += 2, d += 2;
    if (Width > 1 && (n & 1))
        *d = *s;
}

// The element width follows the relative alignment of s and d.
void copyBytesStreamAvx(const char* s, char* d, size_t n)
{
    const uintptr_t relative = reinterpret_cast<uintptr_t>(s) ^ reinterpret_cast<uintptr_t>(d);
    if (relative % 8 == 0)
        copyStringMoves<8>(s, d, n);
    else if (relative % 4 == 0)
        copyStringMoves<4>(s, d, n);
    else if (relative % 2 == 0)
        copyStringMoves<2>(s, d, n);
    else
        copyStringMoves<1>(s, d, n);
}

// Fewer than 16 doubles or an address off an 8-byte boundary: one at a
// time. Else single doubles up to a 32-byte boundary, then blocks of 16 in
// four-lane multiplies, then the rest one at a time.
void scaleDoublesAvx(double* p, size_t n, double factor)
{
    if (n >= kScaleBlock && isAligned(p, 8)) {
        for (; !isAligned(p, 32); --n)
            scaleOne(p++, factor);
        const __m256d f = _mm256_set1_pd(factor);
        for (; n >= kScaleBlock; n -= kScaleBlock, p += kScaleBlock)
            for (size_t i = 0; i < kScaleBlock; i += 4)
                _mm256_store_pd(p + i, _mm256_mul_pd(_mm256_load_pd(p + i), f));
    }
    for (; n > 0; --n)
        scaleOne(p++, factor);
}

} // namespace

void zeroBytesKernel(void* dst, size_t n, CacheSizeLookup cacheSize)
{
    char* p = static_cast<char*>(dst);
    if (n > kStreamZeroAbove)
        zeroBytesStreamAvx(p, n, cacheSize);
    else
        zeroBytesKernelAvx(p, n);
}

void copyBytesKernel(const void* src, void* dst, size_t n, CacheSizeLookup)
{
    const char* s = static_cast<const char*>(src);
    char* d = static_cast<char*>(dst);
    if (n < kVectorCopyBelow)
        copyBytesKernelAvx(s, d, n);
    else
        copyBytesStreamAvx(s, d, n);
}

namespace {

void helperZero(void* dst, size_t bytes)
{
    zeroBytesKernel(dst, bytes, &cpuMaxCacheSizeOrZero);
}

void helperScale(double* data, size_t n, double factor)
{
    scaleDoublesAvx(data, n, factor);
}

void helperCopy(const void* src, void* dst, size_t bytes)
{
    copyBytesKernel(src, dst, bytes, nullptr);
}

} // namespace

} // namespace zel::fft_avx

#include "fft/kernels/HelperEntries.inl"
