#pragma once
// 64-byte aligned blocks for the FFT library's work buffers, taken from a
// replaceable allocation function (the system's malloc and free by default).
//
// Thread contract: alignedMalloc and alignedFree from any thread, as the
// allocation functions allow; alignedSetAllocator on the main thread while
// no block of the previous functions is outstanding.

#include <cstddef>
#include <cstdint>

namespace zel {

using AlignedAllocFn = void* (*)(size_t bytes);
using AlignedReleaseFn = void (*)(void* block);

// A block of `size` bytes on a 64-byte boundary, with the allocation's own
// address in the 8 bytes below it; null for a size below 1 or when the
// allocation function fails.
void* alignedMalloc(int32_t size);
// Releases a block of alignedMalloc; null is ignored.
void alignedFree(void* block);

// Replaces the allocation and release functions; null restores malloc or free.
void alignedSetAllocator(AlignedAllocFn allocate, AlignedReleaseFn release);

} // namespace zel
