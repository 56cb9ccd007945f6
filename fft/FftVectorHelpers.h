#pragma once
// The vector helpers of the FFT library, at the level cpuInit chose.
// Checks, in order: a null pointer -8, a count below 1 -6; a failed check
// writes nothing. Counts are bytes for zeroBytes and copyBytes, doubles for
// zeroDoubles and scaleDoubles.
//
// Audio thread: allocates nothing, takes no lock, makes no system call.

#include <cstdint>

namespace zel {

int32_t zeroBytes(void* dst, int32_t n);
int32_t zeroDoubles(double* dst, int32_t n);
// data[i] × factor, rounded once; a factor of 1.0 leaves the data alone, one
// of 0.0 or -0.0 writes +0.0 (also over NaN and infinity).
int32_t scaleDoubles(double* data, int32_t n, double factor);
// src and dst must not overlap.
int32_t copyBytes(const void* src, void* dst, int32_t n);

} // namespace zel
