// The inverse real kernels of 4 to 32 points, on pairs of doubles as the
// forward ones: one and the same code at every level. Include after SmallRealForward.inl; the
// including level group's source defines ZEL_FFT_NS.
//
// The transpose of the forward step. The first stage (where a scaled kernel
// applies its factor) takes exactly N values: X[0] + X[N/2], X[0] - X[N/2],
// 2 Re X[N/4], 2 Im X[N/4], and for 0 < k < N/4 the sum and the difference
// of bin k with the conjugate of bin N/2 - k, P_k = X[k] + conj X[N/2-k] and
// Q_k = X[k] - conj X[N/2-k]. The even samples' half e is the inverse of
// the even bins, one size down; the odd bins give c[m] (X[4m+1], or
// conj X[N-4m-1] above N/2), whose complex inverse C over N/4 points makes
// w[n] = 2 C[n] V_N^n, t[n] = Re w[n], t[n+N/4] = -Im w[n], and
// x[n] = e[n] + t[n], x[n+N/2] = e[n] - t[n].

namespace ZEL_FFT_NS {

namespace {

// The first-stage values of an inverse real kernel of N points, as pairs.
template <int N>
struct CInverseStage {
    Pair sumDifference; // (X[0] + X[N/2], X[0] - X[N/2])
    Pair quarter;       // 2 X[N/4]: (2 Re, 2 Im)
    Pair p[N / 4], q[N / 4]; // P_k, Q_k for k = 1 ... N/4 - 1 (index 0 unused)
};

template <int N, bool Scaled>
ZEL_FFT_INLINE CInverseStage<N> inverseFirstStage(const double* src, double factor)
{
    const CScale<Scaled> scale(factor);
    Pair x[N / 2];
    loadPairs<N / 2>(src, x);
    CInverseStage<N> stage{};
    // (X0, X0) + (X[N/2], -X[N/2]).
    stage.sumDifference = scale(vAdd(lows(x[0], x[0]), conjugate(highs(x[0], x[0]))));
    stage.quarter = scale(vAdd(x[N / 4], x[N / 4]));
    unroll<N / 4 - 1>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int k = decltype(i)::value + 1;
        const Pair mirror = conjugate(x[N / 2 - k]);
        stage.p[k] = scale(vAdd(x[k], mirror));
        stage.q[k] = scale(vSub(x[k], mirror));
    });
    return stage;
}

// The first stage of the even bins' inverse, N/2 points: the same sums and
// quarter values, and P, Q of the even k.
template <int N>
ZEL_FFT_INLINE CInverseStage<N / 2> evenStage(const CInverseStage<N>& stage)
{
    CInverseStage<N / 2> even{};
    even.sumDifference = stage.sumDifference;
    even.quarter = stage.quarter;
    unroll<N / 8 - 1>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int k = decltype(i)::value + 1;
        even.p[k] = stage.p[2 * k];
        even.q[k] = stage.q[2 * k];
    });
    return even;
}

ZEL_FFT_INLINE Pair twice(Pair z)
{
    return vAdd(z, z);
}

// z V_N^k (cos + i sin of 2 pi k/N).
template <int K, int N>
ZEL_FFT_INLINE Pair rotateUp(Pair z)
{
    return twiddle(z, twiddleCosines<EDir::Inverse, K, N, Pair>(), twiddleSines<EDir::Inverse, K, N, Pair>());
}

// x[n] = e[n] + t[n], x[n+N/2] = e[n] - t[n] with t[n] = Re w[n] and
// t[n+N/4] = -Im w[n], n < N/4; two samples a pair.
template <int N>
ZEL_FFT_INLINE void combineHalves(const Pair* even, const Pair* w, Pair* out)
{
    unroll<N / 8>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int h = decltype(i)::value; // samples 2h, 2h + 1
        const Pair re = lows(w[2 * h], w[2 * h + 1]), im = highs(w[2 * h], w[2 * h + 1]);
        out[h] = vAdd(even[h], re);
        out[h + N / 4] = vSub(even[h], re);
        out[h + N / 8] = vSub(even[h + N / 8], im);
        out[h + 3 * N / 8] = vAdd(even[h + N / 8], im);
    });
}

// (x0, x1) = (a + r, b - s), (x2, x3) = (a - r, b + s).
ZEL_FFT_INLINE void inverseFromStage(const CInverseStage<4>& stage, Pair* out)
{
    const Pair rs = conjugate(stage.quarter);
    out[0] = vAdd(stage.sumDifference, rs);
    out[1] = vSub(stage.sumDifference, rs);
}

