#pragma once
// The moment the module was loaded, on the raw monotonic clock; timing lines
// end with the seconds since then.

#include <cstdint>

namespace zel {

uint64_t monotonicNanos();
// Set once by the library start-up.
void setLoadTime(uint64_t nanos);
uint64_t loadTime();
double secondsSinceLoad();

} // namespace zel
