// The vector helpers of level 2 (SSSE3).
#define ZEL_FFT_NS zel::fft_ssse3

#include "fft/kernels/CopyBytesSsse3.inl"
#include "fft/kernels/HelpersSse.inl"
