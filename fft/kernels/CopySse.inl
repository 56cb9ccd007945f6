// What the copy kernels of levels 0 to 3 share: the lead-in that brings the
// destination to a 16-byte boundary, the choice of the non-temporal path and
// that path itself. Included by the copy kernels after SimdSse.h.

namespace ZEL_FFT_NS {
namespace {

constexpr size_t kStreamChunk = 262144;

inline void touch(const char* p)
{
    static_cast<void>(*reinterpret_cast<const volatile char*>(p));
}

inline void streamUnits(const char* s, char* d, size_t bytes)
{
    for (size_t i = 0; i < bytes; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), loadBytes<false>(s + i));
}

using CopyPart = void (*)(const char* s, char* d, size_t n);

// The non-temporal copy: the source comes in by chunks, read ahead one byte
// per TouchStride, and goes out with non-temporal stores to the 16-byte
// aligned destination. SmallCopy takes the last bytes below 16.
template <size_t TouchStride, CopyPart SmallCopy>
void copyStreaming(const char* s, char* d, size_t n)
{
    for (; n >= kStreamChunk; n -= kStreamChunk, s += kStreamChunk, d += kStreamChunk) {
        for (size_t i = 0; i < kStreamChunk; i += TouchStride)
            touch(s + i);
        streamUnits(s, d, kStreamChunk);
    }
    // The last, shorter chunk is read from its end downwards.
    for (size_t i = n; i > 0; i = i > TouchStride ? i - TouchStride : 0)
        touch(s + i - 1);
    const size_t whole = n & ~size_t(15);
    streamUnits(s, d, whole);
    _mm_sfence();
    SmallCopy(s + whole, d + whole, n - whole);
}

// Below 64 bytes the small copy. From 64, a destination off a 16-byte
// boundary gets its first 16 bytes unaligned and both pointers move on to
// the boundary. From StreamFrom bytes, when at least half of the cache size
// remains, the non-temporal copy; else the level's block copy.
template <size_t StreamFrom, size_t TouchStride, CopyPart SmallCopy, CopyPart BlockCopy>
void copyWithLevelParts(const void* src, void* dst, size_t n, CacheSizeLookup cacheSize)
{
    const char* s = static_cast<const char*>(src);
    char* d = static_cast<char*>(dst);
    if (n >= 64 && !isAligned(d, 16)) {
        const size_t lead = bytesToBoundary(d, 16);
        copyPiece<16>(s, d);
        s += lead;
        d += lead;
        n -= lead;
    }
    if (n < 64) {
        SmallCopy(s, d, n);
        return;
    }
    if (n >= StreamFrom) {
        const uint32_t cache = cacheSize();
        if (cache != 0 && n >= cache / 2) {
            copyStreaming<TouchStride, SmallCopy>(s, d, n);
            return;
        }
    }
    BlockCopy(s, d, n);
}

} // namespace
} // namespace ZEL_FFT_NS
