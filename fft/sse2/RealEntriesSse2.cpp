// The real transforms of slot 0: levels 0 and 1 built for the x86-64 baseline: init, forward and inverse with
// the medium path under plan A.
#define ZEL_FFT_NS zel::fft_sse2
#define ZEL_FFT_SMALL_FORWARD zel::fftSmallForwardTableSse2
#define ZEL_FFT_SMALL_INVERSE zel::fftSmallInverseTableSse2
#define ZEL_FFT_SIZE_RULES zel::kFftSizeRulesSse3
#define ZEL_FFT_PLAN zel::EFftPlan::A
#define ZEL_FFT_HALF_VEC CHalfVec2

#include "fft/kernels/RealEntries.inl"
