// The block kernels and column passes of the level-4 large path
// (FftLargeAvx.h): the passes of the half-size transform (HalfComplex.inl)
// on split blocks of four, a first pass that reads bit-reversed input, and
// the last radix-4 column stage with its half table.
#define ZEL_FFT_NS zel::fft_avx

#include "fft/FftLargeAvx.h"
#include "fft/FftTwiddles.h"
#include "fft/kernels/HalfVectors.h"

#include "fft/kernels/HalfComplex.inl"

#include <cstring>

namespace zel::fft_avx {
namespace {

using Vec = CHalfVec4;
using Complex = CHalfComplex<Vec>;
using V = Vec::V;

constexpr size_t kBlockPositions = 1024;
constexpr uintptr_t kVectorBytes = 32;

// √½ correctly rounded, as the column stages use it (the radix-8 butterfly
// and the turn of the last stage's twiddles).
constexpr double kColumnSqrtHalf = 0.7071067811865476;

bool onVectorBoundary(const void* p)
{
    return (reinterpret_cast<uintptr_t>(p) & (kVectorBytes - 1)) == 0;
}

// The first pass of a block kernel: every four consecutive values of the
// bit-reversed input (exponents 0, 2, 1, 3) become their 4-point DFT as one
// split block at the same positions of `out`. Four butterflies a step, one a
// lane: the unpacked lanes of a butterfly come in the order 0, 2, 1, 3,
// which the transpose turns into exponent order.
template<bool Inverse> void blockFirstPass(const double* in, double* out, size_t count)
{
    for (size_t g = 0; g < count; g += 16) {
        const double* src = in + 2 * g;
        _mm_prefetch(reinterpret_cast<const char*>(src) + 512, _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(src) + 576, _MM_HINT_T0);
        V re[4], im[4];
        for (size_t b = 0; b < 4; ++b)
            Vec::deinterleave(src + 8 * b, re[b], im[b]);
        Vec::transpose(re);
        Vec::transpose(im);
        const Complex t[4] = {{re[0], im[0]}, {re[1], im[1]}, {re[2], im[2]}, {re[3], im[3]}};
        Complex y[4];
        halfDft4<Vec, Inverse>(t, y);
        for (size_t q = 0; q < 4; ++q) {
            re[q] = y[q].re;
            im[q] = y[q].im;
        }
        Vec::transpose(re);
        Vec::transpose(im);
        for (size_t b = 0; b < 4; ++b) {
            Vec::store(out + 2 * g + 8 * b, re[b]);
            Vec::store(out + 2 * g + 8 * b + 4, im[b]);
        }
    }
}

// The block kernel: the first pass and the passes whose groups fit 1024
// positions block by block, then the outer passes over the whole buffer,
// the last one into data (interleaved when final).
template<bool Inverse> void blockKernel(double* data, size_t n, const double* twiddles, double* work, bool final)
{
    const zel::CFftPassPlan plan = zel::fftPassPlan(zel::EFftPlan::C, int32_t(__builtin_ctzll(uint64_t(n))));
    double* buffer = onVectorBoundary(data) ? data : work;
    size_t spans[zel::kFftMaxPasses];
    const double* segments[zel::kFftMaxPasses];
    size_t span = size_t(plan.radix[0]);
    const double* segment = twiddles;
    for (int p = 1; p < plan.count; ++p) {
        spans[p] = span;
        segments[p] = segment;
        segment += 2 * size_t(plan.radix[p] - 1) * span;
        span *= size_t(plan.radix[p]);
    }
    const int lastPass = plan.count - 1;
    int inner = 1;
    while (inner < lastPass && spans[inner] * size_t(plan.radix[inner]) <= kBlockPositions)
        ++inner;
    for (size_t block = 0; block < n; block += kBlockPositions) {
        blockFirstPass<Inverse>(data + 2 * block, buffer + 2 * block, kBlockPositions);
        for (int q = 1; q < inner; ++q) {
            const size_t length = spans[q] * size_t(plan.radix[q]);
            halfPassOfRadix<Vec, Inverse>(plan.radix[q], false, buffer, nullptr, spans[q], block / length,
                                          (block + kBlockPositions) / length, segments[q]);
        }
    }
    for (int p = inner; p <= lastPass; ++p) {
        const size_t length = spans[p] * size_t(plan.radix[p]);
        const bool interleave = p == lastPass && final;
        halfPassOfRadix<Vec, Inverse>(plan.radix[p], interleave, buffer, data, spans[p], 0, n / length, segments[p]);
    }
    if (!final && buffer != data)
        std::memcpy(data, buffer, 16 * n);
}

// y times the twiddle (c, s) = (cos, -sin), or its conjugate.
template<bool Inverse> Complex turnBy(Complex y, V c, V s)
{
    if constexpr (Inverse)
        return {Vec::add(Vec::mul(y.re, c), Vec::mul(y.im, s)), Vec::sub(Vec::mul(y.im, c), Vec::mul(y.re, s))};
    else
        return {Vec::sub(Vec::mul(y.re, c), Vec::mul(y.im, s)), Vec::add(Vec::mul(y.im, c), Vec::mul(y.re, s))};
}

// The last radix-4 column stage at four positions from p: A = row 0, B =
// w2·row 1, C ± D = w1·(row 2 ± w2·row 3); rows 0, 2 = (A + B) ± (C + D),
// rows 1, 3 = (A - B) ∓ i·(C - D) (±i exchanged inverse).
template<bool Inverse> void lastColumnButterfly(double* data, size_t p, size_t span, V c1, V s1, V c2, V s2)
{
    Complex row[4];
    for (size_t r = 0; r < 4; ++r) {
        const double* block = data + 2 * (p + r * span);
        row[r] = {Vec::load(block), Vec::load(block + 4)};
    }
    const Complex b = turnBy<Inverse>(row[1], c2, s2), e = turnBy<Inverse>(row[3], c2, s2);
    const Complex sum = turnBy<Inverse>(cAdd(row[2], e), c1, s1);
    const Complex difference = turnBy<Inverse>(cSub(row[2], e), c1, s1);
    const Complex ab = cAdd(row[0], b), aMinusB = cSub(row[0], b);
    const Complex out[4] = {cAdd(ab, sum), addRotated<Vec, Inverse>(aMinusB, difference), cSub(ab, sum),
                            subRotated<Vec, Inverse>(aMinusB, difference)};
    for (size_t r = 0; r < 4; ++r) {
        double* block = data + 2 * (p + r * span);
        Vec::store(block, out[r].re);
        Vec::store(block + 4, out[r].im);
    }
}

template<bool Inverse> void lastColumnPass(double* data, size_t span, const double* twiddles)
{
    const size_t half = span / 2;
    const V sqrtHalf = Vec::set1(kColumnSqrtHalf), zero = Vec::set1(0.0);
    for (size_t p = 0; p < half; p += 4) {
        const double* record = twiddles + 4 * p;
        const V c1 = Vec::load(record), s1 = Vec::load(record + 4);
        const V c2 = Vec::load(record + 8), s2 = Vec::load(record + 12);
        lastColumnButterfly<Inverse>(data, p, span, c1, s1, c2, s2);
    }
    for (size_t p = 0; p < half; p += 4) {
        const double* record = twiddles + 4 * p;
        const V c1 = Vec::load(record), s1 = Vec::load(record + 4);
        const V c2 = Vec::load(record + 8), s2 = Vec::load(record + 12);
        // w1·e^(-iπ/4) = ((c + s)·√½, (s - c)·√½); w2·(-i) = (s, -c).
        const V c1Turned = Vec::mul(Vec::add(c1, s1), sqrtHalf), s1Turned = Vec::mul(Vec::sub(s1, c1), sqrtHalf);
        lastColumnButterfly<Inverse>(data, p + half, span, c1Turned, s1Turned, s2, Vec::sub(zero, c2));
    }
}

template<bool Inverse> void columnPassRadix4(double* data, uint32_t span, uint32_t count, const double* twiddles)
{
    if (count == 1)
        lastColumnPass<Inverse>(data, span, twiddles);
    else
        halfPass<Vec, Inverse, 4, false>(data, nullptr, span, 0, count, twiddles);
}

template<bool Inverse>
void columnPassRadix8(const double* in, double* out, uint32_t span, uint32_t groups, const double* twiddles)
{
    if (in != out)
        std::memcpy(out, in, size_t(128) * span * groups);
    halfPass<Vec, Inverse, 8, false, kColumnSqrtHalf>(out, nullptr, span, 0, groups, twiddles);
}

} // namespace

void fftLargeCplxForward(double* data, int64_t n, const double* twiddles, double* work, int32_t final)
{
    blockKernel<false>(data, size_t(n), twiddles, work, final == 1);
}

void fftLargeCplxInverse(double* data, int64_t n, const double* twiddles, double* work, int32_t final)
{
    blockKernel<true>(data, size_t(n), twiddles, work, final == 1);
}

void fftColumnPassRadix4(double* data, uint32_t span, uint32_t count, const double* twiddles)
{
    columnPassRadix4<false>(data, span, count, twiddles);
}

void fftColumnPassRadix4Inverse(double* data, uint32_t span, uint32_t count, const double* twiddles)
{
    columnPassRadix4<true>(data, span, count, twiddles);
}

void fftColumnPassRadix8(const double* in, double* out, uint32_t span, uint32_t groups, const double* twiddles)
{
    columnPassRadix8<false>(in, out, span, groups, twiddles);
}

void fftColumnPassRadix8Inverse(const double* in, double* out, uint32_t span, uint32_t groups, const double* twiddles)
{
    columnPassRadix8<true>(in, out, span, groups, twiddles);
}

} // namespace zel::fft_avx
