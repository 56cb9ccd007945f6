// The forward and inverse real transforms of level 2 (SSSE3).
#define ZEL_FFT_NS zel::fft_ssse3
#define ZEL_FFT_SMALL_FORWARD zel::fftSmallForwardTableSsse3
#define ZEL_FFT_SMALL_INVERSE zel::fftSmallInverseTableSsse3
#define ZEL_FFT_SMALL_LAST_ORDER 5

#include "fft/kernels/RealEntries.inl"
