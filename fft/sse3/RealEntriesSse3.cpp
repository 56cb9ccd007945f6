// The real transforms of levels 0 and 1 (SSE3): init, forward and inverse with
// the medium path under plan A.
#define ZEL_FFT_NS zel::fft_sse3
#define ZEL_FFT_SMALL_FORWARD zel::fftSmallForwardTableSse3
#define ZEL_FFT_SMALL_INVERSE zel::fftSmallInverseTableSse3
#define ZEL_FFT_SIZE_RULES zel::kFftSizeRulesSse3
#define ZEL_FFT_PLAN zel::EFftPlan::A
#define ZEL_FFT_HALF_VEC CHalfVec2

#include "fft/kernels/RealEntries.inl"
