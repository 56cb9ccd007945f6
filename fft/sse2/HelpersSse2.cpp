// The vector helpers of slot 0: the levels 0-1 code built for the x86-64
// baseline.
#define ZEL_FFT_NS zel::fft_sse2

#include "fft/kernels/CopyBytesSse3.inl"
#include "fft/kernels/HelpersSse.inl"
