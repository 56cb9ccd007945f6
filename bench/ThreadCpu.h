#pragma once
// The calling thread's own processor time: set beside a wall-clock span, it
// tells the thread's work from its waiting.

#include <time.h>

namespace zel::bench {

inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

} // namespace zel::bench
