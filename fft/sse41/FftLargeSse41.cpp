// The large path of level 3 (SSE4.1).
#define ZEL_FFT_NS zel::fft_sse41
#define ZEL_FFT_LARGE_RULES zel::kFftSizeRulesSse41
#define ZEL_FFT_LARGE_PLAN zel::EFftPlan::B
#define ZEL_FFT_LARGE_PREFETCH 1
#define ZEL_FFT_LARGE_OUT_OF_PLACE_UP_TO 22
// 128 << 20 is 134,217,728, which fits a 32-bit int; the parentheses keep the shift whole inside
// larger expressions.
#define ZEL_FFT_LARGE_COPY_STEP (128 << 20)
#define ZEL_FFT_LARGE_COPY_FIRST 1
#define ZEL_FFT_LARGE_COPY_LAST 0

#include "fft/kernels/FftLargeTransform.inl"
