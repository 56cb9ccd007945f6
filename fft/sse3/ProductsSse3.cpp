// The spectrum products and the multiply-add of levels 0 and 1 (SSE3).
#define ZEL_FFT_NS zel::fft_sse3

#include "fft/kernels/SpectrumSse.inl"
#include "fft/kernels/MultiplyAddSse.inl"
