// The size query of slot 0: levels 0 and 1 built for the x86-64 baseline.
#define ZEL_FFT_NS zel::fft_sse2
#define ZEL_FFT_SIZE_RULES zel::kFftSizeRulesSse3

#include "fft/kernels/RealGetSize.inl"
