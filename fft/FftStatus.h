#pragma once
// The 32-bit statuses of the FFT library and of its processor dispatch.
// 0 is success everywhere; nothing in the library logs or throws.

#include <cstdint>

namespace zel {

// Operations of the library.
constexpr int32_t kFftOk = 0;
constexpr int32_t kFftBadSize = -6;     // a length or count below 1
constexpr int32_t kFftNullPointer = -8; // a required pointer is null
constexpr int32_t kFftNoMemory = -9;
constexpr int32_t kFftBadOrder = -15;   // an order outside 0 to 28
constexpr int32_t kFftBadFlag = -16;    // a scaling flag other than 1, 2, 4 or 8
constexpr int32_t kFftBadSpec = -17;    // memory that is not a valid spec

// Processor dispatch.
constexpr int32_t kCpuOk = 0;
constexpr int32_t kCpuNotDetermined = 1; // the cache size has not been asked yet
constexpr int32_t kCpuNotIntel = 20;     // the level stands; only the vendor differs
constexpr int32_t kCpuUnknownType = 21;
constexpr int32_t kCpuUnsupported = 36;  // no SSE3, a level the processor lacks, no Intel leaf 2
constexpr int32_t kCpuNoCacheSize = 37;

} // namespace zel
