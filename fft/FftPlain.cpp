/*
 * Scalar counterparts of the level groups' members, served through the same CFftLevelMembers
 * record. The spectrum products check their arguments, multiply the real DC and Nyquist values on
 * their own and pass the complex bins to binProduct; the fill, scale and copy helpers check
 * nothing. fftPlainMembers hands out one record per level, in which only the multiply-add variant
 * and the size query depend on the level.
 */
#include "fft/FftPlain.h"

#include "fft/FftStatus.h"

#include <cstring>

// The plain members stay scalar, one element at a time: the reference that
// the vector members of every level are measured against.
#pragma GCC optimize("no-tree-vectorize", "no-tree-slp-vectorize")

namespace zel {

namespace fft_plain {

namespace {

// dst = a × b for one complex bin; dst may be b.
void binProduct(const double* a, const double* b, double* dst)
{
    // Both parts are computed before either is stored, since dst may be b: (1, 2) × (3, 4) gives
    // (-5, 10), and storing -5 first would destroy the b[0] that the imaginary part still needs.
    const double re = a[0] * b[0] - a[1] * b[1];
    const double im = a[1] * b[0] + a[0] * b[1];
    dst[0] = re;
    dst[1] = im;
}

// The complex bins of a packed spectrum of len doubles, after DC and, for an
// even len, Nyquist.
template <typename BinFn>
void forEachBin(int32_t len, BinFn bin)
{
    // With len 8 the bins start at 2, 4 and 6; with len 7 at 1, 3 and 5. Lengths 1 and 2 have
    // none.
    for (int32_t i = len % 2 == 0 ? 2 : 1; i + 1 < len; i += 2)
        bin(i);
}

// The statuses of the products, in their order.
int32_t checkProduct(const void* a, const void* b, const void* c, int32_t n)
{
    if (a == nullptr || b == nullptr || c == nullptr)
        return kFftNullPointer;
    return n < 1 ? kFftBadSize : kFftOk;
}

void helperZero(void* dst, size_t bytes)
{
    std::memset(dst, 0, bytes);
}

void helperScale(double* data, size_t n, double factor)
{
    for (size_t i = 0; i < n; ++i)
        data[i] = data[i] * factor;
}

void helperCopy(const void* src, void* dst, size_t bytes)
{
    std::memcpy(dst, src, bytes);
}

// The cache look-up is there to fit the record's signature and is never called.
void zeroKernel(void* dst, size_t n, CacheSizeLookup)
{
    helperZero(dst, n);
}

void copyKernel(const void* src, void* dst, size_t n, CacheSizeLookup)
{
    helperCopy(src, dst, n);
}

} // namespace

int32_t spectrumMultiplyInPlace(const double* src, double* srcDst, int32_t len)
{
    if (const int32_t status = checkProduct(src, srcDst, srcDst, len); status != kFftOk)
        return status;
    srcDst[0] = srcDst[0] * src[0];
    if (len % 2 == 0)
        srcDst[1] = srcDst[1] * src[1];
    forEachBin(len, [&](int32_t i) { binProduct(src + i, srcDst + i, srcDst + i); });
    return kFftOk;
}

int32_t spectrumMultiply(const double* src1, const double* src2, double* dst, int32_t len)
{
    // No check is needed before this call, as the in-place member makes the same one. The operand
    // that is not dst becomes its src; when all three are equal, the spectrum is squared.
    if (dst == src2 || dst == src1)
        return spectrumMultiplyInPlace(dst == src2 ? src1 : src2, dst, len);
    if (const int32_t status = checkProduct(src1, src2, dst, len); status != kFftOk)
        return status;
    dst[0] = src1[0] * src2[0];
    if (len % 2 == 0)
        dst[1] = src1[1] * src2[1];
    forEachBin(len, [&](int32_t i) { binProduct(src1 + i, src2 + i, dst + i); });
    return kFftOk;
}

int32_t complexMultiplyAdd(const double* src1, const double* src2, double* srcDst, int32_t n)
{
    if (const int32_t status = checkProduct(src1, src2, srcDst, n); status != kFftOk)
        return status;
    for (int32_t k = 0; k < 2 * n; k += 2) {
        const double* a = src1 + k;
        const double* b = src2 + k;
        double* d = srcDst + k;
        // The old value is added between the two products, and this order decides the rounding:
        // with both products 2^53 and d[0] = 1, the 1 is lost and the result is 0, where
        // complexMultiplyAddProductFirst gives 1.
        const double re = (a[0] * b[0] + d[0]) - a[1] * b[1];
        const double im = (a[1] * b[0] + d[1]) + a[0] * b[1];
        d[0] = re;
        d[1] = im;
    }
    return kFftOk;
}

int32_t complexMultiplyAddProductFirst(const double* src1, const double* src2, double* srcDst, int32_t n)
{
    if (const int32_t status = checkProduct(src1, src2, srcDst, n); status != kFftOk)
        return status;
    for (int32_t k = 0; k < 2 * n; k += 2) {
        double product[2];
        binProduct(src1 + k, src2 + k, product);
        srcDst[k] = product[0] + srcDst[k];
        srcDst[k + 1] = product[1] + srcDst[k + 1];
    }
    return kFftOk;
}

} // namespace fft_plain

} // namespace zel

#define ZEL_FFT_NS zel::fft_plain
#include "fft/kernels/HelperEntries.inl"

namespace zel {

const CFftLevelMembers& fftPlainMembers(uint32_t level)
{
    using namespace fft_plain;
    // Filled once, on the first call, with thread-safe initialization, and kept until the program
    // ends, so returned references stay valid. fftRealGetSize is taken from fftLevelTable, so a
    // plain record answers size queries exactly as its level does.
    static const auto kMembers = [] {
        struct CAll {
            CFftLevelMembers levels[kCpuLevelCount];
        } all;
        for (uint32_t l = 0; l < kCpuLevelCount; ++l)
            all.levels[l] = {zeroBytes,
                             zeroDoubles,
                             scaleDoubles,
                             copyBytes,
                             spectrumMultiply,
                             spectrumMultiplyInPlace,
                             l == kCpuLevelAvx ? complexMultiplyAddProductFirst : complexMultiplyAdd,
                             zeroKernel,
                             copyKernel,
                             fftLevelTable[l].fftRealGetSize,
                             fftRealInit,
                             fftRealForward,
                             fftRealInverse};
        return all;
    }();
    return kMembers.levels[level < kCpuLevelCount ? level : kCpuLevelBase];
}

} // namespace zel
