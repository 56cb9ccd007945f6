#pragma once
// Memory mapped ahead for the editor's first attach and paint, so that the
// host's thread changes nothing in the process's memory map while it builds
// and paints the tree.
//
// Every mmap, munmap, brk or mprotect takes the process's memory-map lock
// for writing, and a page fault on a mapping being changed waits for it; on
// a busy machine a worker that maps or populates memory (decoding image sets)
// is preempted while it holds that lock, and the host's thread, asking for a
// window's pixels or a pool refill from the heap, sleeps behind it for
// milliseconds. The region is mapped once per process before the attach (a
// few system calls on the host's thread, nothing populated), a worker makes
// its pages present, and the thread that attaches takes its large blocks and
// its pool refills from it with atomic updates alone. A fault on a page not
// yet present holds only the lock of the region's own mapping, which nothing
// changes: it is fenced by a page without access at each end, so a
// neighbouring mapping never merges with it.
//
// Blocks that are given back (`give`) come from the low end; memory kept for
// good (a pool's chunks, `takeLasting`) from the high end. The low end starts
// again from the bottom whenever no block of it is left, and the last block
// taken is given back in place: the region's size bounds what it costs.
//
// Thread contract: `reserve` and `populate` on any thread but the audio
// thread (system calls); `take`, `takeLasting`, `give` and `contains` on any
// thread (atomic updates, no system call, no lock).

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zel {

class CPreparedMemory {
public:
    // What the process's first attach and paint of the product's tree take of
    // large blocks and pool chunks (3 MB), with room to spare: all of it
    // is resident once populated.
    static constexpr size_t kRegionBytes = size_t(8) << 20;
    static constexpr size_t kAlign = 16;

    // Maps the region once per process; later calls do nothing. False when
    // the system refused it (the allocator then goes to the heap as ever).
    static bool reserve();
    // Makes the region's pages present and writable, contents unchanged
    // (blocks may be in use already), the ends first, where blocks are
    // taken; stops at the next large page once `stop` is set.
    static void populate(const std::atomic<bool>* stop = nullptr);

    // The calling thread's large blocks and pool refills come from the region
    // (while it has room) from `beginServingThisThread` to the matching
    // `endServingThisThread`: the thread that attaches the editor, while the
    // tree lives.
    static void beginServingThisThread();
    static void endServingThisThread();
    static bool servesThisThread();

    // A block of `bytes` (rounded up to kAlign), 16-byte aligned, or null:
    // no region, or no room left.
    static void* take(size_t bytes);
    static void* takeLasting(size_t bytes);
    // Gives back a block of `take` with the size it was taken with; a block
    // of `takeLasting` stays taken.
    static void give(void* block, size_t bytes);
    static bool contains(const void* p);

    // Unmaps the region (the library's teardown, when nothing is left in it).
    static void release();

    // Bytes taken and not given back, both ends together.
    static size_t usedBytes();
};

} // namespace zel
