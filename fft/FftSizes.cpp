#include "fft/FftSizes.h"

#include "fft/FftSpec.h"
#include "fft/FftStatus.h"

namespace zel {

// clang-format off
// Split a(n) and block exponent b(n) by complex order 0 to 27, given for
// orders 15 to 22: zero below the large path, order 22's value up to 27.
#define ZEL_FFT_BY_LARGE_ORDER(o15, o16, o17, o18, o19, o20, o21, o22) \
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, o15, o16, o17, o18, o19, o20, o21, o22, o22, o22, o22, o22, o22}

// Last small, last half-size-kernel and last medium order, two-level
// recombination from; largest kernel order, tiled from, tile exponent, tile
// spec and work bytes; splits; block exponents.
const CFftSizeRules kFftSizeRulesSse3 = {5, 6, 15, 18, 14, 19, 6, 4160, 131072,
                                         ZEL_FFT_BY_LARGE_ORDER(4, 4, 4, 4, 6, 6, 8, 8),
                                         ZEL_FFT_BY_LARGE_ORDER(8, 10, 10, 10, 13, 13, 14, 14)};
const CFftSizeRules kFftSizeRulesSsse3 = {5, 6, 17, 17, 16, 18, 5, 1088, 32768,
                                          ZEL_FFT_BY_LARGE_ORDER(0, 0, 6, 6, 6, 7, 8, 8),
                                          ZEL_FFT_BY_LARGE_ORDER(0, 0, 10, 10, 10, 11, 13, 13)};
const CFftSizeRules kFftSizeRulesSse41 = {5, 6, 17, 19, 16, 18, 5, 1088, 32768,
                                          ZEL_FFT_BY_LARGE_ORDER(0, 0, 6, 6, 8, 8, 8, 8),
                                          ZEL_FFT_BY_LARGE_ORDER(0, 0, 10, 10, 13, 13, 13, 13)};
const CFftSizeRules kFftSizeRulesAvx = {4, 7, 18, 17, 17, 18, 5, 1088, 32768,
                                        ZEL_FFT_BY_LARGE_ORDER(0, 0, 0, 4, 4, 4, 4, 8),
                                        ZEL_FFT_BY_LARGE_ORDER(0, 0, 0, 9, 9, 9, 9, 13)};

#undef ZEL_FFT_BY_LARGE_ORDER
// clang-format on

namespace {

// Sizes in 64 bits: the tables of the largest orders pass 2^31 bytes before
// they are halved again.
struct CSizes {
    uint64_t spec = 0, init = 0, work = 0;
};

uint64_t clearLow6(uint64_t bytes)
{
    return bytes & ~uint64_t(63);
}

uint64_t roundUp64(uint64_t bytes)
{
    return clearLow6(bytes + 63);
}

uint64_t pow2(int32_t exponent)
{
    return uint64_t(1) << exponent;
}

// One level of the large path's recursion: the rows' kernel tables (or the
// next level down), this level's depth table and the column block.
CSizes largeLevelSizes(const CFftSizeRules& rules, int32_t m)
{
    const int32_t rows = m - rules.split[m];
    CSizes sizes;
    if (rows > rules.largestKernelOrder) {
        sizes = largeLevelSizes(rules, rows);
    } else {
        sizes.spec = clearLow6(16 * pow2(rows) + 79);
        sizes.work = clearLow6(16 * pow2(rows) + 63);
    }
    sizes.spec += 16 * pow2(m - 1);
    const uint64_t columnBlock = 16 * pow2(rules.blockExponent[m]);
    if (sizes.work < columnBlock)
        sizes.work = columnBlock;
    return sizes;
}

// The large path for complex order n, with its bit-reversal tables.
CSizes largeSizes(const CFftSizeRules& rules, int32_t n)
{
    CSizes sizes = largeLevelSizes(rules, n);
    if (n >= rules.tiledFrom) {
        sizes.spec += 4 * pow2(n - 2 * rules.tileExponent) + rules.tileSpecBytes;
        if (sizes.work < rules.tileWorkBytes)
            sizes.work = rules.tileWorkBytes;
    } else {
        sizes.spec += clearLow6((pow2(n) & ~uint64_t(3)) + 67);
    }
    return sizes;
}

// The tables in front of the recombination tables, by path.
CSizes halfSizeSizes(const CFftSizeRules& rules, int32_t order)
{
    const int32_t half = order - 1;
    if (order <= rules.lastHalfKernelOrder)
        return {};
    if (order <= rules.lastMediumOrder) {
        const uint64_t twiddles = 16 * pow2(half);
        CSizes sizes;
        sizes.spec = clearLow6(twiddles + 79) + clearLow6((pow2(half) & ~uint64_t(3)) + 67);
        sizes.work = roundUp64(twiddles);
        return sizes;
    }
    return largeSizes(rules, half);
}

CSizes realSizes(const CFftSizeRules& rules, int32_t order)
{
    if (order <= rules.lastSmallOrder)
        return {200, 0, 0};
    const CSizes half = halfSizeSizes(rules, order);
    const uint64_t recombination =
        order >= rules.twoLevelRecombineFrom ? clearLow6(16 * pow2(order - 11) + 8255) : roundUp64(4 * pow2(order));
    CSizes sizes;
    sizes.spec = half.spec + 2 * recombination + 256;
    sizes.init = order > 10 ? clearLow6(2 * pow2(order) + 71) + half.init + 64 : 0;
    sizes.work = half.work > 0 ? half.work + 64 : 0;
    return sizes;
}

} // namespace

int32_t fftRealGetSizeByRules(const CFftSizeRules& rules, int32_t order, int32_t flag, int32_t /*hint*/,
                              uint32_t* specSize, uint32_t* initSize, uint32_t* workSize)
{
    if (uint32_t(order) > 30)
        return kFftBadOrder;
    if (specSize == nullptr || initSize == nullptr || workSize == nullptr)
        return kFftNullPointer;
    if (!fftIsScalingFlag(flag))
        return kFftBadFlag;
    if (order > kFftMaxOrder)
        return kFftBadOrder;
    const CSizes sizes = realSizes(rules, order);
    *specSize = uint32_t(sizes.spec);
    *initSize = uint32_t(sizes.init);
    *workSize = uint32_t(sizes.work);
    return kFftOk;
}

void fftLargeGetSizeByRules(const CFftSizeRules& rules, int32_t n, uint32_t* specSize, uint32_t* initSize,
                            uint32_t* workSize)
{
    const CSizes sizes = largeSizes(rules, n);
    *specSize = uint32_t(sizes.spec);
    *initSize = uint32_t(sizes.init);
    *workSize = uint32_t(sizes.work);
}

uint64_t fftPlainSpecBytes(int32_t order)
{
    const uint64_t rounding = kFftAlignment - 1;
    if (order <= 10)
        return rounding + kFftSpecHeaderBytes;
    const uint64_t sineTable = 8 * (pow2(order - 2) + 1);
    return rounding + roundUp64(kFftSpecHeaderBytes) + sineTable;
}

} // namespace zel
