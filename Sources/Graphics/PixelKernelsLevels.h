#pragma once
// The kernel table of each instruction-set level (each in a file compiled
// with that level's flags); pixelKernels() chooses among them.

#include "Graphics/PixelKernels.h"

namespace zel {

// SSE2, the x86-64 baseline.
const CPixelKernels& pixelKernelsSse2();
// SSSE3: only where the processor dispatch runs at level 2 or above.
const CPixelKernels& pixelKernelsSsse3();

} // namespace zel
