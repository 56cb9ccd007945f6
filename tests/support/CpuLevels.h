#pragma once
// The processor dispatch levels this machine can run, for tests that check
// every level's kernels against the plain ones.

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

// Runs the scope at one forced level and restores the detected one.
class CForcedLevel {
public:
    explicit CForcedLevel(uint32_t level) { cpuForceLevel(level); }
    ~CForcedLevel() { cpuInit(); }
    CForcedLevel(const CForcedLevel&) = delete;
    CForcedLevel& operator=(const CForcedLevel&) = delete;
};

} // namespace zel::test
