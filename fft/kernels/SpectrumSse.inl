// The spectrum products of every level: the per-level entries
// spectrumMultiply and spectrumMultiplyInPlace and their two-bin loops in
// 128-bit vectors, one and the same code for all levels (level 4 builds it
// with VEX encoding). The including level group's source defines ZEL_FFT_NS.

#include "fft/FftLevels.h"
#include "fft/FftStatus.h"
#include "fft/kernels/SimdSse.h"

namespace ZEL_FFT_NS {

namespace {

// One bin a × b: the products with b's real and imaginary parts broadcast,
// then subtract in the low lane, add in the high one:
// (a.re·b.re − a.im·b.im, a.im·b.re + a.re·b.im).
inline __m128d binProduct(__m128d a, const double* b)
{
    return addSub(_mm_mul_pd(a, loadDup(b)), _mm_mul_pd(swapHalves(a), loadDup(b + 1)));
}

// The same bin in scalar form, for the odd last one.
inline void binProductScalar(const double* a, const double* b, double* dst)
{
    const double re = a[0] * b[0] - a[1] * b[1];
    const double im = a[1] * b[0] + a[0] * b[1];
    dst[0] = re;
    dst[1] = im;
}

// Two bins per pass. b is only read by broadcasts and may be dst itself.
template <bool AlignedA, bool AlignedDst>
void binPairs(const double* a, const double* b, double* dst, uint32_t bins)
{
    for (uint32_t pass = bins / 2; pass > 0; --pass, a += 4, b += 4, dst += 4) {
        storePd<AlignedDst>(dst, binProduct(loadPd<AlignedA>(a), b));
        storePd<AlignedDst>(dst + 2, binProduct(loadPd<AlignedA>(a + 2), b + 2));
    }
    if (bins & 1)
        binProductScalar(a, b, dst);
}

// The three copies of the loop: a and dst on 16-byte boundaries; only dst;
// dst not.
void binLoop(const double* a, const double* b, double* dst, uint32_t bins)
{
    if (!isAligned(dst, 16))
        binPairs<false, false>(a, b, dst, bins);
    else if (!isAligned(a, 16))
        binPairs<false, true>(a, b, dst, bins);
    else
        binPairs<true, true>(a, b, dst, bins);
}

// dst = src1 × src2 over `bins` complex bins.
void spectrumMultiplyKernel(const double* src1, const double* src2, double* dst, uint32_t bins)
{
    binLoop(src1, src2, dst, bins);
}

// srcDst = src × srcDst over `bins` complex bins; src is the first operand.
void spectrumMultiplyInPlaceKernel(const double* src, double* srcDst, uint32_t bins)
{
    binLoop(src, srcDst, srcDst, bins);
}

// Where the complex bins of a packed spectrum of len doubles start: after DC
// and Nyquist for an even len, after DC for an odd one.
inline int32_t firstBin(int32_t len)
{
    return len % 2 == 0 ? 2 : 1;
}

} // namespace

int32_t spectrumMultiplyInPlace(const double* src, double* srcDst, int32_t len)
{
    if (src == nullptr || srcDst == nullptr)
        return zel::kFftNullPointer;
    if (len < 1)
        return zel::kFftBadSize;
    srcDst[0] = srcDst[0] * src[0];
    const int32_t first = firstBin(len);
    if (first == 2)
        srcDst[1] = srcDst[1] * src[1];
    if (const uint32_t bins = uint32_t(len - first) / 2; bins != 0)
        spectrumMultiplyInPlaceKernel(src + first, srcDst + first, bins);
    return zel::kFftOk;
}

int32_t spectrumMultiply(const double* src1, const double* src2, double* dst, int32_t len)
{
    // A destination that is a source is the in-place product, before any check.
    if (dst == src2)
        return spectrumMultiplyInPlace(src1, dst, len);
    if (dst == src1)
        return spectrumMultiplyInPlace(src2, dst, len);
    if (src1 == nullptr || src2 == nullptr || dst == nullptr)
        return zel::kFftNullPointer;
    if (len < 1)
        return zel::kFftBadSize;
    dst[0] = src1[0] * src2[0];
    const int32_t first = firstBin(len);
    if (first == 2)
        dst[1] = src1[1] * src2[1];
    if (const uint32_t bins = uint32_t(len - first) / 2; bins != 0)
        spectrumMultiplyKernel(src1 + first, src2 + first, dst + first, bins);
    return zel::kFftOk;
}

} // namespace ZEL_FFT_NS
