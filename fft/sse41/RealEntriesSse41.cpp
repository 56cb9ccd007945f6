// The real transforms of level 3 (SSE4.1): init, forward and inverse with
// the medium path under plan B.
#define ZEL_FFT_NS zel::fft_sse41
#define ZEL_FFT_SMALL_FORWARD zel::fftSmallForwardTableSse41
#define ZEL_FFT_SMALL_INVERSE zel::fftSmallInverseTableSse41
#define ZEL_FFT_SIZE_RULES zel::kFftSizeRulesSse41
#define ZEL_FFT_PLAN zel::EFftPlan::B
#define ZEL_FFT_HALF_VEC CHalfVec2

#include "fft/kernels/RealEntries.inl"
