// The spectrum products and the multiply-add of slot 0: the levels 0-1 code
// built for the x86-64 baseline, with SSE2 operations in place of SSE3's
// duplicate-load and add-subtract (same bits).
#define ZEL_FFT_NS zel::fft_sse2

#include "fft/kernels/SpectrumSse.inl"
#include "fft/kernels/MultiplyAddSse.inl"
