// The forward real kernels of 1 to 32 points: one and the same code at every
// level (level 4 builds it with VEX encoding, the same operations in the
// same order). The 1- and 2-point kernels serve both directions. The
// including level group's source defines ZEL_FFT_NS.
//
// 4 to 32 points: one decimation-in-frequency step. a[n] = x[n] + x[n+N/2]
// and b[n] = x[n] - x[n+N/2] (the first stage, where a scaled kernel applies
// its factor); the even bins are the real transform of a (the same step one
// size down), and with c[n] = (b[n] - i b[n+N/4]) W_N^n the odd bins are the
// complex transform C of c: X[4m+1] = C[m] below N/2, X[N-4m-1] = conj C[m]
// above. The kernels of 16 and 32 points work on pairs of doubles in
// 128-bit vectors: two neighbouring samples, or the two parts of a complex
// value (a bin of the packed spectrum, DC and Nyquist in the first), each
// part computed as it would be on its own; those of 4 and 8 points on
// single doubles. The kernels make no alignment test. Every input is read
// before the first output is written, so the kernels run in place as well.

#include "fft/kernels/SmallButterflies.h"

#include <cstring>

namespace ZEL_FFT_NS {

namespace {

using Pair = __m128d;

// The factor of a scaled kernel on its first-stage values.
template <bool Scaled>
struct CScale {
    Pair factor;
    ZEL_FFT_INLINE explicit CScale(double f) : factor(_mm_set1_pd(f)) {}
    ZEL_FFT_INLINE Pair operator()(Pair v) const
    {
        if constexpr (Scaled)
            return _mm_mul_pd(v, factor);
        else
            return v;
    }
};

ZEL_FFT_INLINE Pair lows(Pair a, Pair b)
{
    return _mm_unpacklo_pd(a, b);
}

ZEL_FFT_INLINE Pair highs(Pair a, Pair b)
{
    return _mm_unpackhi_pd(a, b);
}

ZEL_FFT_INLINE Pair conjugate(Pair v)
{
    return _mm_xor_pd(v, _mm_setr_pd(0.0, -0.0));
}

template <int Pairs>
ZEL_FFT_INLINE void loadPairs(const double* src, Pair* v)
{
    unroll<Pairs>([&](auto i) ZEL_FFT_LAMBDA { v[decltype(i)::value] = _mm_loadu_pd(src + 2 * decltype(i)::value); });
}

template <int Pairs>
ZEL_FFT_INLINE void storePairs(double* dst, const Pair* v)
{
    unroll<Pairs>([&](auto i) ZEL_FFT_LAMBDA { _mm_storeu_pd(dst + 2 * decltype(i)::value, v[decltype(i)::value]); });
}

// The first stage of 4 points from (y0, y1) and (y2, y3):
// a = (y0 + y2, y1 + y3) and b = (y0 - y2, y3 - y1), the second difference
// reversed so that Im X[1] needs no negation.
ZEL_FFT_INLINE void halvesOf4(Pair low, Pair high, Pair& a, Pair& b)
{
    a = vAdd(low, high);
    b = vSub(_mm_shuffle_pd(low, high, 2), _mm_shuffle_pd(high, low, 2));
}

// 4 points from a = (a0, a1), b: (a0 + a1, a0 - a1) and X[1] = b.
ZEL_FFT_INLINE void forwardFromHalves4(Pair a, Pair b, Pair* out)
{
    out[0] = vAdd(lows(a, a), conjugate(highs(a, a)));
    out[1] = b;
}

// (u - i v) W_N^n for the complex value (u, v): the twiddle c - i s as the
// pairs (c, -c) and (-s, -s), so that no negation is needed.
template <int K, int N>
ZEL_FFT_INLINE Pair rotateConjugate(Pair uv)
{
    constexpr double c = zel::fftCosPi32(K * (64 / N)), s = zel::fftSinPi32(K * (64 / N));
    if constexpr (K == 0) {
        return conjugate(uv);
    } else if constexpr (8 * K == N) {
        // W_8^1: ((u - v) sqrt(1/2), (u + v) (-sqrt(1/2))).
        const Pair t = vAdd(uv, _mm_xor_pd(vSwap(uv), _mm_setr_pd(-0.0, 0.0)));
        return vMul(t, _mm_setr_pd(zel::kFftSqrtHalf, -zel::kFftSqrtHalf));
    } else {
        return vAdd(vMul(uv, _mm_setr_pd(c, -c)), vMul(vSwap(uv), _mm_set1_pd(-s)));
    }
}

// The packed spectrum of N points as N/2 pairs ((DC, Nyquist), then the
// bins) from the first-stage halves a and b, N/4 pairs each.
template <int N>
ZEL_FFT_INLINE void forwardFromHalves(const Pair* a, const Pair* b, Pair* out)
{
    // The even bins: the real transform of a.
    Pair even[N / 4];
    if constexpr (N == 8) {
        Pair a4, b4;
        halvesOf4(a[0], a[1], a4, b4);
        forwardFromHalves4(a4, b4, even);
    } else {
        Pair ea[N / 8], eb[N / 8];
        unroll<N / 8>([&](auto i) ZEL_FFT_LAMBDA {
            constexpr int j = decltype(i)::value;
            ea[j] = vAdd(a[j], a[j + N / 8]);
            eb[j] = vSub(a[j], a[j + N / 8]);
        });
        forwardFromHalves<N / 2>(ea, eb, even);
    }
    unroll<N / 4>([&](auto i) ZEL_FFT_LAMBDA { out[2 * decltype(i)::value] = even[decltype(i)::value]; });

    // The odd bins: c[n] = (b[n] - i b[n+N/4]) W_N^n and its transform.
    Pair c[N / 4];
    unroll<N / 4>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int n = decltype(i)::value;
        const Pair uv = n % 2 == 0 ? lows(b[n / 2], b[n / 2 + N / 8]) : highs(b[n / 2], b[n / 2 + N / 8]);
        c[n] = rotateConjugate<n, N>(uv);
    });
    if constexpr (N == 8) {
        const Pair c0 = c[0];
        c[0] = vAdd(c0, c[1]);
        c[1] = vSub(c0, c[1]);
    } else if constexpr (N == 16) {
        dft4<EDir::Forward>(c[0], c[1], c[2], c[3]);
    } else {
        dft8<EDir::Forward>(c);
    }
    unroll<N / 4>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int m = decltype(i)::value;
        if constexpr (4 * m + 1 < N / 2)
            out[4 * m + 1] = c[m];
        else
            out[N - 4 * m - 1] = conjugate(c[m]);
    });
}

