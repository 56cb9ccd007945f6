// The large path of level 2 (SSSE3).
#define ZEL_FFT_NS zel::fft_ssse3
#define ZEL_FFT_LARGE_RULES zel::kFftSizeRulesSsse3
#define ZEL_FFT_LARGE_PLAN zel::EFftPlan::B
#define ZEL_FFT_LARGE_PREFETCH 1
#define ZEL_FFT_LARGE_OUT_OF_PLACE_UP_TO 21
#define ZEL_FFT_LARGE_COPY_STEP (64 << 20)
// With first 1 above last 0, no order lies between the bounds, unlike 17 to 18 in fft_sse3.
#define ZEL_FFT_LARGE_COPY_FIRST 1
#define ZEL_FFT_LARGE_COPY_LAST 0

#include "fft/kernels/FftLargeTransform.inl"
