// The size query of level 2 (SSSE3).
#define ZEL_FFT_NS zel::fft_ssse3
#define ZEL_FFT_SIZE_RULES zel::kFftSizeRulesSsse3

#include "fft/kernels/RealGetSize.inl"
