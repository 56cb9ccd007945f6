// The complex kernels of 8, 16, 32 and 64 points of level 4: two complex
// values a 256-bit vector. Include after SmallComplexSse.inl in the level-4
// source (ZEL_FFT_NS zel::fft_avx, built with -mavx).
//
//   8, 16 points: a radix-4 step, then 2- and 4-point transforms
//  32 points:     a radix-4 step, then four 8-point transforms (radix 2)
//  64 points:     a radix-8 step (8-point transforms, radix 2), then eight
//                 8-point transforms
// The first step runs on neighbouring values z[n], z[n+1]; its twiddles are
// constant vectors, the cosines (c0, c0, c1, c1) and the signed sines
// (s0, -s0, s1, -s1), 1.0 and 0.0 at index 0. Its results are then paired
// across transforms, (y_j[n], y_j+1[n]), so that the second step runs two
// transforms side by side and stores neighbouring outputs Z[Lm + j],
// Z[Lm + j + 1] together. The unscaled 32-point kernel gives the bits of
// levels 0 to 3.
//
// Whole 256-bit loads and stores when both arrays are 32-byte aligned, else
// 16-byte halves (same arithmetic). A scaled kernel multiplies each input by
// the factor as it is loaded. Every input is read before the first output
// is written, so the kernels run in place as well.

namespace ZEL_FFT_NS {

namespace {

template <bool Aligned>
ZEL_FFT_INLINE __m256d loadPair(const double* p)
{
    if constexpr (Aligned)
        return _mm256_load_pd(p);
    else
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(p)), _mm_loadu_pd(p + 2), 1);
}

template <bool Aligned>
ZEL_FFT_INLINE void storePair(double* p, __m256d v)
{
    if constexpr (Aligned) {
        _mm256_store_pd(p, v);
    } else {
        _mm_storeu_pd(p, _mm256_castpd256_pd128(v));
        _mm_storeu_pd(p + 2, _mm256_extractf128_pd(v, 1));
    }
}

// The factor of a scaled kernel on each loaded pair; nothing for an
// unscaled one.
template <bool Scaled>
struct CInputScale {
    __m256d factor;
    ZEL_FFT_INLINE explicit CInputScale(double f) : factor(_mm256_set1_pd(f)) {}
    ZEL_FFT_INLINE __m256d operator()(__m256d v) const { return _mm256_mul_pd(v, factor); }
};

template <>
struct CInputScale<false> {
    ZEL_FFT_INLINE explicit CInputScale(double) {}
    ZEL_FFT_INLINE __m256d operator()(__m256d v) const { return v; }
};

// The pair of complex values n, n + 1 from complex index n of src.
template <bool Scaled, bool Aligned>
struct CPairLoader {
    const double* src;
    CInputScale<Scaled> scale;
    ZEL_FFT_INLINE __m256d operator()(int n) const { return scale(loadPair<Aligned>(src + 2 * n)); }
};

// (a low, b low) and (a high, b high): two values of one transform become
// one value of each of two transforms.
ZEL_FFT_INLINE __m256d lowHalves(__m256d a, __m256d b)
{
    return _mm256_permute2f128_pd(a, b, 0x20);
}

ZEL_FFT_INLINE __m256d highHalves(__m256d a, __m256d b)
{
    return _mm256_permute2f128_pd(a, b, 0x31);
}

// The pair (z[n], z[n+1]) times (W_M^K0, W_M^K1), forward, or the V_M, inverse.
template <EDir D, int K0, int K1, int M>
ZEL_FFT_INLINE __m256d twiddlePair(__m256d v)
{
    if constexpr (K0 % M == 0 && K1 % M == 0) {
        return v;
    } else {
        constexpr double c0 = zel::fftCosPi32(K0 * (64 / M)), s0 = zel::fftSinPi32(K0 * (64 / M));
        constexpr double c1 = zel::fftCosPi32(K1 * (64 / M)), s1 = zel::fftSinPi32(K1 * (64 / M));
        const __m256d cosines = _mm256_setr_pd(c0, c0, c1, c1);
        const __m256d sines = D == EDir::Forward ? _mm256_setr_pd(s0, -s0, s1, -s1) : _mm256_setr_pd(-s0, s0, -s1, s1);
        return twiddle(v, cosines, sines);
    }
}

