#pragma once
// Counts what the pooled allocator hands out and takes back: every pop and
// push of a size class's free list moves its generation count on by one, so
// the sum over all classes changes whenever a pooled block is allocated or
// freed (blocks above 4080 bytes go to the system heap and are seen by the
// system-heap counters instead). Single-threaded stretches only.

#include "Core/CMemPool.h"

#include <cstdint>

namespace zel::test {

inline uint64_t poolOperationCount()
{
    uint64_t sum = 0;
    for (unsigned k = 0; k < unsigned(kMemPoolClassCount); ++k)
        sum += memPoolClass(k)->freeList.generation;
    return sum;
}

} // namespace zel::test