// C has 2 points, P_1 and Q_1: w[0] = 2 P_1, w[1] = 2 Q_1 V_8^1 with the 2
// folded into sqrt(2).
ZEL_FFT_INLINE void inverseFromStage(const CInverseStage<8>& stage, Pair* out)
{
    CInverseStage<4> half{};
    half.sumDifference = stage.sumDifference;
    half.quarter = stage.quarter;
    Pair even[2];
    inverseFromStage(half, even);
    const Pair q = stage.q[1];
    const Pair w[2] = {twice(stage.p[1]),
                       vMul(vAdd(q, jRot<EDir::Inverse>(q)), _mm_set1_pd(zel::kFftSqrtTwo))};
    combineHalves<8>(even, w, out);
}

// C is the 4-point inverse of c = (X1, X5, conj X7, conj X3), whose first
// stage is P_1, Q_1, conj P_3 and -conj Q_3.
ZEL_FFT_INLINE void inverseFromStage(const CInverseStage<16>& stage, Pair* out)
{
    Pair even[4];
    inverseFromStage(evenStage(stage), even);
    const Pair p3 = conjugate(stage.p[3]), q3 = vSwap(stage.q[3]);
    const Pair c0 = vAdd(stage.p[1], p3), c2 = vSub(stage.p[1], p3);
    const Pair c1 = vSub(stage.q[1], q3), c3 = vAdd(stage.q[1], q3);
    const Pair w[4] = {twice(c0), rotateUp<1, 16>(twice(c1)), rotEighth<EDir::Inverse>(twice(c2)),
                       rotateUp<3, 16>(twice(c3))};
    combineHalves<16>(even, w, out);
}

// C is the split-radix 8-point inverse of c, its first stage s[m], d[m]
// for the pairs of bins (1, 15), (5, 11), (9, 7), (13, 3). C[0] is doubled
// and C[4] rotated as finished values; every other rotation V_32^n is
// distributed over the two partial sums of the butterfly that forms C[n],
// each rotated by its combined angle:
//   C[1] = u0 + V_8 q,   C[5] = u0 - V_8 q,   u0 = d0 + i d2, q = d1 + i d3
//   C[3] = v0 + V_8^3 q', C[7] = v0 - V_8^3 q', v0 = d0 - i d2, q' = d1 - i d3
//   C[2] = D0 + i D1,   C[6] = D0 - i D1   (D0 = s0 - s2, D1 = s1 - s3)
ZEL_FFT_INLINE void inverseFromStage(const CInverseStage<32>& stage, Pair* out)
{
    Pair even[8];
    inverseFromStage(evenStage(stage), even);
    const Pair* p = stage.p;
    const Pair* q = stage.q;

    // s = (P1, P5, conj P7, conj P3), d = (Q1, Q5, -conj Q7, -conj Q3).
    const Pair p7 = conjugate(p[7]), p3 = conjugate(p[3]), q7 = vSwap(q[7]), q3 = vSwap(q[3]);
    const Pair s0PlusS2 = vAdd(p[1], p7), s0MinusS2 = vSub(p[1], p7);
    const Pair s1PlusS3 = vAdd(p[5], p3), s1MinusS3 = vSub(p[5], p3);
    const Pair c0 = vAdd(s0PlusS2, s1PlusS3), c4 = vSub(s0PlusS2, s1PlusS3);
    const Pair u0 = twice(vSub(q[1], q7)), v0 = twice(vAdd(q[1], q7));
    const Pair qUp = twice(vSub(q[5], q3)), qDown = twice(vAdd(q[5], q3));

    // One set of products of 2 D0 and 2 D1 with cos, sin (pi/8) serves
    // V_32^2 and its conjugate: w2 = V^2 2D0 + i V^2 2D1,
    // w6 = i conj(V^2) 2D0 + conj(V^2) 2D1.
    const Pair cosine = _mm_set1_pd(zel::kFftCosPi8), sine = _mm_set1_pd(zel::kFftSinPi8);
    const Pair d0 = twice(s0MinusS2), d1 = twice(s1MinusS3);
    const Pair d0Cos = vMul(d0, cosine), d0Sin = vMul(vSwap(d0), sine);
    const Pair d1Cos = vMul(d1, cosine), d1Sin = vMul(vSwap(d1), sine);
    const Pair d0Up = vAdd(d0Cos, _mm_xor_pd(d0Sin, _mm_setr_pd(-0.0, 0.0)));
    const Pair d0Down = vAdd(d0Cos, conjugate(d0Sin));
    const Pair d1Up = vAdd(d1Cos, _mm_xor_pd(d1Sin, _mm_setr_pd(-0.0, 0.0)));
    const Pair d1Down = vAdd(d1Cos, conjugate(d1Sin));

    const Pair w[8] = {
        twice(c0),
        vAdd(rotateUp<1, 32>(u0), rotateUp<5, 32>(qUp)),
        vAdd(d0Up, jRot<EDir::Inverse>(d1Up)),
        vAdd(rotateUp<3, 32>(v0), rotateUp<15, 32>(qDown)),
        vMul(vAdd(c4, jRot<EDir::Inverse>(c4)), _mm_set1_pd(zel::kFftSqrtTwo)),
        vAdd(rotateUp<5, 32>(u0), rotateUp<25, 32>(qUp)),
        vAdd(d1Down, jRot<EDir::Inverse>(d0Down)),
        vAdd(rotateUp<7, 32>(v0), rotateUp<3, 32>(qDown)),
    };
    combineHalves<32>(even, w, out);
}

