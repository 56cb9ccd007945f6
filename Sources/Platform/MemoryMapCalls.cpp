/*
 * Keeps the tally in a thread-local, so counting needs no atomics.
 */
#include "Platform/MemoryMapCalls.h"

namespace zel {

namespace {

thread_local uint64_t tCalls = 0;

} // namespace

void countMemoryMapCall()
{
    ++tCalls;
}

uint64_t memoryMapCallsOfThisThread()
{
    return tCalls;
}

} // namespace zel
