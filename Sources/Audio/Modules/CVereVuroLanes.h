#pragma once
// Audio thread: the kernels allocate nothing, take no lock and make no
// system call; the records are plain data.
//
// What the side-filter routine of CVereVuroTube reads of one channel's
// settings, handed to the instruction-set kernels of the channel pair.

#include <cstdint>

namespace zel {

struct CVereVuroKneeValues {
    double s, h, t, q, e;
};

struct CVereVuroSideValues {
    CVereVuroKneeValues kneeA, kneeB;
    double gainI, biasI, gainV, biasV, offset, makeup;
    double k; // the low-pass coefficient, |k|
};

namespace avx {

// The side filter of both channels of a group, two frames a step with AVX:
// the bits of CVereVuroTube::processSideFilter on each. Runs the whole
// pairs of frames of the block and returns how many frames it ran; `state`
// holds the two channels' low-pass states in and out.
int32_t runSideFilterPair(const CVereVuroSideValues (&values)[2], double (&state)[2], const double* const main[2],
                          const double* const side[2], double* const out[2], int32_t n);

} // namespace avx

} // namespace zel
