// The complex multiply-add of levels 0 to 3, one and the same code for all
// four: srcDst[k] += src1[k] × src2[k], rounded as
// (a.re·b.re + d.re) − a.im·b.im and (a.im·b.re + d.im) + a.re·b.im.
// The including level group's source defines ZEL_FFT_NS.

#include "fft/FftLevels.h"
#include "fft/FftStatus.h"
#include "fft/kernels/SimdSse.h"

namespace ZEL_FFT_NS {

namespace {

inline void multiplyAddScalar(const double* a, const double* b, double* d)
{
    const double re = (a[0] * b[0] + d[0]) - a[1] * b[1];
    const double im = (a[1] * b[0] + d[1]) + a[0] * b[1];
    d[0] = re;
    d[1] = im;
}

// One element in a vector: multiply, add d, multiply, subtract/add.
template <bool AlignedDst, bool AlignedA, bool AlignedB>
inline void multiplyAddVector(const double* a, const double* b, double* d)
{
    __m128d bRe, bIm;
    if constexpr (AlignedB) {
        const __m128d vb = _mm_load_pd(b);
        bRe = _mm_unpacklo_pd(vb, vb);
        bIm = _mm_unpackhi_pd(vb, vb);
    } else {
        bRe = loadDup(b);
        bIm = loadDup(b + 1);
    }
    const __m128d va = loadPd<AlignedA>(a);
    const __m128d sum = _mm_add_pd(_mm_mul_pd(va, bRe), loadPd<AlignedDst>(d));
    storePd<AlignedDst>(d, addSub(sum, _mm_mul_pd(swapHalves(va), bIm)));
}

// Two elements per pass, then an odd last one in scalar form.
template <bool AlignedDst, bool AlignedA, bool AlignedB>
void multiplyAddPairs(const double* a, const double* b, double* d, int32_t n)
{
    for (int32_t pass = n / 2; pass > 0; --pass, a += 4, b += 4, d += 4) {
        multiplyAddVector<AlignedDst, AlignedA, AlignedB>(a, b, d);
        multiplyAddVector<AlignedDst, AlignedA, AlignedB>(a + 2, b + 2, d + 2);
    }
    if (n & 1)
        multiplyAddScalar(a, b, d);
}

using MultiplyAddLoop = void (*)(const double*, const double*, double*, int32_t);

// One copy of the loop per 16-byte alignment of srcDst, src1 and src2,
// indexed by 4·dst + 2·a + b.
constexpr MultiplyAddLoop kMultiplyAddLoops[8] = {
    multiplyAddPairs<false, false, false>, multiplyAddPairs<false, false, true>,
    multiplyAddPairs<false, true, false>,  multiplyAddPairs<false, true, true>,
    multiplyAddPairs<true, false, false>,  multiplyAddPairs<true, false, true>,
    multiplyAddPairs<true, true, false>,   multiplyAddPairs<true, true, true>,
};

void complexMultiplyAddKernel(const double* src1, const double* src2, double* srcDst, int32_t n)
{
    if (n < 2) {
        multiplyAddScalar(src1, src2, srcDst);
        return;
    }
    const int loop = 4 * isAligned(srcDst, 16) + 2 * isAligned(src1, 16) + isAligned(src2, 16);
    kMultiplyAddLoops[loop](src1, src2, srcDst, n);
}

} // namespace

int32_t complexMultiplyAdd(const double* src1, const double* src2, double* srcDst, int32_t n)
{
    if (src1 == nullptr || src2 == nullptr || srcDst == nullptr)
        return zel::kFftNullPointer;
    if (n < 1)
        return zel::kFftBadSize;
    complexMultiplyAddKernel(src1, src2, srcDst, n);
    return zel::kFftOk;
}

} // namespace ZEL_FFT_NS