// 4 points on single doubles, as the forward ones: a = X0 + X2,
// b = X0 - X2, r = 2 Re X1, s = 2 Im X1 (scaled); x0 = a + r, x2 = a - r,
// x1 = b - s, x3 = b + s.
template <bool Scaled>
ZEL_FFT_INLINE void realInverse4(const double* src, double* dst, double factor)
{
    const double dc = src[0], nyquist = src[1], re = src[2], im = src[3];
    const double a = scaleOne<Scaled>(dc + nyquist, factor), b = scaleOne<Scaled>(dc - nyquist, factor);
    const double r = scaleOne<Scaled>(re + re, factor), s = scaleOne<Scaled>(im + im, factor);
    dst[0] = a + r;
    dst[2] = a - r;
    dst[1] = b - s;
    dst[3] = b + s;
}

// 8 points on single doubles: e = the 4-point step on X0, X4, X2;
// p = X1 + conj X3, q = X1 - conj X3 (scaled); t0 = 2 Re p, t2 = -2 Im p,
// t1 = sqrt(2) (Re q - Im q), t3 = -sqrt(2) (Re q + Im q);
// x[n] = e[n] + t[n], x[n+4] = e[n] - t[n].
template <bool Scaled>
ZEL_FFT_INLINE void realInverse8(const double* src, double* dst, double factor)
{
    double x[8];
    unroll<8>([&](auto i) ZEL_FFT_LAMBDA { x[decltype(i)::value] = src[decltype(i)::value]; });
    const double a = scaleOne<Scaled>(x[0] + x[1], factor), b = scaleOne<Scaled>(x[0] - x[1], factor);
    const double r = scaleOne<Scaled>(x[4] + x[4], factor), s = scaleOne<Scaled>(x[5] + x[5], factor);
    const double pRe = scaleOne<Scaled>(x[2] + x[6], factor), pIm = scaleOne<Scaled>(x[3] - x[7], factor);
    const double qRe = scaleOne<Scaled>(x[2] - x[6], factor), qIm = scaleOne<Scaled>(x[3] + x[7], factor);
    const double e0 = a + r, e2 = a - r, e1 = b - s, e3 = b + s;
    const double t0 = pRe + pRe, twiceImP = pIm + pIm;
    const double t1 = (qRe - qIm) * zel::kFftSqrtTwo, t3 = (qRe + qIm) * -zel::kFftSqrtTwo;
    dst[0] = e0 + t0;
    dst[4] = e0 - t0;
    dst[1] = e1 + t1;
    dst[5] = e1 - t1;
    dst[2] = e2 - twiceImP;
    dst[6] = e2 + twiceImP;
    dst[3] = e3 + t3;
    dst[7] = e3 - t3;
}

template <int N, bool Scaled>
ZEL_FFT_INLINE void realInverse(const double* src, double* dst, double factor)
{
    Pair out[N / 2];
    inverseFromStage(inverseFirstStage<N, Scaled>(src, factor), out);
    storePairs<N / 2>(dst, out);
}

} // namespace

void fftSmallRealInverse4(const double* src, double* dst)
{
    realInverse4<false>(src, dst, 1.0);
}

void fftSmallRealInverse4Scaled(const double* src, double* dst, double factor)
{
    realInverse4<true>(src, dst, factor);
}

void fftSmallRealInverse8(const double* src, double* dst)
{
    realInverse8<false>(src, dst, 1.0);
}

void fftSmallRealInverse8Scaled(const double* src, double* dst, double factor)
{
    realInverse8<true>(src, dst, factor);
}

void fftSmallRealInverse16(const double* src, double* dst)
{
    realInverse<16, false>(src, dst, 1.0);
}

void fftSmallRealInverse16Scaled(const double* src, double* dst, double factor)
{
    realInverse<16, true>(src, dst, factor);
}

void fftSmallRealInverse32(const double* src, double* dst)
{
    realInverse<32, false>(src, dst, 1.0);
}

void fftSmallRealInverse32Scaled(const double* src, double* dst, double factor)
{
    realInverse<32, true>(src, dst, factor);
}

} // namespace ZEL_FFT_NS
