// The small-order kernels of slot 0: the levels 0-1 code
// built for the x86-64 baseline (SSE2 operations in place of SSE3's
// duplicating load, same bits).
#define ZEL_FFT_NS zel::fft_sse2

#include "fft/FftSmallMembers.h"
#include "fft/kernels/SmallRealForward.inl"
#include "fft/kernels/SmallRealInverse.inl"
#include "fft/kernels/SmallComplexSse.inl"
#include "fft/kernels/SmallComplexSseLarge.inl"
