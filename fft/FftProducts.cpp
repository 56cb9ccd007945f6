/*
 * Forwards each product to the current level's row of the member table, handing arguments and
 * status through unchanged.
 */
#include "fft/FftProducts.h"

#include "fft/CpuDispatch.h"
#include "fft/FftLevels.h"

namespace zel {

int32_t spectrumMultiply(const double* src1, const double* src2, double* dst, int32_t len)
{
    // The level is read on every call; no member pointer is kept here.
    return fftLevelTable[cpuLevel()].spectrumMultiply(src1, src2, dst, len);
}

int32_t spectrumMultiplyInPlace(const double* src, double* srcDst, int32_t len)
{
    return fftLevelTable[cpuLevel()].spectrumMultiplyInPlace(src, srcDst, len);
}

int32_t complexMultiplyAdd(const double* src1, const double* src2, double* srcDst, int32_t n)
{
    return fftLevelTable[cpuLevel()].complexMultiplyAdd(src1, src2, srcDst, n);
}

} // namespace zel