// The radix-4 step of an M-point kernel on the pair n, n + 1 (n even):
// y[j] = (y_j[n], y_j[n+1]) for j = 0 ... 3.
template <EDir D, int M, int N, typename Loader>
ZEL_FFT_INLINE void radix4Pair(const Loader& load, __m256d* y)
{
    const __m256d p = load(N), q = load(N + M / 4), r = load(N + M / 2), t = load(N + 3 * M / 4);
    const __m256d a = vAdd(p, r), b = vSub(p, r), c = vAdd(q, t), jd = jRot<D>(vSub(q, t));
    y[0] = vAdd(a, c);
    y[2] = twiddlePair<D, 2 * N, 2 * (N + 1), M>(vSub(a, c));
    y[1] = twiddlePair<D, N, N + 1, M>(vAdd(b, jd));
    y[3] = twiddlePair<D, 3 * N, 3 * (N + 1), M>(vSub(b, jd));
}

// Pairs the results of transforms j and j + 1 at the positions n, n + 1.
ZEL_FFT_INLINE void pairAcross(__m256d yj, __m256d yNext, __m256d& atN, __m256d& atNextN)
{
    atN = lowHalves(yj, yNext);
    atNextN = highHalves(yj, yNext);
}

// Runs the aligned body when both arrays are 32-byte aligned.
template <typename Body>
ZEL_FFT_INLINE void byAlignment32(const double* src, double* dst, Body body)
{
    if (bothAligned(src, dst, 32))
        body(std::true_type{});
    else
        body(std::false_type{});
}

template <EDir D, bool Scaled>
ZEL_FFT_INLINE void complex8Avx(const double* src, double* dst, double factor)
{
    byAlignment32(src, dst, [&](auto aligned) ZEL_FFT_LAMBDA {
        constexpr bool kAligned = decltype(aligned)::value;
        const CPairLoader<Scaled, kAligned> load{src, CInputScale<Scaled>(factor)};
        __m256d y[4];
        radix4Pair<D, 8, 0>(load, y);
        // Outputs j and 4 + j: the 2-point transforms of y_j.
        __m256d at0, at1, at0Next, at1Next;
        pairAcross(y[0], y[1], at0, at1);
        pairAcross(y[2], y[3], at0Next, at1Next);
        storePair<kAligned>(dst, vAdd(at0, at1));
        storePair<kAligned>(dst + 4, vAdd(at0Next, at1Next));
        storePair<kAligned>(dst + 8, vSub(at0, at1));
        storePair<kAligned>(dst + 12, vSub(at0Next, at1Next));
    });
}

template <EDir D, bool Scaled>
ZEL_FFT_INLINE void complex16Avx(const double* src, double* dst, double factor)
{
    byAlignment32(src, dst, [&](auto aligned) ZEL_FFT_LAMBDA {
        constexpr bool kAligned = decltype(aligned)::value;
        const CPairLoader<Scaled, kAligned> load{src, CInputScale<Scaled>(factor)};
        __m256d y[2][4], t[2][4]; // t[j/2][n] = (y_j[n], y_j+1[n])
        radix4Pair<D, 16, 0>(load, y[0]);
        radix4Pair<D, 16, 2>(load, y[1]);
        unroll<2>([&](auto ih) ZEL_FFT_LAMBDA {
            constexpr int h = decltype(ih)::value;
            pairAcross(y[h][0], y[h][1], t[0][2 * h], t[0][2 * h + 1]);
            pairAcross(y[h][2], y[h][3], t[1][2 * h], t[1][2 * h + 1]);
        });
        unroll<2>([&](auto ij) ZEL_FFT_LAMBDA {
            constexpr int jp = decltype(ij)::value;
            __m256d* z = t[jp];
            dft4<D>(z[0], z[1], z[2], z[3]);
            unroll<4>([&](auto im) ZEL_FFT_LAMBDA {
                constexpr int m = decltype(im)::value;
                storePair<kAligned>(dst + 2 * (4 * m + 2 * jp), z[m]);
            });
        });
    });
}

