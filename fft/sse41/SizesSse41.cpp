// The size query of level 3 (SSE4.1).
#define ZEL_FFT_NS zel::fft_sse41
#define ZEL_FFT_SIZE_RULES zel::kFftSizeRulesSse41

#include "fft/kernels/RealGetSize.inl"
