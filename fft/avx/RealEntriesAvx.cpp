// The real transforms of level 4 (AVX): init, forward and inverse with
// the medium path under plan C, four positions a vector.
#define ZEL_FFT_NS zel::fft_avx
#define ZEL_FFT_SMALL_FORWARD zel::fftSmallForwardTableAvx
#define ZEL_FFT_SMALL_INVERSE zel::fftSmallInverseTableAvx
#define ZEL_FFT_SIZE_RULES zel::kFftSizeRulesAvx
#define ZEL_FFT_PLAN zel::EFftPlan::C
#define ZEL_FFT_HALF_VEC CHalfVec4

#include "fft/kernels/RealEntries.inl"
