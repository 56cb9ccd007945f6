/*
 * Keeps one load moment and measures the seconds since it on the raw monotonic clock; until
 * setLoadTime runs, it counts from zero.
 */
#include "Core/CLoadTime.h"

#include <time.h>

namespace zel {

namespace {
uint64_t gLoadTime = 0;
}

uint64_t monotonicNanos()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void setLoadTime(uint64_t nanos)
{
    gLoadTime = nanos;
}

uint64_t loadTime()
{
    return gLoadTime;
}

double secondsSinceLoad()
{
    return double(monotonicNanos() - gLoadTime) * 1e-9;
}

} // namespace zel
