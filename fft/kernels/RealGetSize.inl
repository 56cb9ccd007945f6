// The size query of a level group. The including source defines ZEL_FFT_NS
// and ZEL_FFT_SIZE_RULES (the group's CFftSizeRules).

#include "fft/FftSizes.h"

#include <cstdint>

namespace ZEL_FFT_NS {

int32_t fftRealGetSize(int32_t order, int32_t flag, int32_t hint, uint32_t* specSize, uint32_t* initSize,
                       uint32_t* workSize)
{
    return zel::fftRealGetSizeByRules(ZEL_FFT_SIZE_RULES, order, flag, hint, specSize, initSize, workSize);
}

} // namespace ZEL_FFT_NS
