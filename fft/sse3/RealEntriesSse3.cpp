// The forward and inverse real transforms of levels 0 and 1 (SSE3).
#define ZEL_FFT_NS zel::fft_sse3
#define ZEL_FFT_SMALL_FORWARD zel::fftSmallForwardTableSse3
#define ZEL_FFT_SMALL_INVERSE zel::fftSmallInverseTableSse3
#define ZEL_FFT_SMALL_LAST_ORDER 5

#include "fft/kernels/RealEntries.inl"
