/*
 * Forwards each helper to the matching function in the table row of the current processor level.
 * The level is read on every call, and the status comes back unchanged.
 */
#include "fft/FftVectorHelpers.h"

#include "fft/CpuDispatch.h"
#include "fft/FftLevels.h"

namespace zel {

int32_t zeroBytes(void* dst, int32_t n)
{
    return fftLevelTable[cpuLevel()].zeroBytes(dst, n);
}

int32_t zeroDoubles(double* dst, int32_t n)
{
    return fftLevelTable[cpuLevel()].zeroDoubles(dst, n);
}

int32_t scaleDoubles(double* data, int32_t n, double factor)
{
    return fftLevelTable[cpuLevel()].scaleDoubles(data, n, factor);
}

int32_t copyBytes(const void* src, void* dst, int32_t n)
{
    return fftLevelTable[cpuLevel()].copyBytes(src, dst, n);
}

} // namespace zel
