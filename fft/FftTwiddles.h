#pragma once
// The pass plans of the half-size complex transforms and the twiddle table
// that a transform of the same plan reads.
//
// A complex transform of 2^m points runs a first pass of radix r1 (no
// twiddles) and later passes of radix 4 or 8 whose radices multiply to 2^m.
// Each level group follows one plan:
//   A  levels 0-1: first radix 4 when m is 4 or 6, else 8; a later pass 4
//      when the bits still to do are 2 or 4, else 8.
//   B  levels 2-3: first radix 4 when m is 4, 5, 7, 8 or 10, else 8; a later
//      pass 4 when the bits still to do are 2, 4, 5 or 7, else 8.
//   C  level 4: first radix 4 when m is 4 or at least 11, else 8; a later
//      pass 4 when the rest is 2 or 4; otherwise 8 below m = 11; at m = 11
//      8 while fewer than 5 bits are done, then 4; 4 for even m from 12; 8
//      for odd m from 13, except 4 when m >= 15 and 8 bits are done.
//
// Twiddle table of order m (fftInitCplxTwiddles): one segment per pass after
// the first, in pass order. A pass of radix R over sub-transforms of S
// points holds, for j = 0, w, 2w, ... S - w, the records of e = 1 ... R - 1,
// each w cosines then w negated sines (0 - sin) of 2 pi e (j + u)/(R S),
// u = 0 ... w - 1: w = 2 (32-byte records) under plans A and B, w = 4
// (64-byte records) under plan C. The segments take 16 (2^m - r1) bytes of
// the 16 2^m reserved. Forward transforms multiply by a twiddle, inverse
// ones by its conjugate.
//
// Thread contract: pure functions writing only the memory they are handed.

#include <cstdint>

namespace zel {

enum class EFftPlan { A, B, C };

constexpr int kFftMaxPasses = 16;

struct CFftPassPlan {
    int count = 0;                // passes, the first included
    int32_t radix[kFftMaxPasses]; // first pass first
};

// The radices of plan `plan` for 2^m points, m >= 4.
CFftPassPlan fftPassPlan(EFftPlan plan, int32_t m);

// Positions a twiddle record holds under a plan: 2, or 4 under plan C.
int32_t fftTwiddleWidth(EFftPlan plan);

// Writes the twiddle table of order m under `plan` from a sine table of
// order s >= m + 1 at dst; returns the first 64-byte boundary at or after
// dst + 16 2^m, or dst itself for m up to 3.
double* fftInitCplxTwiddles(EFftPlan plan, int32_t m, const double* sine, int32_t s, double* dst);

// The twiddle e^(-2 pi i x/P) of a quarter-wave sine table of order s, for
// a power of two P <= 2^s and 0 <= x < P: its cosine and its negated sine
// (0 - sin), each a table entry or its negation.
void fftTwiddleOf(const double* sine, int32_t s, uint64_t x, uint64_t p, double& cosine, double& negatedSine);

} // namespace zel
