// The large path of level 4 (AVX, FftLargeAvx.h): set-up, bit reversal,
// rows by the block kernels, the column stages on gathered tiles of 32
// columns, the transforms and their recursive step.
#define ZEL_FFT_NS zel::fft_avx
#define ZEL_FFT_LARGE_RULES zel::kFftSizeRulesAvx
#define ZEL_FFT_LARGE_OUT_OF_PLACE_UP_TO 22
#define ZEL_FFT_LARGE_COPY_STEP (1 << 27)
#define ZEL_FFT_LARGE_COPY_FIRST 1
#define ZEL_FFT_LARGE_COPY_LAST 0

#include "fft/FftLargeAvx.h"
#include "fft/FftLargeTables.h"
#include "fft/FftLevels.h"
#include "fft/FftSizes.h"
#include "fft/kernels/HalfVectors.h"
#include "fft/kernels/SimdSse.h"

#include "fft/kernels/FftLargeBitRev.inl"

namespace zel::fft_avx {
namespace {

// The header's depth tables; the size rules recurse one level deep at most.
constexpr int32_t kDepthTables = 3;
// Columns of a gathered tile.
constexpr size_t kTileColumns = 32;

// rows × cols values of split blocks of four from a contiguous block into
// rows `stride` values apart, as interleaved values.
void scatterInterleaved(double* dst, const double* src, size_t stride, size_t rows, size_t cols)
{
    for (size_t r = 0; r < rows; ++r) {
        const double* from = src + 2 * r * cols;
        double* to = dst + 2 * r * stride;
        for (size_t c = 0; c < 2 * cols; c += 8)
            CHalfVec4::interleave(to + c, _mm256_loadu_pd(from + c), _mm256_loadu_pd(from + c + 4));
    }
}

void scatterTile(double* dst, const double* src, size_t stride, size_t rows, size_t cols, EFftScatter mode)
{
    if (mode == EFftScatter::Interleave)
        scatterInterleaved(dst, src, stride, rows, cols);
    else if (isAligned(dst, 16))
        copyRows<true>(src, cols, dst, stride, rows, cols);
    else
        copyRows<false>(src, cols, dst, stride, rows, cols);
}

// The column stages of one gathered tile of 2^split rows: radix 4 when the
// stages left are 2, 4 or 6, else radix 8; the last (one group) reads its
// half table. Returns the records after the tile's.
template<bool Inverse> const double* tileStages(double* tile, int32_t split, const double* records)
{
    uint32_t span = uint32_t(kTileColumns), count = uint32_t(1) << split;
    for (int32_t done = 0; done < split;) {
        const int32_t left = split - done;
        if (left == 2 || left == 4 || left == 6) {
            count /= 4;
            if constexpr (Inverse)
                fftColumnPassRadix4Inverse(tile, span, count, records);
            else
                fftColumnPassRadix4(tile, span, count, records);
            records += (count == 1 ? 2 : 6) * size_t(span);
            span *= 4;
            done += 2;
        } else {
            count /= 8;
            if constexpr (Inverse)
                fftColumnPassRadix8Inverse(tile, tile, span, count, records);
            else
                fftColumnPassRadix8(tile, tile, span, count, records);
            records += 14 * size_t(span);
            span *= 8;
            done += 3;
        }
    }
    return records;
}

// Combines the 2^split transformed rows of `rowLength` values at data
// (split blocks of four) tile by tile in work, reading the depth table in
// order.
template<bool Inverse>
void joinRows(double* data, int32_t split, size_t rowLength, const double* depthTable, double* work, EFftScatter mode)
{
    const size_t rows = size_t(1) << split;
    const bool aligned = isAligned(data, 16);
    const double* records = depthTable;
    for (size_t c0 = 0; c0 < rowLength; c0 += kTileColumns) {
        if (aligned)
            gatherRows<true>(data + 2 * c0, work, rowLength, rows, kTileColumns);
        else
            gatherRows<false>(data + 2 * c0, work, rowLength, rows, kTileColumns);
        records = tileStages<Inverse>(work, split, records);
        scatterTile(data + 2 * c0, work, rowLength, rows, kTileColumns, mode);
    }
}

// The rows of a block of 2^n values in bit-reversed order, then their
// column stages.
template<bool Inverse>
void transformRows(const CFftSpecHeader* spec, double* data, int32_t n, int32_t depth, double* work, EFftScatter mode)
{
    const zel::CFftSizeRules& rules = ZEL_FFT_LARGE_RULES;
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
    joinRows<Inverse>(data, split, rowLength, static_cast<const double*>(spec->depthTables[depth]), work, mode);
}

template<bool Inverse>
void largeTransform(const CFftSpecHeader* spec, const double* src, double* dst, int32_t n, void* work)
{
    double* buffer = static_cast<double*>(work);
    bitReversalPhase(spec, src, dst, n, buffer);
    transformRows<Inverse>(spec, dst, n, 0, buffer, EFftScatter::Interleave);
}

} // namespace

void fftLargeGetSize(int32_t n, uint32_t* specSize, uint32_t* initSize, uint32_t* workSize)
{
    zel::fftLargeGetSizeByRules(ZEL_FFT_LARGE_RULES, n, specSize, initSize, workSize);
}

unsigned char* fftLargeInit(CFftSpecHeader* spec, int32_t n, const double* sine, int32_t sineOrder,
                            unsigned char* tableStart, unsigned char* initFree)
{
    return zel::fftLargeInitByRules(ZEL_FFT_LARGE_RULES, zel::EFftPlan::C, spec, n, sine, sineOrder, tableStart,
                                    initFree);
}

unsigned char* fftInitCplxTwiddlesStep(CFftSpecHeader* spec, int32_t m, const double* sine, int32_t sineOrder,
                                       int32_t depth, unsigned char* dst, unsigned char* initFree)
{
    return zel::fftInitCplxTwiddlesStepByRules(ZEL_FFT_LARGE_RULES, zel::EFftPlan::C, spec, m, sine, sineOrder, depth,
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
    scatterTile(dst, src, size_t(stride), size_t(rows), size_t(cols), mode);
}

} // namespace zel::fft_avx
