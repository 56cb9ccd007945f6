// The large path of levels 0 and 1 (SSE3).
#define ZEL_FFT_NS zel::fft_sse3
// Same rules and plan as the fft_sse2 group; the namespace is what keeps the two builds apart.
#define ZEL_FFT_LARGE_RULES zel::kFftSizeRulesSse3
#define ZEL_FFT_LARGE_PLAN zel::EFftPlan::A
#define ZEL_FFT_LARGE_PREFETCH 0
#define ZEL_FFT_LARGE_OUT_OF_PLACE_UP_TO 0
#define ZEL_FFT_LARGE_COPY_STEP (8 << 20)
#define ZEL_FFT_LARGE_COPY_FIRST 17
#define ZEL_FFT_LARGE_COPY_LAST 18

#include "fft/kernels/FftLargeTransform.inl"
