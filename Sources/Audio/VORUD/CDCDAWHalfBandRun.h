#pragma once
// Audio thread: the kernels allocate nothing, take no lock and make no
// system call; the records are plain data.
//
// The working copy of a half-band state (CDCDAWHalfBandState) for one call:
// for each signal j (0 the input, j the output of section j) the values of
// the last two samples, the direct chain A in the low lane and the delayed
// chain B in the high one. Sample n reads and overwrites the set that holds
// n - 2, so the two sets take turns and nothing shifts.

#include <cstdint>

namespace zel {

using CHalfBandLanes = double __attribute__((vector_size(16)));

template<int K> struct CHalfBandRun {
    CHalfBandLanes coeffs[K];         // {a_j, b_j}
    CHalfBandLanes history[2][K + 1]; // [set][signal]
    double zB;                        // chain B's output of the previous sample
};

namespace avx {

// Both channels' runs over n > 0 samples in one 256-bit vector, {A, B} of
// the left channel in the low half and of the right one in the high half;
// the bits of running each alone. `in` and `out` must be distinct.
template<int K>
void runHalfBandPair(CHalfBandRun<K>& left, CHalfBandRun<K>& right, const double* const in[2], double* const out[2],
                     int32_t n);

} // namespace avx

} // namespace zel
