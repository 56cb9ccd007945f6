// The size query of levels 0 and 1 (SSE3).
#define ZEL_FFT_NS zel::fft_sse3
#define ZEL_FFT_SIZE_RULES zel::kFftSizeRulesSse3

#include "fft/kernels/RealGetSize.inl"
