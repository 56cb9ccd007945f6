/*
 * Forwards the four real-transform calls to the current level's row of the member table and
 * returns that member's status.
 */
#include "fft/FftReal.h"

#include "fft/CpuDispatch.h"
#include "fft/FftLevels.h"

namespace zel {

int32_t fftRealGetSize(int32_t order, int32_t flag, int32_t hint, uint32_t* specSize, uint32_t* initSize,
                       uint32_t* workSize)
{
    return fftLevelTable[cpuLevel()].fftRealGetSize(order, flag, hint, specSize, initSize, workSize);
}

int32_t fftRealInit(void** specOut, int32_t order, int32_t flag, int32_t hint, void* specMemory, void* initBuffer)
{
    return fftLevelTable[cpuLevel()].fftRealInit(specOut, order, flag, hint, specMemory, initBuffer);
}

int32_t fftRealForward(const double* src, double* dst, const void* spec, void* work)
{
    // The spec does not choose the member: the level is read again here, so it must not change
    // after the size query and init, whose sizes depend on it.
    return fftLevelTable[cpuLevel()].fftRealForward(src, dst, spec, work);
}

int32_t fftRealInverse(const double* src, double* dst, const void* spec, void* work)
{
    return fftLevelTable[cpuLevel()].fftRealInverse(src, dst, spec, work);
}

} // namespace zel
