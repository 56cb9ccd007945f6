// The real transforms of level 2 (SSSE3): init, forward and inverse with
// the medium path under plan B.
#define ZEL_FFT_NS zel::fft_ssse3
#define ZEL_FFT_SMALL_FORWARD zel::fftSmallForwardTableSsse3
#define ZEL_FFT_SMALL_INVERSE zel::fftSmallInverseTableSsse3
#define ZEL_FFT_SIZE_RULES zel::kFftSizeRulesSsse3
#define ZEL_FFT_PLAN zel::EFftPlan::B
#define ZEL_FFT_HALF_VEC CHalfVec2

#include "fft/kernels/RealEntries.inl"
