// The bit reversal of the large path, shared by the level groups (the
// whole-array reversals over the half-size bit-reversal table, the pair-list
// reversal inside a tile, the tiled reversal of the transforms) with the
// row copies between an array and a gathered block. Moves whole complex
// values with 16-byte loads and stores, aligned ones when the arrays allow.
// The including source defines ZEL_FFT_NS, ZEL_FFT_LARGE_RULES,
// ZEL_FFT_LARGE_OUT_OF_PLACE_UP_TO (the last complex order of the tiled
// reversal out of place; 0: never), ZEL_FFT_LARGE_COPY_STEP (bytes of one
// copy step before an in-place tiled reversal) and ZEL_FFT_LARGE_COPY_FIRST
// and ZEL_FFT_LARGE_COPY_LAST (the complex orders below the tiled threshold
// that copy, then reverse in place; FIRST > LAST: none), and includes
// FftLarge.h, FftLevels.h, FftSizes.h and SimdSse.h first.

namespace ZEL_FFT_NS {

namespace {

using zel::CFftSpecHeader;

template<bool Aligned> inline void swapAt(double* data, size_t i, size_t j)
{
    const __m128d a = loadPd<Aligned>(data + 2 * i), b = loadPd<Aligned>(data + 2 * j);
    storePd<Aligned>(data + 2 * i, b);
    storePd<Aligned>(data + 2 * j, a);
}

constexpr size_t kReversed2[4] = {0, 2, 1, 3};

// Position α·M/4 + 4μ + β of the bit reversal's groups: rev of it is
// rev(β)·M/4 + 4·rev(μ) + rev(α). Entry μ of the table (μ < M/16) holds
// 8·rev(μ).
template<bool Aligned> void bitRevInPlace(double* data, size_t count, const uint32_t* table)
{
    if (count == 8) {
        swapAt<Aligned>(data, 1, 4);
        swapAt<Aligned>(data, 3, 6);
        return;
    }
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
template<bool Aligned> void bitRevCopy(const double* src, double* dst, size_t count, const uint32_t* table)
{
    if (count == 8) {
        for (size_t i = 0; i < 8; ++i)
            storePd<Aligned>(dst + 2 * i, loadPd<Aligned>(src + 2 * i));
        bitRevInPlace<Aligned>(dst, count, table);
        return;
    }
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
template<bool Aligned> void bitRevSwapPairs(double* data, size_t count, const uint32_t* pairs)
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

// rows × cols values between runs `fromStride` and `toStride` values apart,
// four values (two split blocks) a step: a gather into a contiguous block
// (toStride = cols) or a plain scatter back (fromStride = cols).
template<bool Aligned>
void copyRows(const double* src, size_t fromStride, double* dst, size_t toStride, size_t rows, size_t cols)
{
    for (size_t r = 0; r < rows; ++r) {
        const double* from = src + 2 * r * fromStride;
        double* to = dst + 2 * r * toStride;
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

template<bool Aligned> void gatherRows(const double* src, double* dst, size_t stride, size_t rows, size_t cols)
{
    copyRows<Aligned>(src, stride, dst, cols, rows, cols);
}

// The tiled reversal in place: tile j (columns j·2^k of the 2^k rows of M/2^k
// values) and the tile at columns entry j trade places, each reversed
// inside by the pair list; a pair is handled once, at its lower index.
template<bool Aligned>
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
            copyRows<Aligned>(first, side, data + 2 * column, stride, side, side);
            continue;
        }
        gatherRows<Aligned>(data + 2 * partner, second, stride, side, side);
        bitRevSwapPairs<true>(second, side * side, pairs);
        copyRows<Aligned>(first, side, data + 2 * partner, stride, side, side);
        copyRows<Aligned>(second, side, data + 2 * column, stride, side, side);
    }
}

template<bool Aligned>
void bitRevTiledCopy(const double* src, double* dst, size_t count, const uint32_t* table, int32_t n, int32_t k,
                     double* work)
{
    const size_t side = size_t(1) << k, tiles = size_t(1) << (n - 2 * k), stride = count >> k;
    const uint32_t* pairs = table + tiles;
    for (size_t j = 0; j < tiles; ++j) {
        gatherRows<Aligned>(src + 2 * size_t(table[j]), work, stride, side, side);
        bitRevSwapPairs<true>(work, side * side, pairs);
        copyRows<Aligned>(work, side, dst + 2 * (j << k), stride, side, side);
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
    const zel::CFftSizeRules& rules = ZEL_FFT_LARGE_RULES;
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

} // namespace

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

} // namespace ZEL_FFT_NS
