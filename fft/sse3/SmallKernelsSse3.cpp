// The small-order kernels of levels 0 and 1 (SSE3).
#define ZEL_FFT_NS zel::fft_sse3

#include "fft/FftSmallMembers.h"
#include "fft/kernels/SmallRealForward.inl"
#include "fft/kernels/SmallRealInverse.inl"
#include "fft/kernels/SmallComplexSse.inl"
#include "fft/kernels/SmallComplexSseLarge.inl"
