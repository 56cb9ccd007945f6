// The inverse real kernels of 4 to 32 points, on single doubles: one and the
// same code at every level. Include after SmallRealForward.inl; the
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

// The first-stage values of an inverse real kernel of N points.
template <int N>
struct CInverseStage {
    double sum, difference;    // X[0] + X[N/2], X[0] - X[N/2]
    double quarterRe, quarterIm; // 2 Re X[N/4], 2 Im X[N/4]
    CComplex p[N / 4], q[N / 4]; // P_k, Q_k for k = 1 ... N/4 - 1 (index 0 unused)
};

template <int N, bool Scaled>
ZEL_FFT_INLINE CInverseStage<N> inverseFirstStage(const double* src, double factor)
{
    const CScale<Scaled> scale{factor};
    double x[N];
    loadReal<N>(src, x);
    CInverseStage<N> stage{};
    stage.sum = scale(x[0] + x[1]);
    stage.difference = scale(x[0] - x[1]);
    stage.quarterRe = scale(x[N / 2] + x[N / 2]);
    stage.quarterIm = scale(x[N / 2 + 1] + x[N / 2 + 1]);
    unroll<N / 4 - 1>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int k = decltype(i)::value + 1, mirror = N / 2 - k;
        const double re = x[2 * k], im = x[2 * k + 1], mirrorRe = x[2 * mirror], mirrorIm = x[2 * mirror + 1];
        stage.p[k] = {scale(re + mirrorRe), scale(im - mirrorIm)};
        stage.q[k] = {scale(re - mirrorRe), scale(im + mirrorIm)};
    });
    return stage;
}

// The first stage of the even bins' inverse, N/2 points: the same sums and
// quarter values, and P, Q of the even k.
template <int N>
ZEL_FFT_INLINE CInverseStage<N / 2> evenStage(const CInverseStage<N>& stage)
{
    CInverseStage<N / 2> even{};
    even.sum = stage.sum;
    even.difference = stage.difference;
    even.quarterRe = stage.quarterRe;
    even.quarterIm = stage.quarterIm;
    unroll<N / 8 - 1>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int k = decltype(i)::value + 1;
        even.p[k] = stage.p[2 * k];
        even.q[k] = stage.q[2 * k];
    });
    return even;
}

// z (cos + i sin).
ZEL_FFT_INLINE CComplex rotateUp(CComplex z, double cosine, double sine)
{
    return {z.re * cosine - z.im * sine, z.re * sine + z.im * cosine};
}

// z V_32^k, the angle k pi/16.
template <int K>
ZEL_FFT_INLINE CComplex rotateUp32(CComplex z)
{
    return rotateUp(z, zel::fftCosPi32(2 * K), zel::fftSinPi32(2 * K));
}

ZEL_FFT_INLINE CComplex twice(CComplex z)
{
    return {z.re + z.re, z.im + z.im};
}

// x[n] = e[n] + t[n], x[n+N/2] = e[n] - t[n] with t[n] = Re w[n] and
// t[n+N/4] = -Im w[n], n < N/4.
template <int N>
ZEL_FFT_INLINE void combineHalves(const double* even, const CComplex* w, double* out)
{
    unroll<N / 4>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int n = decltype(i)::value;
        out[n] = even[n] + w[n].re;
        out[n + N / 2] = even[n] - w[n].re;
        out[n + N / 4] = even[n + N / 4] - w[n].im;
        out[n + 3 * N / 4] = even[n + N / 4] + w[n].im;
    });
}

// x0 = a + r, x2 = a - r, x1 = b - s, x3 = b + s.
ZEL_FFT_INLINE void inverseFromStage(const CInverseStage<4>& stage, double* out)
{
    out[0] = stage.sum + stage.quarterRe;
    out[2] = stage.sum - stage.quarterRe;
    out[1] = stage.difference - stage.quarterIm;
    out[3] = stage.difference + stage.quarterIm;
}

// C has 2 points, P_1 and Q_1: w[0] = 2 P_1, w[1] = 2 Q_1 V_8^1 with the 2
// folded into sqrt(2).
ZEL_FFT_INLINE void inverseFromStage(const CInverseStage<8>& stage, double* out)
{
    CInverseStage<4> half{};
    half.sum = stage.sum;
    half.difference = stage.difference;
    half.quarterRe = stage.quarterRe;
    half.quarterIm = stage.quarterIm;
    double even[4];
    inverseFromStage(half, even);
    const CComplex p = stage.p[1], q = stage.q[1];
    const CComplex w[2] = {twice(p),
                           {(q.re - q.im) * zel::kFftSqrtTwo, (q.re + q.im) * zel::kFftSqrtTwo}};
    combineHalves<8>(even, w, out);
}

