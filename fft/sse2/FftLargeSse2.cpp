// The large path of slot 0: the levels 0-1 code built for the x86-64 baseline.
#define ZEL_FFT_NS zel::fft_sse2
#define ZEL_FFT_LARGE_RULES zel::kFftSizeRulesSse3
#define ZEL_FFT_LARGE_PLAN zel::EFftPlan::A
#define ZEL_FFT_LARGE_PREFETCH 0
#define ZEL_FFT_LARGE_OUT_OF_PLACE_UP_TO 0
#define ZEL_FFT_LARGE_COPY_STEP (8 << 20)
#define ZEL_FFT_LARGE_COPY_FIRST 17
#define ZEL_FFT_LARGE_COPY_LAST 18

#include "fft/kernels/FftLargeTransform.inl"
