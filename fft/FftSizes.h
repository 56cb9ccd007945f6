#pragma once
// The sizes a real transform needs at each level group: the spec memory, the
// initialisation buffer (orders 11 and up) and the work buffer, in bytes,
// each with room for rounding the caller's block up to 64 bytes. A level
// group divides the orders into four paths (small kernel, half-size kernel,
// medium, large) and sizes its spec for the tables of that path.
//
// Thread contract: pure functions of their arguments.

#include <cstdint>

namespace zel {

// The order classes and the large path's layout of one level group.
struct CFftSizeRules {
    int32_t lastSmallOrder;        // 0 .. this: one small kernel, no tables
    int32_t lastHalfKernelOrder;   // .. this: a half-size kernel and recombination
    int32_t lastMediumOrder;       // .. this: the medium path; above: the large path
    int32_t twoLevelRecombineFrom; // recombination tables in two-level form from this order
    // The large path, by complex order (the real order less one).
    int32_t largestKernelOrder;
    int32_t tiledFrom;        // the first complex order with a tiled bit reversal
    int32_t tileExponent;     // k: tiles of 2^k by 2^k
    uint32_t tileSpecBytes;   // tile pair list and roundings
    uint32_t tileWorkBytes;   // two tile buffers
    int8_t split[28];         // a(n): 2^a rows of 2^(n-a) values; 0 outside the large path
    int8_t blockExponent[28]; // b(n): column blocks of 2^b values
};

extern const CFftSizeRules kFftSizeRulesSse3; // levels 0 and 1
extern const CFftSizeRules kFftSizeRulesSsse3;
extern const CFftSizeRules kFftSizeRulesSse41;
extern const CFftSizeRules kFftSizeRulesAvx;

// fftRealGetSize under a level group's rules. Checks, in order: the order
// above 30 read as unsigned -15; a null size pointer -8; a flag other than
// 1, 2, 4 or 8 -16; the order above 28 -15. Writes the three sizes only on
// success. The hint does not change them.
int32_t fftRealGetSizeByRules(const CFftSizeRules& rules, int32_t order, int32_t flag, int32_t hint, uint32_t* specSize,
                              uint32_t* initSize, uint32_t* workSize);

// The spec, initialisation and work sizes of the large path for complex
// order n (the real order less one) under a level group's rules; the real
// transform's sizes add them into their totals. n must be on the large path.
void fftLargeGetSizeByRules(const CFftSizeRules& rules, int32_t n, uint32_t* specSize, uint32_t* initSize,
                            uint32_t* workSize);

// Bytes of spec memory the plain member lays down for an order, counting the
// rounding of the caller's block up to 64 bytes; at most what every level
// group reports.
uint64_t fftPlainSpecBytes(int32_t order);

} // namespace zel
