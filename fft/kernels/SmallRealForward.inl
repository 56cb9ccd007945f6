// The forward real kernels of 1 to 32 points, on single doubles: one and the
// same code at every level (level 4 builds it with VEX encoding, the same
// operations in the same order). The 1- and 2-point kernels serve both
// directions. The including level group's source defines ZEL_FFT_NS.
//
// 4 to 32 points: one decimation-in-frequency step. a[n] = x[n] + x[n+N/2]
// and b[n] = x[n] - x[n+N/2] (the first stage, where a scaled kernel applies
// its factor); the even bins are the real transform of a (the same step one
// size down), and with c[n] = (b[n] - i b[n+N/4]) W_N^n the odd bins are the
// complex transform C of c: X[4m+1] = C[m] below N/2, X[N-4m-1] = conj C[m]
// above. Every input is read before the first output is written, so the
// kernels run in place as well.

#include "fft/kernels/SmallButterflies.h"

#include <cstring>

namespace ZEL_FFT_NS {

namespace {

// The factor of a scaled kernel on its first-stage values.
template <bool Scaled>
struct CScale {
    double factor;
    ZEL_FFT_INLINE double operator()(double v) const
    {
        if constexpr (Scaled)
            return v * factor;
        else
            return v;
    }
};

// -v as a subtraction from +0.0, so that a zero comes out as +0.0.
ZEL_FFT_INLINE double negate(double v)
{
    return 0.0 - v;
}

template <int N>
ZEL_FFT_INLINE void loadReal(const double* src, double* x)
{
    unroll<N>([&](auto i) ZEL_FFT_LAMBDA { x[decltype(i)::value] = src[decltype(i)::value]; });
}

// (u - i v) (c - i s) for the twiddle W = c - i s: (u c - v s, u (-s) - v c).
ZEL_FFT_INLINE CComplex rotateDown(double u, double v, double c, double s)
{
    return {u * c - v * s, u * -s - v * c};
}

// (u - i v) W_8^1: ((u - v) sqrt(1/2), (u + v) (-sqrt(1/2))).
ZEL_FFT_INLINE CComplex rotateDownEighth(double u, double v)
{
    return {(u - v) * zel::kFftSqrtHalf, (u + v) * -zel::kFftSqrtHalf};
}

// Writes bin k of a packed spectrum.
ZEL_FFT_INLINE void storeBin(double* dst, int k, CComplex v)
{
    dst[2 * k] = v.re;
    dst[2 * k + 1] = v.im;
}

ZEL_FFT_INLINE void storeConjugateBin(double* dst, int k, CComplex v)
{
    dst[2 * k] = v.re;
    dst[2 * k + 1] = negate(v.im);
}

// The packed spectra from the first-stage halves a[0 ... N/2-1] and
// b[0 ... N/2-1]; out is the kernel's destination (or a local array for the
// even part of the next size up).

// 4 points, with b1 taken as x3 - x1, so that Im X[1] needs no negation.
ZEL_FFT_INLINE void forwardFromHalves4(double a0, double a1, double b0, double b1Reversed, double* out)
{
    out[0] = a0 + a1;
    out[1] = a0 - a1;
    out[2] = b0;
    out[3] = b1Reversed;
}

// 8 points: with r = sqrt(1/2), q = r (b1 - b3) and p = -r (b1 + b3),
// X[1] = (b0 + q, p - b2), X[3] = (b0 - q, b2 + p).
ZEL_FFT_INLINE void forwardFromHalves8(const double* a, const double* b, double* out)
{
    double even[4];
    forwardFromHalves4(a[0] + a[2], a[1] + a[3], a[0] - a[2], a[3] - a[1], even);
    const double q = (b[1] - b[3]) * zel::kFftSqrtHalf;
    const double p = (b[1] + b[3]) * -zel::kFftSqrtHalf;
    out[0] = even[0];
    out[1] = even[1];
    out[2] = b[0] + q;
    out[3] = p - b[2];
    out[4] = even[2];
    out[5] = even[3];
    out[6] = b[0] - q;
    out[7] = b[2] + p;
}

// 16 points: the odd part is the 4-point transform of c.
ZEL_FFT_INLINE void forwardFromHalves16(const double* a, const double* b, double* out)
{
    double ea[4], eb[4], even[8];
    unroll<4>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int n = decltype(i)::value;
        ea[n] = a[n] + a[n + 4];
        eb[n] = a[n] - a[n + 4];
    });
    forwardFromHalves8(ea, eb, even);

    CComplex c0 = {b[0], negate(b[4])};
    CComplex c1 = rotateDown(b[1], b[5], zel::kFftCosPi8, zel::kFftSinPi8);
    CComplex c2 = rotateDownEighth(b[2], b[6]);
    CComplex c3 = rotateDown(b[3], b[7], zel::kFftSinPi8, zel::kFftCosPi8);
    dft4<EDir::Forward>(c0, c1, c2, c3);

