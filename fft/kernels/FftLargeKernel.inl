// The row kernels of the large path: the unscaled complex transform of n =
// 2^11 to 2^14 (levels 0-1) or 2^16 (levels 2-3) values in place, input in
// bit-reversed order and interleaved, output in natural order and split-pair
// layout. A radix-8 first pass without twiddles, then the radix-8 and
// radix-4 twiddle passes of the level's plan, reading the kernel twiddle
// table of the same plan (FftTwiddles.h).
//
// Data off a 16-byte boundary (8-byte aligned) is read by the first pass
// into work, transformed there and written back by the last pass; aligned
// data never touches work. Both give the same bits.
//
// The including source defines ZEL_FFT_NS, ZEL_FFT_LARGE_PLAN (the level's
// EFftPlan) and ZEL_FFT_LARGE_PREFETCH (1: the first pass prefetches its
// input 512 and 576 bytes ahead), and includes SimdSse.h and
// FftLargeButterflies.inl first.

#include "fft/FftTwiddles.h"

#include <bit>

namespace ZEL_FFT_NS {
namespace {

// √½ one unit below the correctly rounded value, as the medium kernels use.
constexpr double kKernelSqrtHalf = std::bit_cast<double>(uint64_t(0x3FE6A09E667F3BCCull));

// The first pass: each group of 8 interleaved values, an 8-point sequence
// in bit-reversed order, becomes its transform in natural order, stored in
// split-pair layout over the same bytes (of `out`).
template <bool Inverse, bool LoadAligned, bool StoreAligned, bool Prefetch>
void firstPass(const double* in, double* out, size_t count)
{
    const __m128d sqrtHalf = _mm_set1_pd(kKernelSqrtHalf), minusSqrtHalf = _mm_set1_pd(-kKernelSqrtHalf);
    const __m128d upperSign = _mm_set_pd(-0.0, 0.0);
    // (re, im) -> (im, -re): multiplication by -i.
    const auto minusI = [upperSign](__m128d v) { return _mm_xor_pd(swapHalves(v), upperSign); };
    for (size_t g = 0; g < count; g += 8) {
        const double* src = in + 2 * g;
        if constexpr (Prefetch) {
            _mm_prefetch(reinterpret_cast<const char*>(src) + 512, _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(src) + 576, _MM_HINT_T0);
        }
        __m128d x[8];
        for (int h = 0; h < 8; h += 4) {
            const __m128d u0 = loadPd<LoadAligned>(src + 2 * h), u1 = loadPd<LoadAligned>(src + 2 * h + 2);
            const __m128d u2 = loadPd<LoadAligned>(src + 2 * h + 4), u3 = loadPd<LoadAligned>(src + 2 * h + 6);
            const __m128d a = _mm_add_pd(u0, u1), b = _mm_sub_pd(u0, u1), c = _mm_add_pd(u2, u3);
            const __m128d d = minusI(_mm_sub_pd(u2, u3));
            x[h] = _mm_add_pd(a, c);
            x[h + 2] = _mm_sub_pd(a, c);
            x[h + 1] = Inverse ? _mm_sub_pd(b, d) : _mm_add_pd(b, d);
            x[h + 3] = Inverse ? _mm_add_pd(b, d) : _mm_sub_pd(b, d);
        }
        const __m128d q1t = minusI(x[5]), q2t = minusI(x[6]), q3t = minusI(x[7]);
        const __m128d w1 = _mm_mul_pd(Inverse ? _mm_sub_pd(x[5], q1t) : _mm_add_pd(x[5], q1t), sqrtHalf);
        const __m128d w3 = _mm_mul_pd(Inverse ? _mm_add_pd(x[7], q3t) : _mm_sub_pd(x[7], q3t), minusSqrtHalf);
        const __m128d y0 = _mm_add_pd(x[0], x[4]), y4 = _mm_sub_pd(x[0], x[4]);
        const __m128d y1 = _mm_add_pd(x[1], w1), y5 = _mm_sub_pd(x[1], w1);
        const __m128d y2 = Inverse ? _mm_sub_pd(x[2], q2t) : _mm_add_pd(x[2], q2t);
        const __m128d y6 = Inverse ? _mm_add_pd(x[2], q2t) : _mm_sub_pd(x[2], q2t);
        const __m128d y3 = _mm_add_pd(x[3], w3), y7 = _mm_sub_pd(x[3], w3);
        double* dst = out + 2 * g;
        storePd<StoreAligned>(dst, _mm_unpacklo_pd(y0, y1));
        storePd<StoreAligned>(dst + 2, _mm_unpackhi_pd(y0, y1));
        storePd<StoreAligned>(dst + 4, _mm_unpacklo_pd(y2, y3));
        storePd<StoreAligned>(dst + 6, _mm_unpackhi_pd(y2, y3));
        storePd<StoreAligned>(dst + 8, _mm_unpacklo_pd(y4, y5));
        storePd<StoreAligned>(dst + 10, _mm_unpackhi_pd(y4, y5));
        storePd<StoreAligned>(dst + 12, _mm_unpacklo_pd(y6, y7));
        storePd<StoreAligned>(dst + 14, _mm_unpackhi_pd(y6, y7));
    }
}

template <bool Inverse, int Radix>
void kernelPass(const double* in, double* out, size_t count, size_t span, const double* records, bool storeAligned)
{
    const __m128d sqrtHalf = _mm_set1_pd(kKernelSqrtHalf), minusSqrtHalf = _mm_set1_pd(-kKernelSqrtHalf);
    if (storeAligned)
        twiddlePass<Inverse, Radix, true, true>(in, out, count, span, records, sqrtHalf, minusSqrtHalf);
    else
        twiddlePass<Inverse, Radix, true, false>(in, out, count, span, records, sqrtHalf, minusSqrtHalf);
}

template <bool Inverse>
void largeKernel(double* data, int64_t n, const double* twiddles, double* work)
{
    const size_t count = size_t(n);
    const zel::CFftPassPlan plan = zel::fftPassPlan(ZEL_FFT_LARGE_PLAN, int32_t(__builtin_ctzll(uint64_t(n))));
    const bool aligned = isAligned(data, 16);
    if (aligned)
        firstPass<Inverse, true, true, ZEL_FFT_LARGE_PREFETCH != 0>(data, data, count);
    else
        firstPass<Inverse, false, true, false>(data, work, count);
    double* buffer = aligned ? data : work;
    const double* records = twiddles;
    size_t span = size_t(plan.radix[0]);
    for (int pass = 1; pass < plan.count; ++pass) {
        const bool writeBack = pass == plan.count - 1 && !aligned;
        double* out = writeBack ? data : buffer;
        if (plan.radix[pass] == 8)
            kernelPass<Inverse, 8>(buffer, out, count, span, records, !writeBack);
        else
            kernelPass<Inverse, 4>(buffer, out, count, span, records, !writeBack);
        records += 2 * size_t(plan.radix[pass] - 1) * span;
        span *= size_t(plan.radix[pass]);
    }
}

} // namespace

void fftLargeCplxForward(double* data, int64_t n, const double* twiddles, double* work, int32_t /*layoutFlag*/)
{
    largeKernel<false>(data, n, twiddles, work);
}

void fftLargeCplxInverse(double* data, int64_t n, const double* twiddles, double* work, int32_t /*layoutFlag*/)
{
    largeKernel<true>(data, n, twiddles, work);
}

} // namespace ZEL_FFT_NS
