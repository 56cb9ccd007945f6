// The small-order kernels of level 3 (SSE4.1).
#define ZEL_FFT_NS zel::fft_sse41

#include "fft/FftSmallMembers.h"
#include "fft/kernels/SmallRealForward.inl"
#include "fft/kernels/SmallRealInverse.inl"
#include "fft/kernels/SmallComplexSse.inl"
#include "fft/kernels/SmallComplexSseLarge.inl"
