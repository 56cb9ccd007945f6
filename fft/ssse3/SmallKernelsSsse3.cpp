// The small-order kernels of level 2 (SSSE3).
#define ZEL_FFT_NS zel::fft_ssse3

#include "fft/FftSmallMembers.h"
#include "fft/kernels/SmallRealForward.inl"
#include "fft/kernels/SmallRealInverse.inl"
#include "fft/kernels/SmallComplexSse.inl"
#include "fft/kernels/SmallComplexSseLarge.inl"