// The kernels of 16 and 32 points: the first stage, then the step.
template <int N, bool Scaled>
ZEL_FFT_INLINE void realForward(const double* src, double* dst, double factor)
{
    const CScale<Scaled> scale(factor);
    Pair x[N / 2], out[N / 2], a[N / 4], b[N / 4];
    loadPairs<N / 2>(src, x);
    unroll<N / 4>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int j = decltype(i)::value;
        a[j] = scale(vAdd(x[j], x[j + N / 4]));
        b[j] = scale(vSub(x[j], x[j + N / 4]));
    });
    forwardFromHalves<N>(a, b, out);
    storePairs<N / 2>(dst, out);
}

// The kernels of 4 and 8 points work on single doubles: their outputs are
// a few operations from their inputs, and pairing values would add steps to
// that path. The factor of a scaled one.
template <bool Scaled>
ZEL_FFT_INLINE double scaleOne(double v, double factor)
{
    if constexpr (Scaled)
        return v * factor;
    else
        return v;
}

// [(x0 + x2) + (x1 + x3), (x0 + x2) - (x1 + x3), x0 - x2, x3 - x1].
template <bool Scaled>
ZEL_FFT_INLINE void realForward4(const double* src, double* dst, double factor)
{
    const double x0 = src[0], x1 = src[1], x2 = src[2], x3 = src[3];
    const double a0 = scaleOne<Scaled>(x0 + x2, factor), a1 = scaleOne<Scaled>(x1 + x3, factor);
    const double b0 = scaleOne<Scaled>(x0 - x2, factor), b1 = scaleOne<Scaled>(x3 - x1, factor);
    dst[0] = a0 + a1;
    dst[1] = a0 - a1;
    dst[2] = b0;
    dst[3] = b1;
}

// With a, b, c, d = x0 + x4, x2 + x6, x1 + x5, x3 + x7, e, f, g, h =
// x1 - x5, x3 - x7, x0 - x4, x2 - x6 (scaled), r = sqrt(1/2),
// p = -r (e + f) and q = r (e - f): DC (a + b) + (c + d), Nyquist
// (a + b) - (c + d), X[1] = (g + q, p - h), X[2] = (a - b, 0 - (c - d)),
// X[3] = (g - q, h + p).
template <bool Scaled>
ZEL_FFT_INLINE void realForward8(const double* src, double* dst, double factor)
{
    double x[8];
    unroll<8>([&](auto i) ZEL_FFT_LAMBDA { x[decltype(i)::value] = src[decltype(i)::value]; });
    const double a = scaleOne<Scaled>(x[0] + x[4], factor), b = scaleOne<Scaled>(x[2] + x[6], factor);
    const double c = scaleOne<Scaled>(x[1] + x[5], factor), d = scaleOne<Scaled>(x[3] + x[7], factor);
    const double e = scaleOne<Scaled>(x[1] - x[5], factor), f = scaleOne<Scaled>(x[3] - x[7], factor);
    const double g = scaleOne<Scaled>(x[0] - x[4], factor), h = scaleOne<Scaled>(x[2] - x[6], factor);
    const double p = (e + f) * -zel::kFftSqrtHalf, q = (e - f) * zel::kFftSqrtHalf;
    dst[0] = (a + b) + (c + d);
    dst[1] = (a + b) - (c + d);
    dst[2] = g + q;
    dst[3] = p - h;
    dst[4] = a - b;
    dst[5] = 0.0 - (c - d);
    dst[6] = g - q;
    dst[7] = h + p;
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
    realForward8<false>(src, dst, 1.0);
}

void fftSmallRealForward8Scaled(const double* src, double* dst, double factor)
{
    realForward8<true>(src, dst, factor);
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
