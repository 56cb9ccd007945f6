// The complex kernels of 1, 2 and 4 points in 128-bit vectors, one complex
// value a vector: one and the same code at every level (level 4 builds it
// with VEX encoding, so its bits are those of levels 0 to 3). The 1- and
// 2-point kernels serve both directions. The including level group's source
// defines ZEL_FFT_NS.
//
// Kernels of 4 points and more take whole-vector loads and stores when both
// arrays are 16-byte aligned, else two half loads or stores a value; both
// paths do the same arithmetic. A scaled kernel multiplies each result by
// the factor just before its store. Every input is read before the first
// output is written, so the kernels run in place as well.

#include "fft/kernels/SmallButterflies.h"

#include <cstring>

namespace ZEL_FFT_NS {

namespace {

template <bool Aligned>
ZEL_FFT_INLINE __m128d loadComplex(const double* p)
{
    if constexpr (Aligned)
        return _mm_load_pd(p);
    const __m128d low = _mm_load_sd(p);
    return _mm_loadh_pd(low, p + 1);
}

template <bool Aligned>
ZEL_FFT_INLINE void storeComplex(double* p, __m128d v)
{
    if constexpr (Aligned) {
        _mm_store_pd(p, v);
    } else {
        _mm_storel_pd(p, v);
        _mm_storeh_pd(p + 1, v);
    }
}

// The factor of a scaled kernel in both lanes (the duplicating load), on
// each result; nothing for an unscaled one.
template <bool Scaled>
struct CResultScale {
    __m128d factor;
    ZEL_FFT_INLINE explicit CResultScale(const double& f) : factor(loadBoth(&f)) {}
    ZEL_FFT_INLINE __m128d operator()(__m128d v) const { return _mm_mul_pd(v, factor); }
};

template <>
struct CResultScale<false> {
    ZEL_FFT_INLINE explicit CResultScale(const double&) {}
    ZEL_FFT_INLINE __m128d operator()(__m128d v) const { return v; }
};

template <int M, bool Aligned>
ZEL_FFT_INLINE void loadComplexes(const double* src, __m128d* z)
{
    unroll<M>([&](auto i) ZEL_FFT_LAMBDA { z[decltype(i)::value] = loadComplex<Aligned>(src + 2 * decltype(i)::value); });
}

template <int M, bool Scaled, bool Aligned>
ZEL_FFT_INLINE void storeComplexes(double* dst, const __m128d* z, double factor)
{
    const CResultScale<Scaled> scale(factor);
    unroll<M>([&](auto i) ZEL_FFT_LAMBDA { storeComplex<Aligned>(dst + 2 * decltype(i)::value, scale(z[decltype(i)::value])); });
}

// Runs the aligned body when both arrays are 16-byte aligned.
template <typename Body>
ZEL_FFT_INLINE void byAlignment16(const double* src, double* dst, const Body& body)
{
    if (bothAligned(src, dst, 16))
        body(std::true_type{});
    else
        body(std::false_type{});
}

template <EDir D, bool Scaled>
ZEL_FFT_INLINE void complex4(const double* src, double* dst, double factor)
{
    byAlignment16(src, dst, [&](auto aligned) ZEL_FFT_LAMBDA {
        constexpr bool kAligned = decltype(aligned)::value;
        __m128d z[4];
        loadComplexes<4, kAligned>(src, z);
        dft4<D>(z[0], z[1], z[2], z[3]);
        storeComplexes<4, Scaled, kAligned>(dst, z, factor);
    });
}

} // namespace

void fftSmallCplx1(const double* src, double* dst)
{
    std::memmove(dst, src, 2 * sizeof(double)); // the two 8-byte patterns
}

void fftSmallCplx1Scaled(const double* src, double* dst, double factor)
{
    const double re = src[0], im = src[1];
    dst[0] = re * factor;
    dst[1] = im * factor;
}

void fftSmallCplx2(const double* src, double* dst)
{
    const double re1 = src[2], im1 = src[3], re0 = src[0], im0 = src[1];
    dst[2] = re0 - re1;
    dst[3] = im0 - im1;
    dst[0] = re0 + re1;
    dst[1] = im0 + im1;
}

void fftSmallCplx2Scaled(const double* src, double* dst, double factor)
{
    const double re1 = src[2], im1 = src[3], re0 = src[0], im0 = src[1];
    dst[2] = (re0 - re1) * factor;
    dst[3] = (im0 - im1) * factor;
    dst[0] = (re0 + re1) * factor;
    dst[1] = (im0 + im1) * factor;
}

void fftSmallCplxForward4(const double* src, double* dst)
{
    complex4<EDir::Forward, false>(src, dst, 1.0);
}

void fftSmallCplxForward4Scaled(const double* src, double* dst, double factor)
{
    complex4<EDir::Forward, true>(src, dst, factor);
}

void fftSmallCplxInverse4(const double* src, double* dst)
{
    complex4<EDir::Inverse, false>(src, dst, 1.0);
}

void fftSmallCplxInverse4Scaled(const double* src, double* dst, double factor)
{
    complex4<EDir::Inverse, true>(src, dst, factor);
}

} // namespace ZEL_FFT_NS
