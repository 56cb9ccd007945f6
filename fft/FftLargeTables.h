#pragma once
// The tables of the large-order path (complex orders n = 15 to 27 at levels
// 0 and 1, 17 to 27 at levels 2 and 3), written by the builders below into
// the spec at init and only read by the transforms of the same level:
//
//   table start:  the bit-reversal table of order n (below the tiled
//                 threshold), or the tile table and the in-tile pair list;
//   then:         the kernel twiddle table of the row order of the deepest
//                 recursion level (the header's complexTwiddles);
//   then:         the depth tables of the joining passes, deepest first, the
//                 table of depth 0 last (the header's depthTables[]).
//
// Every part starts at a 64-byte boundary. The builders are shared by the
// level groups, which differ only in their size rules (FftSizes.h) and the
// pass plan of their kernel twiddle table (FftTwiddles.h).
//
// Thread contract: each builder writes only the memory it is handed.

#include "fft/FftSizes.h"
#include "fft/FftSpec.h"
#include "fft/FftTwiddles.h"

#include <cstdint>

namespace zel {

// Twiddle records at levels 0 to 3: two neighbouring positions in split-pair
// form (cos, cos, -sin, -sin), 32 bytes; level 4 has four (64 bytes).
constexpr int32_t kFftLargeRecordDoubles = 4;

// The radices of the joining passes of split a: a = 4: 4, 4; a = 6: 4, 4, 4;
// a = 7: 8, 4, 4; a = 8: 8, 8, 4. Writes them to radices (room for 4) and
// returns their count. The last pass is always a radix-4 pass.
int32_t fftLargeSchedule(int32_t split, int32_t* radices);

// The pair list of the in-tile reversal over `bits` bits (2k): pairs
// (4μ, 4ν), μ < ν = rev(μ) over bits - 2 bits, in increasing μ, then 0; the
// self-reversed 4μ from entry Q - 1 down, then 0 at entry Q (Q =
// 2^(bits-2)). Returns the first 64-byte boundary after entry Q; with bits
// below 2 writes nothing and returns dst.
uint32_t* fftLargeBuildBitRevPairs(int32_t bits, uint32_t* dst);

// The tile table (2^(n-2k) entries rev(j)·2^k) followed by the pair list of
// 2k bits. Returns the first 64-byte boundary after the pair list.
uint32_t* fftLargeBuildBitRevTable(int32_t n, int32_t k, uint32_t* dst);

// The depth table of one level of order m: the records of every column
// block and every joining pass in the order the passes read them, `width`
// positions a record (the plan's fftTwiddleWidth). Returns the first byte
// after the records (the table reserves 16·2^(m-1) bytes).
double* fftLargeBuildDepthTable(const CFftSizeRules& rules, int32_t m, const double* sine, int32_t sineOrder,
                                int32_t width, double* dst);

// One level of the large path's set-up at `depth`: the rows' kernel table
// (or the next level down), then this level's depth table at the returned
// start t; sets the header's complexTwiddles, depthTables[depth] and work
// size. Returns t + 16·2^(m-1).
unsigned char* fftInitCplxTwiddlesStepByRules(const CFftSizeRules& rules, EFftPlan plan,
                                              CFftSpecHeader* spec, int32_t m, const double* sine, int32_t sineOrder,
                                              int32_t depth, unsigned char* dst, unsigned char* initFree);

// The large path's part of init for complex order n: the bit-reversal tables
// at tableStart, then the twiddle tables, and the work size. Returns the
// address after the region (where the forward recombination table follows).
unsigned char* fftLargeInitByRules(const CFftSizeRules& rules, EFftPlan plan,
                                   CFftSpecHeader* spec, int32_t n,
                                   const double* sine, int32_t sineOrder, unsigned char* tableStart,
                                   unsigned char* initFree);

} // namespace zel
