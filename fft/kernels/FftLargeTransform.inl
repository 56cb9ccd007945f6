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
inline void swapAt(double* data, size_t i, size_t j)
{
    const __m128d a = loadPd<Aligned>(data + 2 * i), b = loadPd<Aligned>(data + 2 * j);
    storePd<Aligned>(data + 2 * i, b);
    storePd<Aligned>(data + 2 * j, a);
}

constexpr size_t kReversed2[4] = {0, 2, 1, 3};

// Position α·M/4 + 4μ + β of the bit reversal's groups: rev of it is
// rev(β)·M/4 + 4·rev(μ) + rev(α). Entry μ of the table (μ < M/16) holds
// 8·rev(μ).
template <bool Aligned>
void bitRevInPlace(double* data, size_t count, const uint32_t* table)
{
    const size_t quarter = count / 4;
    for (size_t mu = count / 16; mu-- > 0;) {
        const size_t nu = table[mu] / 8;
        if (nu < mu)
            continue;
        for (size_t alpha = 0; alpha < 4; ++alpha) {
            for (size_t beta = 0; beta < 4; ++beta) {
                const size_t from = alpha * quarter + 4 * mu + beta;
                const size_t to = kReversed2[beta] * quarter + 4 * nu + kReversed2[alpha];
                if (nu > mu || from < to)
                    swapAt<Aligned>(data, from, to);
            }
        }
    }
}

// dst[rev(x)] = src[x], group by group from the last; from 65536 values on
// the destination's groups are walked instead (reading their reversed
// places), which gives the same result.
template <bool Aligned>
void bitRevCopy(const double* src, double* dst, size_t count, const uint32_t* table)
{
    const size_t quarter = count / 4;
    const bool byDestination = count > 65536;
    for (size_t mu = count / 16; mu-- > 0;) {
        const size_t nu = table[mu] / 8;
        for (size_t alpha = 0; alpha < 4; ++alpha) {
            for (size_t beta = 0; beta < 4; ++beta) {
                const size_t here = alpha * quarter + 4 * mu + beta;
                const size_t there = kReversed2[beta] * quarter + 4 * nu + kReversed2[alpha];
                const size_t from = byDestination ? there : here, to = byDestination ? here : there;
                storePd<Aligned>(dst + 2 * to, loadPd<Aligned>(src + 2 * from));
            }
        }
    }
}

// The reversal of 2k bits inside one tile of P values, position h·P/2 + 2μ
// + l going to l·P/2 + 2·rev(μ) + h, by the pair list.
template <bool Aligned>
void bitRevSwapPairs(double* data, size_t count, const uint32_t* pairs)
{
    if (count < 4)
        return;
    const size_t half = count / 2;
    const uint32_t* entry = pairs;
    for (; *entry != 0; entry += 2) {
        const size_t mu = entry[0] / 4, nu = entry[1] / 4;
        swapAt<Aligned>(data, 2 * mu, 2 * nu);
        swapAt<Aligned>(data, 2 * mu + 1, half + 2 * nu);
        swapAt<Aligned>(data, half + 2 * mu, 2 * nu + 1);
        swapAt<Aligned>(data, half + 2 * mu + 1, half + 2 * nu + 1);
    }
    swapAt<Aligned>(data, 1, half);
    for (++entry; *entry != 0; ++entry) {
        const size_t mu = *entry / 4;
        swapAt<Aligned>(data, 2 * mu + 1, half + 2 * mu);
    }
}

// Four values (two split blocks) a step.
template <bool Aligned>
void gatherRows(const double* src, double* dst, size_t stride, size_t rows, size_t cols)
{
    for (size_t r = 0; r < rows; ++r) {
        const double* from = src + 2 * r * stride;
        double* to = dst + 2 * r * cols;
        for (size_t c = 0; c < 2 * cols; c += 8) {
            const __m128d v0 = loadPd<Aligned>(from + c), v1 = loadPd<Aligned>(from + c + 2);
            const __m128d v2 = loadPd<Aligned>(from + c + 4), v3 = loadPd<Aligned>(from + c + 6);
            storePd<Aligned>(to + c, v0);
            storePd<Aligned>(to + c + 2, v1);
            storePd<Aligned>(to + c + 4, v2);
            storePd<Aligned>(to + c + 6, v3);
        }
    }
}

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

// The tiled reversal in place: tile j (columns j·2^k of the 2^k rows of M/2^k
// values) and the tile at columns entry j trade places, each reversed
// inside by the pair list; a pair is handled once, at its lower index.
template <bool Aligned>
void bitRevTiledInPlace(double* data, size_t count, const uint32_t* table, int32_t n, int32_t k, double* work)
{
    const size_t side = size_t(1) << k, tiles = size_t(1) << (n - 2 * k), stride = count >> k;
    const uint32_t* pairs = table + tiles;
    double* first = work;
    double* second = work + 2 * side * side;
    for (size_t j = 0; j < tiles; ++j) {
        const size_t column = j << k, partner = table[j];
        if (partner < column)
            continue;
        gatherRows<Aligned>(data + 2 * column, first, stride, side, side);
        bitRevSwapPairs<true>(first, side * side, pairs);
        if (partner == column) {
            scatterRows<Aligned>(data + 2 * column, first, stride, side, side, EFftScatter::Copy);
            continue;
        }
        gatherRows<Aligned>(data + 2 * partner, second, stride, side, side);
        bitRevSwapPairs<true>(second, side * side, pairs);
        scatterRows<Aligned>(data + 2 * partner, first, stride, side, side, EFftScatter::Copy);
        scatterRows<Aligned>(data + 2 * column, second, stride, side, side, EFftScatter::Copy);
    }
}

