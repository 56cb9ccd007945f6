// The size query of level 4 (AVX).
#define ZEL_FFT_NS zel::fft_avx
#define ZEL_FFT_SIZE_RULES zel::kFftSizeRulesAvx

#include "fft/kernels/RealGetSize.inl"
