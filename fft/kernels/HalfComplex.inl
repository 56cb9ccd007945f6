// The half-size complex transform of the medium orders: the unscaled DFT of
// n interleaved complex values (forward e^(-2 pi i jk/n), inverse
// e^(+2 pi i jk/n)), natural order in and out, as a decimation in time of
// radix 8 and 4 passes under the level's plan (FftTwiddles.h).
//
// - The first pass (radix r1, no twiddles) reads the source in bit-reversed
//   order through the bit-reversal table: butterfly i takes z[b + u n/r1],
//   b the reversal of i, and writes its r1-point DFT to positions r1 i + q.
//   W butterflies run side by side, one a lane: i + t n/(r1 W) for lane t,
//   whose bases are neighbours, so each input is one run of W values.
// - Each later pass of radix r over sub-transforms of span s multiplies row
//   v of a group of r s positions by the twiddle of exponent e(v) (v with
//   its bits reversed) and writes the r-point DFT over the exponents to the
//   rows in natural order; W neighbouring positions a step, in the split
//   layout (blocks of W real then W imaginary parts) of the pass buffer.
// - The last pass writes the result interleaved to dst.
// - Above 1024 points the passes whose groups fit 1024 positions run block
//   by block (16 KiB), then the outer passes over the whole buffer; the
//   order of the groups changes nothing in the bits.
// Pass buffer: dst when it is not src and lies on a W 8-byte boundary,
// else work (16 n bytes). √½ is 0x3FE6A09E667F3BCC.
//
// The including source defines ZEL_FFT_NS, includes HalfVectors.h, and
// instantiates halfComplex<Vec, Inverse> with its plan.

#include "fft/FftTwiddles.h"

#include <bit> // bit_cast, evaluated at compile time
#include <cstddef>
#include <cstdint>