template <bool Aligned>
void bitRevTiledCopy(const double* src, double* dst, size_t count, const uint32_t* table, int32_t n, int32_t k,
                     double* work)
{
    const size_t side = size_t(1) << k, tiles = size_t(1) << (n - 2 * k), stride = count >> k;
    const uint32_t* pairs = table + tiles;
    for (size_t j = 0; j < tiles; ++j) {
        gatherRows<Aligned>(src + 2 * size_t(table[j]), work, stride, side, side);
        bitRevSwapPairs<true>(work, side * side, pairs);
        scatterRows<Aligned>(dst + 2 * (j << k), work, stride, side, side, EFftScatter::Copy);
    }
}

// src into dst by copy steps of the level's size (copyBytes takes 32-bit
// counts).
void copyInSteps(const double* src, double* dst, size_t count)
{
    const size_t bytes = 16 * count;
    const size_t step = bytes < size_t(ZEL_FFT_LARGE_COPY_STEP) ? bytes : size_t(ZEL_FFT_LARGE_COPY_STEP);
    for (size_t offset = 0; offset < bytes; offset += step)
        copyBytes(reinterpret_cast<const char*>(src) + offset, reinterpret_cast<char*>(dst) + offset, int32_t(step));
}

// The M values of src in bit-reversed order (over n bits) in dst.
void bitReversalPhase(const CFftSpecHeader* spec, const double* src, double* dst, int32_t n, double* work)
{
    const zel::CFftSizeRules& rules = largeRules();
    const size_t count = size_t(1) << n;
    const uint32_t* table = static_cast<const uint32_t*>(spec->tableStart);
    if (n < rules.tiledFrom) {
        if (src != dst && n >= ZEL_FFT_LARGE_COPY_FIRST && n <= ZEL_FFT_LARGE_COPY_LAST) {
            copyInSteps(src, dst, count);
            src = dst;
        }
        if (src == dst) {
            fftBitRevInPlace(dst, int64_t(count), table);
        } else {
            fftBitRevCopy(src, dst, int64_t(count), table);
        }
        return;
    }
    const int32_t k = rules.tileExponent;
    if (src != dst && n <= ZEL_FFT_LARGE_OUT_OF_PLACE_UP_TO) {
        if (isAligned(src, 16) && isAligned(dst, 16))
            bitRevTiledCopy<true>(src, dst, count, table, n, k, work);
        else
            bitRevTiledCopy<false>(src, dst, count, table, n, k, work);
        return;
    }
    if (src != dst)
        copyInSteps(src, dst, count);
    if (isAligned(dst, 16))
        bitRevTiledInPlace<true>(dst, count, table, n, k, work);
    else
        bitRevTiledInPlace<false>(dst, count, table, n, k, work);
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

void fftBitRevInPlace(double* data, int64_t count, const uint32_t* table)
{
    if (isAligned(data, 16))
        bitRevInPlace<true>(data, size_t(count), table);
    else
        bitRevInPlace<false>(data, size_t(count), table);
}

void fftBitRevCopy(const double* src, double* dst, int64_t count, const uint32_t* table)
{
    if (isAligned(src, 16) && isAligned(dst, 16))
        bitRevCopy<true>(src, dst, size_t(count), table);
    else
        bitRevCopy<false>(src, dst, size_t(count), table);
}

void fftBitRevSwapPairs(double* data, int64_t count, const uint32_t* pairs)
{
    if (isAligned(data, 16))
        bitRevSwapPairs<true>(data, size_t(count), pairs);
    else
        bitRevSwapPairs<false>(data, size_t(count), pairs);
}

void fftGatherRows(const double* src, double* dst, int64_t stride, int32_t rows, int32_t cols)
{
    if (isAligned(src, 16) && isAligned(dst, 16))
        gatherRows<true>(src, dst, size_t(stride), size_t(rows), size_t(cols));
    else
        gatherRows<false>(src, dst, size_t(stride), size_t(rows), size_t(cols));
}

void fftScatterRows(double* dst, const double* src, int64_t stride, int32_t rows, int32_t cols, EFftScatter mode)
{
    if (isAligned(src, 16) && isAligned(dst, 16))
        scatterRows<true>(dst, src, size_t(stride), size_t(rows), size_t(cols), mode);
    else
        scatterRows<false>(dst, src, size_t(stride), size_t(rows), size_t(cols), mode);
}

} // namespace ZEL_FFT_NS
