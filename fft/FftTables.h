#pragma once
// The tables a real transform's spec carries for its half-size complex
// transform and its recombination, built by fftRealInit and only read
// afterwards. Every value comes from a quarter-wave sine table of sine order
// s >= n (FftSineTable.h): sin(2 pi j/N) is entry j t and cos(2 pi j/N)
// entry (N/4 - j) t, t = 2^(s - n); no builder calls the math library.
// Each builder returns the first 64-byte boundary at or after the end of
// what it wrote, where the next table begins.
//
// Recombination tables of order n (N = 2^n, Q = N/4), in one of two forms:
// - one-level (n below the level's two-level order): Q/2 records of four
//   doubles, one per odd k = 1, 3, ..., Q - 1, serving bins k and k + 1:
//     forward  0.5 cos(2 pi k/N), 0.5 cos(2 pi (k+1)/N),
//              0.5 - 0.5 sin(2 pi k/N), 0.5 - 0.5 sin(2 pi (k+1)/N)
//     inverse  cos, cos, 0 - sin, 0 - sin of the same angles;
// - two-level: 256 fine records (cos, cos, 0 - sin, 0 - sin) of k = 1 ...
//   512 without the factor 0.5, then from double 1024 on N/2048 coarse
//   pairs (cos, 0 - sin) of 2 pi 512 c/N; bin 512 c + f (1 <= f <= 512)
//   turns by coarse pair c times fine value f. Both directions hold the
//   same two-level table.
// Every negated sine is 0 - sin, so that coarse pair 0 is (1.0, +0.0).
//
// Thread contract: pure functions writing only the memory they are handed.

#include <cstdint>

namespace zel {

// Bytes of the recombination table of `order` under a level whose tables
// take the two-level form from `twoLevelFrom`.
uint64_t fftRecombineTableBytes(int32_t order, int32_t twoLevelFrom);

// The bit-reversal table of complex order m >= 2: M = 2^(m-2) entries, entry
// i = 2 rev(i) with rev reversing the m - 2 low bits (an offset in doubles),
// then a closing 0. For m < 2 nothing is written and out is returned.
uint32_t* fftBuildBitRevTable(int32_t m, uint32_t* out);

// The forward (fftInitRecombineTable) and inverse (fftInitTwiddleTable)
// recombination tables of order n >= 3 from a sine table of order s >= n.
double* fftInitRecombineTable(int32_t n, const double* sine, int32_t s, double* out, int32_t twoLevelFrom);
double* fftInitTwiddleTable(int32_t n, const double* sine, int32_t s, double* out, int32_t twoLevelFrom);

} // namespace zel