namespace ZEL_FFT_NS {
namespace {

constexpr double kHalfSqrtHalf = std::bit_cast<double>(uint64_t(0x3FE6A09E667F3BCCull));
constexpr size_t kHalfBlockPositions = 1024;

template <typename Vec>
struct CHalfComplex {
    typename Vec::V re, im;
};

// a + i b direction-wise: forward multiplies by -i, inverse by +i.
template <typename Vec, bool Inverse>
inline CHalfComplex<Vec> addRotated(CHalfComplex<Vec> a, CHalfComplex<Vec> b)
{
    if constexpr (Inverse)
        return {Vec::sub(a.re, b.im), Vec::add(a.im, b.re)}; // a + i b
    else
        return {Vec::add(a.re, b.im), Vec::sub(a.im, b.re)}; // a - i b
}

template <typename Vec, bool Inverse>
inline CHalfComplex<Vec> subRotated(CHalfComplex<Vec> a, CHalfComplex<Vec> b)
{
    return addRotated<Vec, !Inverse>(a, b);
}

template <typename Vec>
inline CHalfComplex<Vec> cAdd(CHalfComplex<Vec> a, CHalfComplex<Vec> b)
{
    return {Vec::add(a.re, b.re), Vec::add(a.im, b.im)};
}

template <typename Vec>
inline CHalfComplex<Vec> cSub(CHalfComplex<Vec> a, CHalfComplex<Vec> b)
{
    return {Vec::sub(a.re, b.re), Vec::sub(a.im, b.im)};
}

// The 4-point DFT of t0 ... t3 in exponent order into y[0 ... 3].
template <typename Vec, bool Inverse>
inline void halfDft4(const CHalfComplex<Vec>* t, CHalfComplex<Vec>* y)
{
    const CHalfComplex<Vec> a = cAdd(t[0], t[2]), b = cSub(t[0], t[2]);
    const CHalfComplex<Vec> c = cAdd(t[1], t[3]), d = cSub(t[1], t[3]);
    y[0] = cAdd(a, c);
    y[2] = cSub(a, c);
    y[1] = addRotated<Vec, Inverse>(b, d);
    y[3] = subRotated<Vec, Inverse>(b, d);
}

// The 8-point DFT: the 4-point DFTs of the even and the odd inputs, the odd
// ones turned by W8^q (forward 1, (1 - i)√½, -i, -(1 + i)√½; inverse their
// conjugates), then their sums and differences. √½ is kHalfSqrtHalf, or
// the caller's (the large path's column stages take the correctly rounded
// value).
template <typename Vec, bool Inverse, double SqrtHalf = kHalfSqrtHalf>
inline void halfDft8(const CHalfComplex<Vec>* t, CHalfComplex<Vec>* y)
{
    const CHalfComplex<Vec> evenIn[4] = {t[0], t[2], t[4], t[6]}, oddIn[4] = {t[1], t[3], t[5], t[7]};
    CHalfComplex<Vec> e[4], o[4];
    halfDft4<Vec, Inverse>(evenIn, e);
    halfDft4<Vec, Inverse>(oddIn, o);
    const typename Vec::V h = Vec::set1(SqrtHalf), minusH = Vec::set1(-SqrtHalf);
    CHalfComplex<Vec> p[4];
    p[0] = o[0];
    if constexpr (Inverse) {
        p[1] = {Vec::mul(Vec::sub(o[1].re, o[1].im), h), Vec::mul(Vec::add(o[1].im, o[1].re), h)};
        p[3] = {Vec::mul(Vec::add(o[3].re, o[3].im), minusH), Vec::mul(Vec::sub(o[3].im, o[3].re), minusH)};
    } else {
        p[1] = {Vec::mul(Vec::add(o[1].re, o[1].im), h), Vec::mul(Vec::sub(o[1].im, o[1].re), h)};
        p[3] = {Vec::mul(Vec::sub(o[3].re, o[3].im), minusH), Vec::mul(Vec::add(o[3].im, o[3].re), minusH)};
    }
    for (int q = 0; q < 4; ++q) {
        if (q == 2) {
            y[2] = addRotated<Vec, Inverse>(e[2], o[2]);
            y[6] = subRotated<Vec, Inverse>(e[2], o[2]);
        } else {
            y[q] = cAdd(e[q], p[q]);
            y[q + 4] = cSub(e[q], p[q]);
        }
    }
}

template <typename Vec, bool Inverse, int R, double SqrtHalf = kHalfSqrtHalf>
inline void halfDft(const CHalfComplex<Vec>* t, CHalfComplex<Vec>* y)
{
    if constexpr (R == 4)
        halfDft4<Vec, Inverse>(t, y);
    else
        halfDft8<Vec, Inverse, SqrtHalf>(t, y);
}

// y times the twiddle (c, s') = (cos, -sin), or its conjugate.
template <typename Vec, bool Inverse>
inline CHalfComplex<Vec> turn(CHalfComplex<Vec> y, const double* record)
{
    const typename Vec::V c = Vec::load(record), s = Vec::load(record + Vec::kWidth);
    if constexpr (Inverse)
        return {Vec::add(Vec::mul(y.re, c), Vec::mul(y.im, s)), Vec::sub(Vec::mul(y.im, c), Vec::mul(y.re, s))};
    else
        return {Vec::sub(Vec::mul(y.re, c), Vec::mul(y.im, s)), Vec::add(Vec::mul(y.im, c), Vec::mul(y.re, s))};
}

// The split-layout block of position p (a multiple of W).
inline double* splitAt(double* buffer, size_t p)
{
    return buffer + 2 * p;
}

template <int R>
constexpr int reversedLeg(int v)
{
    return R == 4 ? ((v & 1) << 1 | (v >> 1)) : ((v & 1) << 2 | (v & 2) | (v >> 2));
}

// The first pass of radix R from src (read through the bit-reversal table)
// into the pass buffer.
template <typename Vec, bool Inverse, int R>
void halfFirstPass(const double* src, double* buffer, size_t n, const uint32_t* bitRev)
{
    constexpr size_t kW = Vec::kWidth;
    const size_t butterflies = n / R, legStride = n / R, laneStride = n / kW;
    // entry i holds 2 rev(i) over log2 n - 2 bits; a radix-8 pass reads entry 2i
    const size_t entryStep = R == 8 ? 2 : 1;
    for (size_t i = 0; i < butterflies / kW; ++i) {
        const size_t base = bitRev[i * entryStep] / 2;
        CHalfComplex<Vec> a[R], y[R];
        for (int u = 0; u < R; ++u)
            Vec::deinterleave(src + 2 * (base + size_t(u) * legStride), a[u].re, a[u].im);
        halfDft<Vec, Inverse, R>(a, y);
        // lane t is butterfly i + t n/(R W), whose outputs start at R i + t n/W
        for (size_t c = 0; c < size_t(R) / kW; ++c) {
            typename Vec::V re[kW], im[kW];
            for (size_t k = 0; k < kW; ++k) {
                re[k] = y[c * kW + k].re;
                im[k] = y[c * kW + k].im;
            }
            Vec::transpose(re);
            Vec::transpose(im);
            for (size_t t = 0; t < kW; ++t) {
                double* block = splitAt(buffer, R * i + t * laneStride + c * kW);
                Vec::store(block, re[t]);
                Vec::store(block + kW, im[t]);
            }
        }
    }
}

// One later pass of radix R and span `span` over the groups [first, last)
// of R span positions; the last pass (one group) writes dst interleaved.
template <typename Vec, bool Inverse, int R, bool Last, double SqrtHalf = kHalfSqrtHalf>
void halfPass(double* buffer, double* dst, size_t span, size_t first, size_t last, const double* twiddles)
{
    constexpr size_t kW = Vec::kWidth;
    const size_t length = R * span;
    for (size_t g = first; g < last; ++g) {
        const double* record = twiddles;
        for (size_t j = 0; j < span; j += kW) {
            const size_t p0 = g * length + j;
            CHalfComplex<Vec> t[R], y[R];
            for (int v = 0; v < R; ++v) {
                const double* block = splitAt(buffer, p0 + size_t(v) * span);
                const CHalfComplex<Vec> in = {Vec::load(block), Vec::load(block + kW)};
                const int e = reversedLeg<R>(v);
                t[e] = e == 0 ? in : turn<Vec, Inverse>(in, record + 2 * kW * size_t(e - 1));
            }
            record += 2 * kW * (R - 1);
            halfDft<Vec, Inverse, R, SqrtHalf>(t, y);
            for (int q = 0; q < R; ++q) {
                const size_t p = p0 + size_t(q) * span;
                if constexpr (Last) {
                    Vec::interleave(dst + 2 * p, y[q].re, y[q].im);
                } else {
                    double* block = splitAt(buffer, p);
                    Vec::store(block, y[q].re);
                    Vec::store(block + kW, y[q].im);
                }
            }
        }
    }
}

template <typename Vec, bool Inverse>
void halfPassOfRadix(int radix, bool last, double* buffer, double* dst, size_t span, size_t first, size_t end,
                     const double* twiddles)
{
    if (radix == 4)
        last ? halfPass<Vec, Inverse, 4, true>(buffer, dst, span, first, end, twiddles)
             : halfPass<Vec, Inverse, 4, false>(buffer, dst, span, first, end, twiddles);
    else
        last ? halfPass<Vec, Inverse, 8, true>(buffer, dst, span, first, end, twiddles)
             : halfPass<Vec, Inverse, 8, false>(buffer, dst, span, first, end, twiddles);
}

// The whole transform of n = 2^m points (m >= 4) under `plan`.
template <typename Vec, bool Inverse>
void halfComplex(zel::EFftPlan plan, const double* src, double* dst, size_t n, const double* twiddles,
                 const uint32_t* bitRev, double* work)
{
    int32_t m = 0;
    while ((size_t(1) << m) < n)
        ++m;
    const zel::CFftPassPlan passes = zel::fftPassPlan(plan, m);
    const bool dstServes = src != dst && (reinterpret_cast<uintptr_t>(dst) & (8 * Vec::kWidth - 1)) == 0;
    double* buffer = dstServes ? dst : work;
    if (passes.radix[0] == 4)
        halfFirstPass<Vec, Inverse, 4>(src, buffer, n, bitRev);
    else
        halfFirstPass<Vec, Inverse, 8>(src, buffer, n, bitRev);

    // span and twiddle segment of every later pass
    size_t spans[zel::kFftMaxPasses];
    const double* segments[zel::kFftMaxPasses];
    size_t span = size_t(passes.radix[0]);
    const double* segment = twiddles;
    for (int p = 1; p < passes.count; ++p) {
        spans[p] = span;
        segments[p] = segment;
        segment += 2 * size_t(passes.radix[p] - 1) * span;
        span *= size_t(passes.radix[p]);
    }
    const int lastPass = passes.count - 1;
    // the passes whose groups fit a block, block by block
    int p = 1;
    if (n > kHalfBlockPositions) {
        int inner = 1;
        while (inner < lastPass && spans[inner] * size_t(passes.radix[inner]) <= kHalfBlockPositions)
            ++inner;
        for (size_t block = 0; block < n; block += kHalfBlockPositions)
            for (int q = 1; q < inner; ++q) {
                const size_t length = spans[q] * size_t(passes.radix[q]);
                halfPassOfRadix<Vec, Inverse>(passes.radix[q], false, buffer, dst, spans[q], block / length,
                                              (block + kHalfBlockPositions) / length, segments[q]);
            }
        p = inner;
    }
    for (; p <= lastPass; ++p) {
        const size_t length = spans[p] * size_t(passes.radix[p]);
        halfPassOfRadix<Vec, Inverse>(passes.radix[p], p == lastPass, buffer, dst, spans[p], 0, n / length,
                                      segments[p]);
    }
}

} // namespace
} // namespace ZEL_FFT_NS
