#pragma once
// Thread stacks mapped ahead for the threads that the editor's thread starts
// in its quiet stretch (CMemQuietThread): a new thread's stack is otherwise
// mapped and fenced (mmap, mprotect) by the thread that starts it, which
// then waits for the memory-map lock whenever a preempted worker holds it.
//
// A few stacks of the system's default size, each above a page without
// access, mapped once per process; a stack's top page is written once then,
// so that later faults on it need no change of the map. A thread started
// from one gives it back when it has been joined.
//
// Thread contract: `reserve` on any thread but the audio thread (system
// calls); `take` and `give` on any thread (atomic updates).

#include <cstddef>

namespace zel {

class CPreparedStacks {
public:
    static constexpr int kStacks = 8;

    // Maps the stacks once per process; false when the system refused.
    static bool reserve();
    // A free stack's lowest address and its size, or null.
    static void* take(size_t& bytes);
    // Gives back a stack of `take` once its thread has been joined.
    static void give(void* stack);
    static bool contains(const void* p);
    // Unmaps the stacks (the library's teardown) when no thread runs on one.
    static void release();
    static int freeStacks();
};

} // namespace zel
