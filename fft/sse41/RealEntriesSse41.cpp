// The forward and inverse real transforms of level 3 (SSE4.1).
#define ZEL_FFT_NS zel::fft_sse41
#define ZEL_FFT_SMALL_FORWARD zel::fftSmallForwardTableSse41
#define ZEL_FFT_SMALL_INVERSE zel::fftSmallInverseTableSse41
#define ZEL_FFT_SMALL_LAST_ORDER 5

#include "fft/kernels/RealEntries.inl"