// C is the 4-point inverse of c = (X1, X5, conj X7, conj X3), whose first
// stage is P_1, Q_1, conj P_3 and -conj Q_3.
ZEL_FFT_INLINE void inverseFromStage(const CInverseStage<16>& stage, double* out)
{
    double even[8];
    inverseFromStage(evenStage(stage), even);
    const CComplex p1 = stage.p[1], q1 = stage.q[1], p3 = stage.p[3], q3 = stage.q[3];
    const CComplex c0 = {p1.re + p3.re, p1.im - p3.im};
    const CComplex c2 = {p1.re - p3.re, p1.im + p3.im};
    const CComplex c1 = {q1.re - q3.im, q1.im - q3.re};
    const CComplex c3 = {q1.re + q3.im, q1.im + q3.re};
    const CComplex d2 = twice(c2);
    const CComplex w[4] = {
        twice(c0),
        rotateUp(twice(c1), zel::kFftCosPi8, zel::kFftSinPi8),
        {(d2.re - d2.im) * zel::kFftSqrtHalf, (d2.re + d2.im) * zel::kFftSqrtHalf},
        rotateUp(twice(c3), zel::kFftSinPi8, zel::kFftCosPi8),
    };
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
ZEL_FFT_INLINE void inverseFromStage(const CInverseStage<32>& stage, double* out)
{
    double even[16];
    inverseFromStage(evenStage(stage), even);
    const CComplex* p = stage.p;
    const CComplex* q = stage.q;

    // s = (P1, P5, conj P7, conj P3), d = (Q1, Q5, -conj Q7, -conj Q3).
    const CComplex s0PlusS2 = {p[1].re + p[7].re, p[1].im - p[7].im};
    const CComplex s0MinusS2 = {p[1].re - p[7].re, p[1].im + p[7].im};
    const CComplex s1PlusS3 = {p[5].re + p[3].re, p[5].im - p[3].im};
    const CComplex s1MinusS3 = {p[5].re - p[3].re, p[5].im + p[3].im};
    const CComplex c0 = vAdd(s0PlusS2, s1PlusS3), c4 = vSub(s0PlusS2, s1PlusS3);
    const CComplex u0 = twice({q[1].re - q[7].im, q[1].im - q[7].re});
    const CComplex v0 = twice({q[1].re + q[7].im, q[1].im + q[7].re});
    const CComplex qUp = twice({q[5].re - q[3].im, q[5].im - q[3].re});
    const CComplex qDown = twice({q[5].re + q[3].im, q[5].im + q[3].re});

    // With D0 = s0 - s2 and D1 = s1 - s3, one set of products of 2 D0 and
    // 2 D1 with cos, sin (pi/8) serves V_32^2 and its conjugate:
    // w2 = V^2 2D0 + i V^2 2D1, w6 = i conj(V^2) 2D0 + conj(V^2) 2D1.
    const CComplex d0Twice = twice(s0MinusS2), d1Twice = twice(s1MinusS3);
    const double a0 = d0Twice.re * zel::kFftCosPi8, a1 = d0Twice.re * zel::kFftSinPi8;
    const double a2 = d0Twice.im * zel::kFftCosPi8, a3 = d0Twice.im * zel::kFftSinPi8;
    const double b0 = d1Twice.re * zel::kFftCosPi8, b1 = d1Twice.re * zel::kFftSinPi8;
    const double b2 = d1Twice.im * zel::kFftCosPi8, b3 = d1Twice.im * zel::kFftSinPi8;
    const CComplex d0Up = {a0 - a3, a1 + a2}, d0Down = {a0 + a3, a2 - a1};
    const CComplex d1Up = {b0 - b3, b1 + b2}, d1Down = {b0 + b3, b2 - b1};

    const CComplex w[8] = {
        twice(c0),
        vAdd(rotateUp32<1>(u0), rotateUp32<5>(qUp)),
        {d0Up.re - d1Up.im, d0Up.im + d1Up.re},
        vAdd(rotateUp32<3>(v0), rotateUp32<15>(qDown)),
        {(c4.re - c4.im) * zel::kFftSqrtTwo, (c4.re + c4.im) * zel::kFftSqrtTwo},
        vAdd(rotateUp32<5>(u0), rotateUp32<25>(qUp)),
        {d1Down.re - d0Down.im, d1Down.im + d0Down.re},
        vAdd(rotateUp32<7>(v0), rotateUp32<3>(qDown)),
    };
    combineHalves<32>(even, w, out);
}

template <int N, bool Scaled>
ZEL_FFT_INLINE void realInverse(const double* src, double* dst, double factor)
{
    inverseFromStage(inverseFirstStage<N, Scaled>(src, factor), dst);
}

} // namespace

void fftSmallRealInverse4(const double* src, double* dst)
{
    realInverse<4, false>(src, dst, 1.0);
}

void fftSmallRealInverse4Scaled(const double* src, double* dst, double factor)
{
    realInverse<4, true>(src, dst, factor);
}

void fftSmallRealInverse8(const double* src, double* dst)
{
    realInverse<8, false>(src, dst, 1.0);
}

void fftSmallRealInverse8Scaled(const double* src, double* dst, double factor)
{
    realInverse<8, true>(src, dst, factor);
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
