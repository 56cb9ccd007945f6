// The complex kernels of 8, 16 and 32 points of levels 0 to 3, one complex
// value a 128-bit vector: one code for the four level groups, which gives
// them the same bits. Include after SmallComplexSse.inl; the including level
// group's source defines ZEL_FFT_NS.
//
//   8 points:  radix 2 (dft8 of SmallButterflies.h)
//  16 points:  split radix
//  32 points:  a radix-4 step, then four 8-point transforms
// The 32-point kernel's results are also those of the unscaled level-4
// kernel, which runs the same operations two values a vector.

namespace ZEL_FFT_NS {

namespace {

template <EDir D, bool Scaled>
ZEL_FFT_INLINE void complex8(const double* src, double* dst, double factor)
{
    byAlignment16(src, dst, [&](auto aligned) ZEL_FFT_LAMBDA {
        constexpr bool kAligned = decltype(aligned)::value;
        __m128d z[8];
        loadComplexes<8, kAligned>(src, z);
        dft8<D>(z);
        storeComplexes<8, Scaled, kAligned>(dst, z, factor);
    });
}

// Split radix: s[n] = z[n] + z[n+8] gives the even outputs by an 8-point
// transform; with d[n] = z[n] - z[n+8], u[n] = (d[n] -/+ i d[n+4]) W_16^n
// and v[n] = (d[n] +/- i d[n+4]) W_16^3n give the outputs 4m+1 and 4m+3 by
// 4-point transforms. For n = 1 and 3 the products are formed on d[n] and
// d[n+4] separately (times the cosine and the sine) and then added, so one
// set serves u[n] and v[n]; n = 2 is a sqrt(1/2) rotation.
template <EDir D>
ZEL_FFT_INLINE void dft16SplitRadix(__m128d* z)
{
    __m128d s[8], d[8];
    unroll<8>([&](auto i) ZEL_FFT_LAMBDA {
        constexpr int n = decltype(i)::value;
        s[n] = vAdd(z[n], z[n + 8]);
        d[n] = vSub(z[n], z[n + 8]);
    });
    dft8<D>(s);

    const __m128d cosine = _mm_set1_pd(zel::kFftCosPi8), sine = _mm_set1_pd(zel::kFftSinPi8);
    const __m128d negativeCosine = _mm_set1_pd(-zel::kFftCosPi8);
    const __m128d j4 = jRot<D>(d[4]), j6 = jRot<D>(d[6]);
    __m128d u0 = vAdd(d[0], j4), v0 = vSub(d[0], j4);
    __m128d u2 = rotEighth<D>(vAdd(d[2], j6)), v2 = rotThreeEighths<D>(vSub(d[2], j6));
    const __m128d a1 = vSub(vMul(d[1], cosine), vMul(d[5], sine));
    const __m128d b1 = vAdd(vMul(d[1], sine), vMul(d[5], cosine));
    __m128d u1 = vAdd(a1, jRot<D>(b1)), v1 = vAdd(b1, jRot<D>(a1));
    const __m128d a3 = vSub(vMul(d[3], sine), vMul(d[7], cosine));
    const __m128d b3 = vSub(vMul(d[3], negativeCosine), vMul(d[7], sine));
    __m128d u3 = vSub(a3, jRot<D>(b3)), v3 = vSub(b3, jRot<D>(a3));
    dft4<D>(u0, u1, u2, u3);
    dft4<D>(v0, v1, v2, v3);

    unroll<8>([&](auto i) ZEL_FFT_LAMBDA { z[2 * decltype(i)::value] = s[decltype(i)::value]; });
    z[1] = u0, z[5] = u1, z[9] = u2, z[13] = u3;
    z[3] = v0, z[7] = v1, z[11] = v2, z[15] = v3;
}

template <EDir D, bool Scaled>
ZEL_FFT_INLINE void complex16(const double* src, double* dst, double factor)
{
    byAlignment16(src, dst, [&](auto aligned) ZEL_FFT_LAMBDA {
        constexpr bool kAligned = decltype(aligned)::value;
        __m128d z[16];
        loadComplexes<16, kAligned>(src, z);
        dft16SplitRadix<D>(z);
        storeComplexes<16, Scaled, kAligned>(dst, z, factor);
    });
}

// Radix 4: for n = 0 ... 7 with p, q, r, t = z[n], z[n+8], z[n+16], z[n+24]:
// y0 = (p + r) + (q + t), y2 = ((p + r) - (q + t)) W^2n,
// y1 = ((p - r) -/+ i (q - t)) W^n, y3 = ((p - r) +/- i (q - t)) W^3n, the
// twiddles W_32 as general products (a quarter turn by the sign mask);
// then output 4m + j is output m of the 8-point transform of y_j.
template <EDir D, bool Scaled>
ZEL_FFT_INLINE void complex32(const double* src, double* dst, double factor)
{
    byAlignment16(src, dst, [&](auto aligned) ZEL_FFT_LAMBDA {
        constexpr bool kAligned = decltype(aligned)::value;
        __m128d y[4][8];
        unroll<8>([&](auto i) ZEL_FFT_LAMBDA {
            constexpr int n = decltype(i)::value;
            const __m128d p = loadComplex<kAligned>(src + 2 * n), q = loadComplex<kAligned>(src + 2 * (n + 8));
            const __m128d r = loadComplex<kAligned>(src + 2 * (n + 16));
            const __m128d t = loadComplex<kAligned>(src + 2 * (n + 24));
            const __m128d a = vAdd(p, r), b = vSub(p, r), c = vAdd(q, t), jd = jRot<D>(vSub(q, t));
            y[0][n] = vAdd(a, c);
            y[2][n] = twiddleBy<D, 2 * n, 32>(vSub(a, c));
            y[1][n] = twiddleBy<D, n, 32>(vAdd(b, jd));
            y[3][n] = twiddleBy<D, 3 * n, 32>(vSub(b, jd));
        });
        unroll<4>([&](auto j) ZEL_FFT_LAMBDA { dft8<D>(y[decltype(j)::value]); });
        const CResultScale<Scaled> scale(factor);
        unroll<8>([&](auto im) ZEL_FFT_LAMBDA {
            constexpr int m = decltype(im)::value;
            unroll<4>([&](auto ij) ZEL_FFT_LAMBDA {
                constexpr int j = decltype(ij)::value;
                storeComplex<kAligned>(dst + 2 * (4 * m + j), scale(y[j][m]));
            });
        });
    });
}

} // namespace

void fftSmallCplxForward8(const double* src, double* dst)
{
    complex8<EDir::Forward, false>(src, dst, 1.0);
}

void fftSmallCplxForward8Scaled(const double* src, double* dst, double factor)
{
    complex8<EDir::Forward, true>(src, dst, factor);
}

void fftSmallCplxInverse8(const double* src, double* dst)
{
    complex8<EDir::Inverse, false>(src, dst, 1.0);
}

void fftSmallCplxInverse8Scaled(const double* src, double* dst, double factor)
{
    complex8<EDir::Inverse, true>(src, dst, factor);
}

void fftSmallCplxForward16(const double* src, double* dst)
{
    complex16<EDir::Forward, false>(src, dst, 1.0);
}

void fftSmallCplxForward16Scaled(const double* src, double* dst, double factor)
{
    complex16<EDir::Forward, true>(src, dst, factor);
}

void fftSmallCplxInverse16(const double* src, double* dst)
{
    complex16<EDir::Inverse, false>(src, dst, 1.0);
}

void fftSmallCplxInverse16Scaled(const double* src, double* dst, double factor)
{
    complex16<EDir::Inverse, true>(src, dst, factor);
}

void fftSmallCplxForward32(const double* src, double* dst)
{
    complex32<EDir::Forward, false>(src, dst, 1.0);
}

void fftSmallCplxForward32Scaled(const double* src, double* dst, double factor)
{
    complex32<EDir::Forward, true>(src, dst, factor);
}

void fftSmallCplxInverse32(const double* src, double* dst)
{
    complex32<EDir::Inverse, false>(src, dst, 1.0);
}

void fftSmallCplxInverse32Scaled(const double* src, double* dst, double factor)
{
    complex32<EDir::Inverse, true>(src, dst, factor);
}

} // namespace ZEL_FFT_NS
