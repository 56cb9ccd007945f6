// The vector helpers of levels 0 and 1 (SSE3).
#define ZEL_FFT_NS zel::fft_sse3

#include "fft/kernels/CopyBytesSse3.inl"
#include "fft/kernels/HelpersSse.inl"
