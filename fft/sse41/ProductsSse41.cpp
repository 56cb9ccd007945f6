// The spectrum products and the multiply-add of level 3 (SSE4.1).
#define ZEL_FFT_NS zel::fft_sse41

#include "fft/kernels/SpectrumSse.inl"
#include "fft/kernels/MultiplyAddSse.inl"
