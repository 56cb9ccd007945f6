#pragma once
// Processor features and the dispatch level of the FFT library.
//
// cpuInit runs first in the start-up and fixes the level that every FFT
// operation dispatches by: 0 the x86-64 baseline, 1 SSE3, 2 SSSE3, 3 SSE4.1,
// 4 AVX. The level and the masks are written at start-up (or by the forcing
// calls, which only tools and tests use) and only read afterwards.
//
// Thread contract: cpuInit, cpuInitByType, cpuForceLevel and the enabled-
// feature setter on the main thread before the library is used; everything
// else from any thread.

#include "fft/CpuFeatures.h"

#include <atomic>
#include <cstdint>

namespace zel {

namespace detail {
extern std::atomic<uint32_t> cpuDispatchLevel;
}

// The level the FFT operations run at.
inline int32_t cpuLevel()
{
    return int32_t(detail::cpuDispatchLevel.load(std::memory_order_relaxed));
}

// Detects the features and chooses the level. Status 0; 36 when the
// processor lacks SSE3 (level 0); 20 when it is not an Intel processor,
// whatever level was chosen.
int32_t cpuInit();

// Forces a level by type code (0 to 96), or runs cpuInit for -1. Status 0;
// 36 for the codes of processors without SSE3 and for a level whose
// instructions this processor lacks (nothing changes); 21 for an unknown
// code. A forced level's feature set also becomes the reported mask.
int32_t cpuInitByType(int32_t type);

// Runs the library at `level` (0 to 4), with the features the level uses
// enabled; the reported mask stays the processor's. 36 when the processor
// lacks the level's instructions, 21 for a level above 4; nothing changes
// then. Lets tools and tests run any level the machine has, level 0 too.
int32_t cpuForceLevel(uint32_t level);

// The feature mask, detected on the first call and kept; always returns 1.
int32_t cpuDetectFeatures(uint64_t* mask);

// Writes the feature mask and, when regs is not null, EAX, EBX, ECX and EDX
// of a CPUID query: leaf 1 sub-leaf 0, or leaf regs[0] sub-leaf regs[2] when
// *mask holds the characters "getinfoa" on entry. -8 when mask is null.
int32_t cpuGetFeatures(uint64_t* mask, uint32_t* regs);

// The largest data cache in bytes: 0 with the size; 36 when the processor is
// not an Intel one with leaf 2; 37 when no size can be found (size 0). The
// processor is asked once; -8 when size is null.
int32_t cpuMaxCacheSize(uint32_t* size);

// The features that the chosen level uses.
void cpuSetEnabledFeatures(uint64_t mask);
uint64_t cpuGetEnabledFeatures();
// 1 when every feature of mask is enabled, else 0.
int32_t cpuHasEnabledFeatures(uint64_t mask);

} // namespace zel
