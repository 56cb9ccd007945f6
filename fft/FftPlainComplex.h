#pragma once
// The plain level's complex transform: the reference that the complex
// kernels of every level are measured against (tests and the probe), made
// of the plain real transforms. Allocates; not for the audio thread.

#include "fft/FftSmallKernels.h"

#include <cstdint>

namespace zel::fft_plain {

// The unscaled complex transform of 2^order interleaved values, order 0 to
// 20: forward e^(-2 pi i kn/M), inverse e^(+2 pi i kn/M). With the real
// transforms X of the real parts and Y of the imaginary parts, Z = X + i Y;
// the inverse is the conjugate of the forward transform of the conjugate.
// src and dst may be the same array.
void complexTransform(EFftDirection direction, const double* src, double* dst, int32_t order);

} // namespace zel::fft_plain
