#include "Graphics/PixelKernels.h"

#include "Graphics/PixelKernelsLevels.h"
#include "fft/CpuDispatch.h"

namespace zel {

namespace {

// The dispatch level from which SSSE3 is there.
constexpr int32_t kSsse3Level = 2;

} // namespace

const CPixelKernels& pixelKernels()
{
    return cpuLevel() >= kSsse3Level ? pixelKernelsSsse3() : pixelKernelsSse2();
}

} // namespace zel
