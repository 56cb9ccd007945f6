#pragma once
// The processor dispatch levels this machine can run, for tests that check
// every level's kernels against the plain ones.

#include "fft/CFftSetupCache.h"
#include "fft/CpuDispatch.h"

#include <cstdint>
#include <vector>

namespace zel::test {

// The processor dispatch levels (0 to 4) this machine runs.
inline std::vector<uint32_t> machineLevels()
{
    std::vector<uint32_t> levels;
    for (uint32_t level = 0; level < kCpuLevelCount; ++level)
        if (cpuForceLevel(level) == 0)
            levels.push_back(level);
    cpuInit();
    return levels;
}

// Runs the scope at one forced level and restores the detected one. An FFT
// set-up works only at the level it was built at: the set-up cache is
// emptied on the way in and out, so that none is reused at another level
// (the scope's own users of set-ups must be gone by its end).
class CForcedLevel {
public:
    explicit CForcedLevel(uint32_t level)
    {
        CFftSetupCache::shutdown();
        cpuForceLevel(level);
    }
    ~CForcedLevel()
    {
        CFftSetupCache::shutdown();
        cpuInit();
    }
    CForcedLevel(const CForcedLevel&) = delete;
    CForcedLevel& operator=(const CForcedLevel&) = delete;
};

} // namespace zel::test
