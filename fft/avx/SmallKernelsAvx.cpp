// The small-order kernels of level 4 (AVX): the real
// kernels and the complex kernels of 1, 2 and 4 points are the code of
// levels 0 to 3 built with VEX encoding (the same bits); the complex kernels
// of 8 points and more are 256 bits wide, up to 64 points.
#define ZEL_FFT_NS zel::fft_avx

#include "fft/FftSmallMembers.h"
#include "fft/kernels/SmallRealForward.inl"
#include "fft/kernels/SmallRealInverse.inl"
#include "fft/kernels/SmallComplexSse.inl"
#include "fft/kernels/SmallComplexAvx.inl"