    out[0] = even[0];
    out[1] = even[1];
    unroll<3>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int m = decltype(i)::value + 1;
        out[4 * m] = even[2 * m];
        out[4 * m + 1] = even[2 * m + 1];
    });
    storeBin(out, 1, c0);
    storeBin(out, 5, c1);
    storeConjugateBin(out, 7, c2);
    storeConjugateBin(out, 3, c3);
}

// 32 points: the odd part is the 8-point transform of c, radix 2 as the
// complex kernels.
ZEL_FFT_INLINE void forwardFromHalves32(const double* a, const double* b, double* out)
{
    double ea[8], eb[8], even[16];
    unroll<8>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int n = decltype(i)::value;
        ea[n] = a[n] + a[n + 8];
        eb[n] = a[n] - a[n + 8];
    });
    forwardFromHalves16(ea, eb, even);

    CComplex c[8];
    unroll<8>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int n = decltype(i)::value;
        if constexpr (n == 0)
            c[n] = {b[0], negate(b[8])};
        else if constexpr (n == 4)
            c[n] = rotateDownEighth(b[4], b[12]);
        else
            c[n] = rotateDown(b[n], b[n + 8], zel::fftCosPi32(2 * n), zel::fftSinPi32(2 * n));
    });
    dft8<EDir::Forward>(c);

    out[0] = even[0];
    out[1] = even[1];
    unroll<7>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int m = decltype(i)::value + 1;
        out[4 * m] = even[2 * m];
        out[4 * m + 1] = even[2 * m + 1];
    });
    unroll<4>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int m = decltype(i)::value;
        storeBin(out, 4 * m + 1, c[m]);
        storeConjugateBin(out, 31 - 4 * (m + 4), c[m + 4]);
    });
}

// The kernels of 4 to 32 points: the first stage, then the step.
template <bool Scaled>
ZEL_FFT_INLINE void realForward4(const double* src, double* dst, double factor)
{
    const CScale<Scaled> scale{factor};
    double x[4];
    loadReal<4>(src, x);
    forwardFromHalves4(scale(x[0] + x[2]), scale(x[1] + x[3]), scale(x[0] - x[2]), scale(x[3] - x[1]), dst);
}

template <int N, bool Scaled>
ZEL_FFT_INLINE void realForward(const double* src, double* dst, double factor)
{
    const CScale<Scaled> scale{factor};
    double x[N], a[N / 2], b[N / 2];
    loadReal<N>(src, x);
    unroll<N / 2>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int n = decltype(i)::value;
        a[n] = scale(x[n] + x[n + N / 2]);
        b[n] = scale(x[n] - x[n + N / 2]);
    });
    if constexpr (N == 8)
        forwardFromHalves8(a, b, dst);
    else if constexpr (N == 16)
        forwardFromHalves16(a, b, dst);
    else
        forwardFromHalves32(a, b, dst);
}

} // namespace

// ---- The kernels of both directions.

void fftSmallReal1(const double* src, double* dst)
{
    std::memmove(dst, src, sizeof(double)); // the 8-byte pattern, NaN and -0.0 too
}

void fftSmallReal1Scaled(const double* src, double* dst, double factor)
{
    dst[0] = src[0] * factor;
}

void fftSmallReal2(const double* src, double* dst)
{
    const double x1 = src[1], x0 = src[0];
    dst[1] = x0 - x1;
    dst[0] = x0 + x1;
}

void fftSmallReal2Scaled(const double* src, double* dst, double factor)
{
    const double x1 = src[1], x0 = src[0];
    dst[1] = (x0 - x1) * factor;
    dst[0] = (x0 + x1) * factor;
}

// ---- Forward.

void fftSmallRealForward4(const double* src, double* dst)
{
    realForward4<false>(src, dst, 1.0);
}

void fftSmallRealForward4Scaled(const double* src, double* dst, double factor)
{
    realForward4<true>(src, dst, factor);
}

void fftSmallRealForward8(const double* src, double* dst)
{
    realForward<8, false>(src, dst, 1.0);
}

void fftSmallRealForward8Scaled(const double* src, double* dst, double factor)
{
    realForward<8, true>(src, dst, factor);
}

void fftSmallRealForward16(const double* src, double* dst)
{
    realForward<16, false>(src, dst, 1.0);
}

void fftSmallRealForward16Scaled(const double* src, double* dst, double factor)
{
    realForward<16, true>(src, dst, factor);
}

void fftSmallRealForward32(const double* src, double* dst)
{
    realForward<32, false>(src, dst, 1.0);
}

void fftSmallRealForward32Scaled(const double* src, double* dst, double factor)
{
    realForward<32, true>(src, dst, factor);
}

} // namespace ZEL_FFT_NS
