#pragma once
// The frequency response of the stages a generator appends, as the filter
// operations (or, for an FIR stage, a convolution) run them.

#include "Audio/Filters/CAudioFilterGen.h"

#include <complex>

namespace zel {

// H(e^jw) of one stage at w = 2 pi f / fs: a rational stage from its lists
// (a0 = 1), a half-band stage as 0.5 (A(z^2) + z^-1 B(z^2)), an FIR stage
// from its taps.
std::complex<double> stageResponse(const CAudioFilterStage& stage, double w);

// The magnitude of all stages in series, in dB.
double stagesGainDb(const CAudioFilterStageList& stages, double f, double fs);

} // namespace zel
