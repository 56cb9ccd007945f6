#pragma once
// Memory made present ahead for the pooled allocator's new chunks.
//
// A burst of first allocations (an editor's tree built for the first time in
// the process) writes megabytes the process has never written, and each of
// its pages costs a fault at its first write: on a virtual machine ten
// microseconds or more a page. A worker fills the reserve ahead of such a
// burst, a slab at a time with a write to each of its pages, and the
// pool takes its new chunks from the filled slabs; when none is left it takes
// them from the system heap as before. A slab is one huge page where the
// system gives them to those who ask (transparent huge pages "madvise" or
// "always"): its blocks then cost no miss of the address cache either, which
// a refill laying out a chunk's blocks meets once a page.
//
// Thread contract: any thread but the audio thread. `fill` blocks its caller
// while the kernel provides the pages (a worker's task); `take` holds a short
// mutex that `fill` takes only to publish a slab.

#include "Platform/FreshPages.h"

#include <atomic>
#include <cstddef>

namespace zel {

class CMemReserve {
public:
    // A slab: the size of a huge page on x86-64, and aligned to it.
    static constexpr size_t kSlabBytes = kLargePageBytes;
    // The largest block a slab gives: all of it but its 16-byte head.
    static constexpr size_t kLargestBlock = kSlabBytes - 16;

    // Adds `bytes`, rounded up to whole slabs, each usable as soon as its
    // pages are present. Returns the bytes added: fewer when the system heap
    // refused a slab, or when `stop` was set (it is looked at before each
    // slab: the burst the reserve was for is over).
    static size_t fill(size_t bytes, const std::atomic<bool>* stop = nullptr);
    // A 16-byte aligned block of `bytes` from the filled slabs, or null when
    // the slab in use has no room and no other is filled, or `bytes` is over
    // kLargestBlock. What a slab has left when the next one serves a request
    // it had no room for stays unused.
    static void* take(size_t bytes);
    // Bytes filled and not taken yet.
    static size_t availableBytes();
    // Frees every slab. Process exit only, after the pool let its chunks go.
    static void release();
};

} // namespace zel
