// The large path of a level group (FftLarge.h): set-up, bit reversal,
// column-block gather and scatter, joining passes, the transforms and their
// recursive step. The including source defines ZEL_FFT_NS, ZEL_FFT_LARGE_RULES
// (the group's CFftSizeRules), ZEL_FFT_LARGE_PLAN, ZEL_FFT_LARGE_PREFETCH,
// ZEL_FFT_LARGE_OUT_OF_PLACE_UP_TO (the last complex order of the tiled
// reversal out of place; 0: never), ZEL_FFT_LARGE_COPY_STEP (bytes of one
// copy step before an in-place tiled reversal) and ZEL_FFT_LARGE_COPY_FIRST
// and ZEL_FFT_LARGE_COPY_LAST (the complex orders below the tiled threshold
// that copy, then reverse in place; FIRST > LAST: none).

#include "fft/FftLarge.h"
#include "fft/FftLargeTables.h"
#include "fft/FftLevels.h"
#include "fft/kernels/SimdSse.h"

#include "fft/kernels/FftLargeButterflies.inl"
#include "fft/kernels/FftLargeKernel.inl"
#include "fft/kernels/FftLargeBitRev.inl"


namespace ZEL_FFT_NS {

namespace {

using zel::CFftSpecHeader;
using zel::EFftScatter;

const zel::CFftSizeRules& largeRules()
{
    return ZEL_FFT_LARGE_RULES;
}

// The header's depth tables; the size rules recurse one level deep at most.
constexpr int32_t kDepthTables = 3;

// √½ correctly rounded, as the joining passes use it.
constexpr double kJoinSqrtHalf = 0.7071067811865476;

template <bool Aligned>
void scatterRows(double* dst, const double* src, size_t stride, size_t rows, size_t cols, EFftScatter mode)
{
    for (size_t r = 0; r < rows; ++r) {
        const double* from = src + 2 * r * cols;
        double* to = dst + 2 * r * stride;
        for (size_t c = 0; c < 2 * cols; c += 4) {
            const __m128d re = loadPd<Aligned>(from + c), im = loadPd<Aligned>(from + c + 2);
            if (mode == EFftScatter::Interleave) {
                storePd<Aligned>(to + c, _mm_unpacklo_pd(re, im));
                storePd<Aligned>(to + c + 2, _mm_unpackhi_pd(re, im));
            } else {
                storePd<Aligned>(to + c, re);
                storePd<Aligned>(to + c + 2, im);
            }
        }
    }
}

// The last radix-4 joining pass (one group, legs span apart): records w and
// w² for the positions below span/2; a position q + span/2 turns by
// w·(1 - i)/√2 and -i·w². Two radix-2 stages: legs 1 and 3 by w², then the
// sums by w and the differences by -i·w (the conjugates inverse).
template <bool Inverse>
void lastRadix4Pass(double* buffer, size_t span, const double* records)
{
    using Direction = CSplitDirection<Inverse>;
    const __m128d sqrtHalf = _mm_set1_pd(kJoinSqrtHalf);
    const auto pass = [buffer, span](size_t q, __m128d c1, __m128d s1, __m128d c2, __m128d s2, bool turnSquare) {
        CSplitPair x[4];
        for (size_t leg = 0; leg < 4; ++leg)
            x[leg] = loadSplit<true>(buffer + 2 * (leg * span + q));
        CSplitPair t1 = Direction::twiddle(x[1], c2, s2), t3 = Direction::twiddle(x[3], c2, s2);
        if (turnSquare) {
            t1 = Direction::turned(t1);
            t3 = Direction::turned(t3);
        }
        const CSplitPair a0 = x[0] + t1, a1 = x[0] - t1, b0 = x[2] + t3, b1 = x[2] - t3;
        const CSplitPair u0 = Direction::twiddle(b0, c1, s1);
        const CSplitPair u1 = Direction::turned(Direction::twiddle(b1, c1, s1));
        storeSplit<true>(buffer + 2 * q, a0 + u0);
        storeSplit<true>(buffer + 2 * (span + q), a1 + u1);
        storeSplit<true>(buffer + 2 * (2 * span + q), a0 - u0);
        storeSplit<true>(buffer + 2 * (3 * span + q), a1 - u1);
    };
    for (size_t q = 0; q < span / 2; q += 2) {
        const double* record = records + 4 * q;
        const __m128d c1 = _mm_load_pd(record), s1 = _mm_load_pd(record + 2);
        const __m128d c2 = _mm_load_pd(record + 4), s2 = _mm_load_pd(record + 6);
        pass(q, c1, s1, c2, s2, false);
        // (c + i s)(1 - i)/√2 = ((c + s)·√½, (s - c)·√½).
        const __m128d c1Upper = _mm_mul_pd(_mm_add_pd(c1, s1), sqrtHalf);
        const __m128d s1Upper = _mm_mul_pd(_mm_sub_pd(s1, c1), sqrtHalf);
        pass(q + span / 2, c1Upper, s1Upper, c2, s2, true);
    }
}

// Joins the 2^a transformed rows of `rowLength` values at data (split-pair)
// by column blocks of 2^b values in work, reading the depth table's records
// in order.
template <bool Inverse, bool Aligned>
void joinRows(double* data, int32_t split, int32_t blockExponent, size_t rowLength, const double* depthTable,
              double* work, EFftScatter mode)
{
    const size_t rows = size_t(1) << split, columns = size_t(1) << (blockExponent - split);
    const size_t block = rows * columns;
    int32_t radices[4];
    const int32_t passes = zel::fftLargeSchedule(split, radices);
    const __m128d sqrtHalf = _mm_set1_pd(kJoinSqrtHalf), minusSqrtHalf = _mm_set1_pd(-kJoinSqrtHalf);
    const double* records = depthTable;
    for (size_t c0 = 0; c0 < rowLength; c0 += columns) {
        gatherRows<Aligned>(data + 2 * c0, work, rowLength, rows, columns);
        size_t span = columns;
        for (int32_t pass = 0; pass < passes; ++pass) {
            if (pass == passes - 1) {
                lastRadix4Pass<Inverse>(work, span, records);
                records += 2 * span;
            } else if (radices[pass] == 8) {
                twiddlePass<Inverse, 8, true, true>(work, work, block, span, records, sqrtHalf, minusSqrtHalf);
                records += 14 * span;
            } else {
                twiddlePass<Inverse, 4, true, true>(work, work, block, span, records, sqrtHalf, minusSqrtHalf);
                records += 6 * span;
            }
            span *= size_t(radices[pass]);
        }
        scatterRows<Aligned>(data + 2 * c0, work, rowLength, rows, columns, mode);
    }
}

template <bool Inverse>
void transformRows(const CFftSpecHeader* spec, double* data, int32_t n, int32_t depth, double* work,
                   EFftScatter mode)
{
    const zel::CFftSizeRules& rules = largeRules();
    const int32_t split = rules.split[n], rowOrder = n - split;
    const size_t rows = size_t(1) << split, rowLength = size_t(1) << rowOrder;
    const bool scaled = (Inverse ? spec->inverseScaling : spec->forwardScaling) == 1;
    const double* twiddles = static_cast<const double*>(spec->complexTwiddles);
    for (size_t r = 0; r < rows; ++r) {
        double* row = data + 2 * r * rowLength;
        if (rowOrder <= rules.largestKernelOrder) {
            if constexpr (Inverse)
                fftLargeCplxInverse(row, int64_t(rowLength), twiddles, work, 0);
            else
                fftLargeCplxForward(row, int64_t(rowLength), twiddles, work, 0);
            if (scaled)
                scaleDoubles(row, int32_t(2 * rowLength), spec->factor);
        } else if (depth + 1 < kDepthTables) {
            transformRows<Inverse>(spec, row, rowOrder, depth + 1, work, EFftScatter::Copy);
        }
    }
    // The passes keep to the work buffer; an array off a 16-byte boundary is
    // gathered and scattered by the unaligned copies.
    const double* depthTable = static_cast<const double*>(spec->depthTables[depth]);
    if (isAligned(data, 16))
        joinRows<Inverse, true>(data, split, rules.blockExponent[n], rowLength, depthTable, work, mode);
    else
        joinRows<Inverse, false>(data, split, rules.blockExponent[n], rowLength, depthTable, work, mode);
}

template <bool Inverse>
void largeTransform(const CFftSpecHeader* spec, const double* src, double* dst, int32_t n, void* work)
{
    double* buffer = static_cast<double*>(work);
    bitReversalPhase(spec, src, dst, n, buffer);
    transformRows<Inverse>(spec, dst, n, 0, buffer, EFftScatter::Interleave);
}

} // namespace

void fftLargeGetSize(int32_t n, uint32_t* specSize, uint32_t* initSize, uint32_t* workSize)
{
    zel::fftLargeGetSizeByRules(largeRules(), n, specSize, initSize, workSize);
}

unsigned char* fftLargeInit(CFftSpecHeader* spec, int32_t n, const double* sine, int32_t sineOrder,
                            unsigned char* tableStart, unsigned char* initFree)
{
    return zel::fftLargeInitByRules(largeRules(), ZEL_FFT_LARGE_PLAN, spec, n, sine, sineOrder, tableStart,
                                    initFree);
}

unsigned char* fftInitCplxTwiddlesStep(CFftSpecHeader* spec, int32_t m, const double* sine, int32_t sineOrder,
                                       int32_t depth, unsigned char* dst, unsigned char* initFree)
{
    return zel::fftInitCplxTwiddlesStepByRules(largeRules(), ZEL_FFT_LARGE_PLAN, spec, m, sine, sineOrder, depth,
                                               dst, initFree);
}

uint32_t* fftLargeBuildBitRevTable(int32_t n, int32_t k, uint32_t* dst)
{
    return zel::fftLargeBuildBitRevTable(n, k, dst);
}

uint32_t* fftLargeBuildBitRevPairs(int32_t bits, uint32_t* dst)
{
    return zel::fftLargeBuildBitRevPairs(bits, dst);
}

void fftLargeForward(const CFftSpecHeader* spec, const double* src, double* dst, int32_t n, void* work)
{
    largeTransform<false>(spec, src, dst, n, work);
}

void fftLargeInverse(const CFftSpecHeader* spec, const double* src, double* dst, int32_t n, void* work)
{
    largeTransform<true>(spec, src, dst, n, work);
}

void fftLargeForwardStep(const CFftSpecHeader* spec, double* data, int32_t n, int32_t depth, void* work)
{
    transformRows<false>(spec, data, n, depth, static_cast<double*>(work), EFftScatter::Copy);
}

void fftLargeInverseStep(const CFftSpecHeader* spec, double* data, int32_t n, int32_t depth, void* work)
{
    transformRows<true>(spec, data, n, depth, static_cast<double*>(work), EFftScatter::Copy);
}

void fftScatterRows(double* dst, const double* src, int64_t stride, int32_t rows, int32_t cols, EFftScatter mode)
{
    if (isAligned(src, 16) && isAligned(dst, 16))
        scatterRows<true>(dst, src, size_t(stride), size_t(rows), size_t(cols), mode);
    else
        scatterRows<false>(dst, src, size_t(stride), size_t(rows), size_t(cols), mode);
}

} // namespace ZEL_FFT_NS
