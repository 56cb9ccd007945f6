#pragma once
// Audio thread: the kernels allocate nothing, take no lock and make no
// system call; the records are plain data.
//
// What the output half of CSatFNShaper reads per sample, handed to its
// instruction-set kernels.

#include <cstdint>

namespace zel {

struct CSatFNOutputValues {
    double curvature, curveGain, shift, invS, negInvS2; // the bend
    double kIn, biasGain, bc, offsetIn, offsetOut, kOut;
    double inputLimit;
};

namespace avx {

// The output half four samples a step with AVX: the bits of
// CSatFNShaper::processOutputSample. Runs the whole steps of the block and
// returns how many samples it ran.
int32_t runSatFNOutput(const CSatFNOutputValues& v, const double* x, const double* rms, double* out, int32_t n);

} // namespace avx

} // namespace zel
