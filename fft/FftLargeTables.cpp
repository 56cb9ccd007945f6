/*
 * Lays the large path's tables one after another from a start address and records their positions
 * and the work size in the spec header. fftLargeInitByRules writes the bit-reversal tables first;
 * a recursion then goes down to a row order the kernel can take, writes that kernel's twiddles,
 * and appends one depth table per level on the way back up. Each step returns the address where
 * the next table starts, so the order of calls is the memory layout.
 */
#include "fft/FftLargeTables.h"

#include "fft/FftTables.h"

#include <cstddef>
#include <cstdint>

namespace zel {

namespace {

uint64_t pow2(int32_t exponent)
{
    return uint64_t(1) << exponent;
}

// The next value of a counter that runs in bit-reversed order over `bits`
// bits: clear the set top bits from the highest down, then set the first
// clear one.
uint32_t reversedIncrement(uint32_t r, int32_t bits)
{
    // Over 3 bits the values run 0, 4, 2, 6, 1: from 6 (binary 110) the two top bits are cleared
    // and the lowest is set. All ones wraps to 0. bits must be at least 1, or the shift count is
    // negative; the callers' loops do not run at 0 bits.
    uint32_t bit = uint32_t(1) << (bits - 1);
    while ((r & bit) != 0) {
        r ^= bit;
        bit >>= 1;
    }
    return r | bit;
}

} // namespace

int32_t fftLargeSchedule(int32_t split, int32_t* radices)
{
    int32_t count = 0;
    for (int32_t done = 0; done < split;) {
        // Radix 4 is taken once 2, 4 or 6 bits remain, so radix-8 passes come first: split 7 has
        // 7, 4, then 2 left and gives 8, 4, 4.
        const bool radix4 = split == done + 2 || split == done + 4 || split == done + 6;
        radices[count++] = radix4 ? 4 : 8;
        done += radix4 ? 2 : 3;
    }
    return count;
}

uint32_t* fftLargeBuildBitRevPairs(int32_t bits, uint32_t* dst)
{
    if (bits < 2)
        return dst;
    const uint32_t q = uint32_t(1) << (bits - 2);
    uint32_t* front = dst;
    uint32_t* back = dst + q - 1;
    uint32_t nu = 0;
    // Index 0 is left out because 0 ends both lists. The other q - 1 indices fill one entry
    // apiece, which leaves exactly one slot between the two ends for the front list's 0. With 5
    // bits the result is 4, 16, 12, 24, 0, 28, 20, 8, 0.
    for (uint32_t mu = 1; mu < q; ++mu) {
        nu = reversedIncrement(nu, bits - 2);
        if (mu < nu) {
            *front++ = 4 * mu;
            *front++ = 4 * nu;
        } else if (mu == nu) {
            *back-- = 4 * mu;
        }
    }
    *front = 0;
    dst[q] = 0;
    return fftAlignUp(dst + q + 1);
}

uint32_t* fftLargeBuildBitRevTable(int32_t n, int32_t k, uint32_t* dst)
{
    const int32_t bits = n - 2 * k;
    const uint32_t tiles = uint32_t(1) << bits;
    dst[0] = 0;
    uint32_t r = 0;
    for (uint32_t i = 1; i < tiles; ++i) {
        r = reversedIncrement(r, bits);
        dst[i] = r << k;
    }
    return fftLargeBuildBitRevPairs(2 * k, dst + tiles);
}

double* fftLargeBuildDepthTable(const CFftSizeRules& rules, int32_t m, const double* sine, int32_t sineOrder,
                                int32_t width, double* dst)
{
    const uint64_t w = uint64_t(width);
    const int32_t a = rules.split[m];
    const uint64_t rowLength = pow2(m - a), columns = pow2(rules.blockExponent[m] - a);
    int32_t radices[4];
    const int32_t passes = fftLargeSchedule(a, radices);
    double* out = dst;
    for (uint64_t c0 = 0; c0 < rowLength; c0 += columns) {
        uint64_t product = 1;
        for (int32_t pass = 0; pass < passes; ++pass) {
            const bool last = pass == passes - 1;
            const uint64_t radix = uint64_t(radices[pass]);
            const uint64_t span = columns * product, d = radix * product * rowLength;
            const uint64_t positions = last ? span / 2 : span;
            const uint64_t powers = last ? 2 : radix - 1;
            for (uint64_t q = 0; q < positions; q += w) {
                for (uint64_t e = 1; e <= powers; ++e) {
                    for (uint64_t u = 0; u < w; ++u) {
                        const uint64_t position = q + u;
                        // Maps a place in the gathered block to its index in the joined sequence:
                        // with 32 columns, rows of 16384 and c0 = 32, position 33 gives 16384 + 32
                        // + 1 = 16417.
                        const uint64_t p = (position / columns) * rowLength + c0 + position % columns;
                        fftTwiddleOf(sine, sineOrder, (e * p) % d, d, out[u], out[w + u]);
                    }
                    out += 2 * w;
                }
            }
            product *= radix;
        }
    }
    return out;
}

unsigned char* fftInitCplxTwiddlesStepByRules(const CFftSizeRules& rules, EFftPlan plan,
                                              CFftSpecHeader* spec, int32_t m, const double* sine, int32_t sineOrder,
                                              int32_t depth, unsigned char* dst, unsigned char* initFree)
{
    const int32_t rows = m - rules.split[m];
    unsigned char* table;
    if (rows <= rules.largestKernelOrder) {
        spec->complexTwiddles = dst;
        table = reinterpret_cast<unsigned char*>(
            fftInitCplxTwiddles(plan, rows, sine, sineOrder, reinterpret_cast<double*>(dst)));
        spec->workSize = int32_t(fftAlignUp(uintptr_t(16) << rows));
    } else {
        table = fftInitCplxTwiddlesStepByRules(rules, plan, spec, rows, sine, sineOrder, depth + 1, dst,
                                               initFree);
    }
    spec->depthTables[depth] = table;
    fftLargeBuildDepthTable(rules, m, sine, sineOrder, fftTwiddleWidth(plan), reinterpret_cast<double*>(table));
    // Room for 2^blockExponent gathered values of 16 bytes: exponent 9 needs 8192 bytes.
    const int32_t columnBlock = int32_t(16) << rules.blockExponent[m];
    if (spec->workSize < columnBlock)
        spec->workSize = columnBlock;
    // Steps over the reserved size, not the written one: for m = 18 and split 4 the records fill
    // 1835008 of 2097152 bytes.
    return table + (size_t(16) << (m - 1));
}

unsigned char* fftLargeInitByRules(const CFftSizeRules& rules, EFftPlan plan,
                                   CFftSpecHeader* spec, int32_t n,
                                   const double* sine, int32_t sineOrder, unsigned char* tableStart,
                                   unsigned char* initFree)
{
    uint32_t* start = reinterpret_cast<uint32_t*>(tableStart);
    const bool tiled = n >= rules.tiledFrom;
    uint32_t* next = tiled ? fftLargeBuildBitRevTable(n, rules.tileExponent, start) : fftBuildBitRevTable(n, start);
    unsigned char* end = fftInitCplxTwiddlesStepByRules(rules, plan, spec, n, sine, sineOrder, 0,
                                                        reinterpret_cast<unsigned char*>(next), initFree);
    // Has to follow the step above, whose deepest level assigns workSize outright and would
    // overwrite a value raised earlier.
    if (tiled && spec->workSize < int32_t(rules.tileWorkBytes))
        spec->workSize = int32_t(rules.tileWorkBytes);
    return end;
}

} // namespace zel