template <EDir D, bool Scaled>
ZEL_FFT_INLINE void complex32Avx(const double* src, double* dst, double factor)
{
    byAlignment32(src, dst, [&](auto aligned) ZEL_FFT_LAMBDA {
        constexpr bool kAligned = decltype(aligned)::value;
        const CPairLoader<Scaled, kAligned> load{src, CInputScale<Scaled>(factor)};
        alignas(32) __m256d scratch[2][8]; // [j/2][n] = (y_j[n], y_j+1[n])
        unroll<4>([&](auto ih) ZEL_FFT_LAMBDA {
            constexpr int n = 2 * decltype(ih)::value;
            __m256d y[4];
            radix4Pair<D, 32, n>(load, y);
            pairAcross(y[0], y[1], scratch[0][n], scratch[0][n + 1]);
            pairAcross(y[2], y[3], scratch[1][n], scratch[1][n + 1]);
        });
        unroll<2>([&](auto ij) ZEL_FFT_LAMBDA {
            constexpr int jp = decltype(ij)::value;
            dft8<D>(scratch[jp]);
            unroll<8>([&](auto im) ZEL_FFT_LAMBDA {
                constexpr int m = decltype(im)::value;
                storePair<kAligned>(dst + 2 * (4 * m + 2 * jp), scratch[jp][m]);
            });
        });
    });
}

// Radix 8: for n = 0 ... 7, y_j[n] = W_64^jn times output j of the 8-point
// transform of z[n + 8l] over l; output 8m + j is output m of the 8-point
// transform of y_j.
template <EDir D, bool Scaled>
ZEL_FFT_INLINE void complex64Avx(const double* src, double* dst, double factor)
{
    byAlignment32(src, dst, [&](auto aligned) ZEL_FFT_LAMBDA {
        constexpr bool kAligned = decltype(aligned)::value;
        const CPairLoader<Scaled, kAligned> load{src, CInputScale<Scaled>(factor)};
        alignas(32) __m256d scratch[4][8]; // [j/2][n] = (y_j[n], y_j+1[n])
        unroll<4>([&](auto ih) ZEL_FFT_LAMBDA {
            constexpr int n = 2 * decltype(ih)::value;
            __m256d y[8];
            unroll<8>([&](auto il) ZEL_FFT_LAMBDA { y[decltype(il)::value] = load(n + 8 * decltype(il)::value); });
            dft8<D>(y);
            unroll<8>([&](auto ij) ZEL_FFT_LAMBDA {
                constexpr int j = decltype(ij)::value;
                y[j] = twiddlePair<D, j * n, j * (n + 1), 64>(y[j]);
            });
            unroll<4>([&](auto ij) ZEL_FFT_LAMBDA {
                constexpr int jp = decltype(ij)::value;
                pairAcross(y[2 * jp], y[2 * jp + 1], scratch[jp][n], scratch[jp][n + 1]);
            });
        });
        unroll<4>([&](auto ij) ZEL_FFT_LAMBDA {
            constexpr int jp = decltype(ij)::value;
            dft8<D>(scratch[jp]);
            unroll<8>([&](auto im) ZEL_FFT_LAMBDA {
                constexpr int m = decltype(im)::value;
                storePair<kAligned>(dst + 2 * (8 * m + 2 * jp), scratch[jp][m]);
            });
        });
    });
}

} // namespace

#define ZEL_FFT_AVX_KERNELS(points, body)                                             \
    void fftSmallCplxForward##points(const double* src, double* dst)                  \
    {                                                                                 \
        body<EDir::Forward, false>(src, dst, 1.0);                                    \
    }                                                                                 \
    void fftSmallCplxForward##points##Scaled(const double* src, double* dst, double factor) \
    {                                                                                 \
        body<EDir::Forward, true>(src, dst, factor);                                  \
    }                                                                                 \
    void fftSmallCplxInverse##points(const double* src, double* dst)                  \
    {                                                                                 \
        body<EDir::Inverse, false>(src, dst, 1.0);                                    \
    }                                                                                 \
    void fftSmallCplxInverse##points##Scaled(const double* src, double* dst, double factor) \
    {                                                                                 \
        body<EDir::Inverse, true>(src, dst, factor);                                  \
    }

ZEL_FFT_AVX_KERNELS(8, complex8Avx)
ZEL_FFT_AVX_KERNELS(16, complex16Avx)
ZEL_FFT_AVX_KERNELS(32, complex32Avx)
ZEL_FFT_AVX_KERNELS(64, complex64Avx)

#undef ZEL_FFT_AVX_KERNELS

} // namespace ZEL_FFT_NS
