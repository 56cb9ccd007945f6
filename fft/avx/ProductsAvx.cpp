// The spectrum products and the complex multiply-add of level 4 (AVX). The
// spectrum products run the 128-bit loops of every level; the multiply-add
// is 256 bits wide, two elements a vector, and rounds the whole product
// before it adds the destination:
//   (a.re·b.re − a.im·b.im) + d.re,  (a.im·b.re + a.re·b.im) + d.im.
#define ZEL_FFT_NS zel::fft_avx

#include "fft/kernels/SpectrumSse.inl"

namespace zel::fft_avx {

namespace {

// The three arrays together above this many bytes: prefetch ahead.
constexpr int64_t kPrefetchAbove = 32768;
constexpr int32_t kPrefetchDistance = 256;
constexpr int64_t kBytesPerElement = 48; // one element of each array

// Whole unaligned 256-bit loads and stores, so no array needs alignment.
// (Split into 128-bit halves, as older processors preferred, the loop is
// bound by its loads: about 1.7 times the plain speed instead of 2.4.)
inline __m256d loadTwo(const double* p)
{
    return _mm256_loadu_pd(p);
}

inline void storeTwo(double* p, __m256d v)
{
    _mm256_storeu_pd(p, v);
}

inline void multiplyAddTwo(const double* a, const double* b, double* d)
{
    const __m256d va = loadTwo(a), vb = loadTwo(b);
    const __m256d bRe = _mm256_movedup_pd(vb);
    const __m256d bIm = _mm256_permute_pd(vb, 0xF);
    const __m256d product =
        _mm256_addsub_pd(_mm256_mul_pd(va, bRe), _mm256_mul_pd(_mm256_permute_pd(va, 0x5), bIm));
    storeTwo(d, _mm256_add_pd(product, loadTwo(d)));
}

inline void multiplyAddOne(const double* a, const double* b, double* d)
{
    const __m128d va = _mm_loadu_pd(a);
    const __m128d product = addSub(_mm_mul_pd(va, loadDup(b)), _mm_mul_pd(swapHalves(va), loadDup(b + 1)));
    _mm_storeu_pd(d, _mm_add_pd(product, _mm_loadu_pd(d)));
}

inline void prefetchAhead(const double* p, int32_t distance)
{
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + uintptr_t(distance)),
                 _MM_HINT_T0);
}

struct CPrefetch {
    int32_t src1, src2, dst; // distances in bytes, 0 for none
};

// Elements are pairs of doubles; k elements move a pointer by 2k doubles.
void complexMultiplyAddKernelAvx(const double* a, const double* b, double* d, int32_t n, CPrefetch prefetch)
{
    // Head: single elements until d is on a 64-byte boundary.
    if (const uint32_t k = (reinterpret_cast<uintptr_t>(d) / 16) % 4; k != 0) {
        int32_t head = int32_t(4 - k) < n ? int32_t(4 - k) : n;
        n -= head;
        if (head >= 2) {
            multiplyAddTwo(a, b, d);
            a += 4, b += 4, d += 4, head -= 2;
        }
        if (head == 1) {
            multiplyAddOne(a, b, d);
            a += 2, b += 2, d += 2;
        }
    }
    if (prefetch.src1 != 0 || prefetch.dst != 0) {
        // Blocks of four: one 64-byte line of each array.
        for (int32_t block = n / 4; block > 0; --block, a += 8, b += 8, d += 8) {
            prefetchAhead(a, prefetch.src1);
            prefetchAhead(b, prefetch.src2);
            prefetchAhead(d, prefetch.dst);
            multiplyAddTwo(a, b, d);
            multiplyAddTwo(a + 4, b + 4, d + 4);
        }
        n %= 4;
    } else {
        for (int32_t block = n / 8; block > 0; --block, a += 16, b += 16, d += 16)
            for (int i = 0; i < 16; i += 4)
                multiplyAddTwo(a + i, b + i, d + i);
        n %= 8;
        if (n >= 4) {
            multiplyAddTwo(a, b, d);
            multiplyAddTwo(a + 4, b + 4, d + 4);
            a += 8, b += 8, d += 8, n -= 4;
        }
    }
    if (n >= 2) {
        multiplyAddTwo(a, b, d);
        a += 4, b += 4, d += 4, n -= 2;
    }
    if (n == 1)
        multiplyAddOne(a, b, d);
}

void complexMultiplyAddBodyAvx(const double* src1, const double* src2, double* srcDst, int32_t n)
{
    const int32_t distance = kBytesPerElement * n > kPrefetchAbove ? kPrefetchDistance : 0;
    complexMultiplyAddKernelAvx(src1, src2, srcDst, n, {distance, distance, distance});
}

} // namespace

int32_t complexMultiplyAdd(const double* src1, const double* src2, double* srcDst, int32_t n)
{
    if (src1 == nullptr || src2 == nullptr || srcDst == nullptr)
        return kFftNullPointer;
    if (n < 1)
        return kFftBadSize;
    complexMultiplyAddBodyAvx(src1, src2, srcDst, n);
    return kFftOk;
}

} // namespace zel::fft_avx
