#pragma once
// The large path of level 4 (AVX): the complex transform of M = 2^n values
// (n = the real order less one, 18 to 27) behind the real transforms of
// orders 19 to 28. The members of FftLarge.h in zel::fft_avx, plus the
// column passes below.
//
// The transform: bit-reverse the M values (32 × 32 tiles, each reversed
// inside by the 1024-value pair list), view them as 2^S rows of 2^(n-S)
// values (S = 4 for n 18 to 21, 8 from 22), transform each row with the
// block kernel (2^14 to 2^17 values; rows of 2^18 and 2^19 by the same
// method one depth further), then combine the rows by column stages on
// tiles of 32 columns gathered into the work buffer: radix 4, 4 (S = 4) or
// radix 8, 8, 4 (S = 8). The spec's factor multiplies each row right after
// its block kernel when the direction's scaling field is 1.
//
// Layouts: interleaved (re, im) at the boundaries; split blocks of four
// (re 4p .. 4p+3, then im 4p .. 4p+3, 64 bytes) from the block kernels to
// the last scatter of the top level. Twiddle records: four positions, four
// cosines then four negated sines (64 bytes).
//
// Block kernels (fftLargeCplxForward / fftLargeCplxInverse, data, n,
// twiddles, work, final): in place, input bit-reversed and interleaved,
// output natural, interleaved when final is 1, else split blocks of four;
// data off a 32-byte boundary runs through work (16 n bytes). Passes of
// plan C (FftTwiddles.h), those below span 1024 block by block.
//
// Nothing here checks its arguments. Thread contract: reentrant; tables are
// only read; each call needs its own arrays and work buffer. Nothing
// allocates or makes a system call.

#include "fft/FftLarge.h"

#include <cstdint>

namespace zel::fft_avx {

// One radix-4 column stage in place over `count` groups of 4·span values
// (split blocks of four; rows 0 to 3 of a group are legs 0, 2, 1, 3). With
// count above 1 each group rereads the records of powers 1, 2, 3 of every
// four positions; with count 1 (the last stage) the records hold powers 1
// and 2 for the first span/2 positions only, and the second half turns them
// by e^(-iπ/4) and -i. The inverse uses the conjugates.
void fftColumnPassRadix4(double* data, uint32_t span, uint32_t count, const double* twiddles);
void fftColumnPassRadix4Inverse(double* data, uint32_t span, uint32_t count, const double* twiddles);

// One radix-8 column stage over `groups` groups of 8·span values from `in`
// to `out` (in place when they are equal): leg m multiplied by the power
// rev3(m) of the position's twiddle, records of powers 1 to 7 for every
// four positions (448 bytes).
void fftColumnPassRadix8(const double* in, double* out, uint32_t span, uint32_t groups, const double* twiddles);
void fftColumnPassRadix8Inverse(const double* in, double* out, uint32_t span, uint32_t groups, const double* twiddles);

} // namespace zel::fft_avx
