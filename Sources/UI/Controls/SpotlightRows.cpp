/*
 * Chooses the spotlight's row kernel from the processor's features on the first call and returns
 * that same choice afterwards.
 */
#include "UI/Controls/SpotlightRows.h"

#include "fft/CpuDispatch.h"

namespace zel {

bool spotlightHasAvx2()
{
    constexpr uint64_t kNeeded = kCpuAvx2Group | kCpuAvxState;
    uint64_t mask = 0;
    cpuDetectFeatures(&mask);
    // Both groups must be present in full; one missing bit selects the SSE2 kernel.
    return (mask & kNeeded) == kNeeded;
}

SpotlightRowKernel spotlightRowKernel()
{
    static const SpotlightRowKernel kernel = spotlightHasAvx2() ? spotlight_avx2::blendRow : spotlight_sse2::blendRow;
    return kernel;
}

} // namespace zel
