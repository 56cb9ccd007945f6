// The spectrum products and the multiply-add of level 2 (SSSE3).
#define ZEL_FFT_NS zel::fft_ssse3

#include "fft/kernels/SpectrumSse.inl"
#include "fft/kernels/MultiplyAddSse.inl"
