// The forward and inverse real transforms of slot 0: levels 0 and 1 built for the x86-64 baseline.
#define ZEL_FFT_NS zel::fft_sse2
#define ZEL_FFT_SMALL_FORWARD zel::fftSmallForwardTableSse2
#define ZEL_FFT_SMALL_INVERSE zel::fftSmallInverseTableSse2
#define ZEL_FFT_SMALL_LAST_ORDER 5

#include "fft/kernels/RealEntries.inl"
