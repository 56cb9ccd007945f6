#pragma once
// Processor feature detection: the instruction-set level that every FFT
// operation dispatches to, chosen once at start-up and never changed.

#include <cstdint>

namespace zel {

// 0 and 1: SSE3, 2: SSSE3, 3: SSE4.1, 4: AVX.
int32_t cpuLevel();
// Detects the processor and fixes the level. Status 0; 36 when the processor
// lacks SSE3 (level 0); 20 when it is not an Intel processor.
int32_t cpuInit();

} // namespace zel
