#pragma once
// A stretch of one thread in which the pooled allocator changes nothing in
// the process's memory map where it can help it: the editor's attach, first
// paint and life on the host's thread. Its large blocks and new pool chunks
// come from memory mapped ahead (CPreparedMemory) while it has room, and the
// large blocks it frees that came from the system heap (a worker's, or made
// before) are kept aside and freed at the stretch's end, or at once when
// more than kDeferredFreeBytes wait: the heap's free may unmap or trim, and
// that waits for the memory-map lock that a preempted worker may hold.
//
// Thread contract: each thread its own stretches; not the audio thread.

#include <cstddef>

namespace zel {

class CMemQuietThread {
public:
    static constexpr size_t kDeferredFreeBytes = size_t(8) << 20;
    // Room made in the preparing thread's heap arena for the small blocks
    // of the standard library's containers in a quiet stretch.
    static constexpr size_t kHeapRoomBytes = size_t(1) << 20;

    // On the thread that will be quiet, shortly before (the host's, in the
    // plug-in's initialisation and the view's creation): the region and the
    // threads' stacks mapped once per process (CPreparedMemory,
    // CPreparedStacks), and room made in this
    // thread's heap arena: blocks that grow it, freed again below one that
    // stays (the one of the call before is freed), so that its small
    // requests while quiet are served from that room and the arena does
    // not grow (brk, mprotect) then. Main thread only.
    static void prepare();
    // The library's teardown: the heap's room, the region and the stacks
    // let go.
    static void release();

    // Stretches nest: the calling thread is quiet until the last one ends.
    static void begin();
    static void end();
    static bool isQuiet();

    // For freeMem: keeps the system heap's block `start` (under a large
    // block of `bytes`) aside to free at the stretch's end; false when the
    // thread is not quiet, the block cannot hold the link to the next one
    // kept, or enough waits already (free it now).
    static bool deferFree(void* start, size_t bytes);
};

} // namespace zel
