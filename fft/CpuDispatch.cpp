#include "fft/CpuDispatch.h"

namespace zel {

namespace {
int32_t gLevel = 0;
}

int32_t cpuLevel()
{
    return gLevel;
}

int32_t cpuInit()
{
    __builtin_cpu_init();
    int32_t level = 0;
    if (__builtin_cpu_supports("avx"))
        level = 4;
    else if (__builtin_cpu_supports("sse4.1"))
        level = 3;
    else if (__builtin_cpu_supports("ssse3"))
        level = 2;
    else if (__builtin_cpu_supports("sse3"))
        level = 1;
    gLevel = level;
    if (level == 0)
        return 36;
    return __builtin_cpu_is("intel") ? 0 : 20;
}

} // namespace zel
