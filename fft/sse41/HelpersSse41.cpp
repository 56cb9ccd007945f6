// The vector helpers of level 3 (SSE4.1).
#define ZEL_FFT_NS zel::fft_sse41

#include "fft/kernels/CopyBytesSsse3.inl"
#include "fft/kernels/HelpersSse.inl"
