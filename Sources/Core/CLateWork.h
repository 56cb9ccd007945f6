#pragma once
// Main thread only.
//
// Work a worker had begun when the main thread needed its result, and which
// the main thread then did itself instead of waiting: the worker may still
// be running (off the processor, on a busy machine), drawing into memory
// nobody shows, and it still reads what it was given (views, cells, image
// layers). Each owner of such work registers here until it settles. Before
// the main thread changes any of that (its next paint, a platform event, a
// main-loop dispatch, a host call on the view, the end of a window or of a
// tile grid) `settleAll` waits for those workers (long done as a rule: the
// wait is only for one still off the processor a frame later) and lets each
// owner publish what it kept.

#include <cstdint>

namespace zel {

class CLateWork {
public:
    virtual ~CLateWork() = default;

    // Waits for this owner's late workers, publishes what it kept and
    // leaves the registry.
    virtual void settleLateWork() = 0;

    // Registers `owner` (not owned) until it settles; the main loop settles
    // every owner before each dispatch from then on.
    static void add(CLateWork* owner);
    // Forgets `owner` (an owner that settled, or one being destroyed).
    static void remove(CLateWork* owner);
    // Settles every registered owner; nothing to do costs a load.
    static void settleAll();
    static int32_t pendingCount();
};

} // namespace zel
