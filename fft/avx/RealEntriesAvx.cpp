// The forward and inverse real transforms of level 4 (AVX): the small kernels up to order 4.
#define ZEL_FFT_NS zel::fft_avx
#define ZEL_FFT_SMALL_FORWARD zel::fftSmallForwardTableAvx
#define ZEL_FFT_SMALL_INVERSE zel::fftSmallInverseTableAvx
#define ZEL_FFT_SMALL_LAST_ORDER 4

#include "fft/kernels/RealEntries.inl"
