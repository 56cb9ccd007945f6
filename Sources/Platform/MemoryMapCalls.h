#pragma once
// The calls of the pooled allocator and the page helpers that may change the
// process's memory map or wait for its lock (the system heap's large blocks,
// refills and frees, which may mmap, munmap or brk; page population), counted
// per thread: a test shows with it that a stretch of the host's thread made
// none, whatever the machine's load.
//
// Thread contract: any thread; each thread counts its own.

#include <cstdint>

namespace zel {

void countMemoryMapCall();
// The calls this thread has made so far.
uint64_t memoryMapCallsOfThisThread();

} // namespace zel
