#pragma once
// The main loop: the thread on which the host runs the editor. Other code asks
// it to run a task there ("post") or to call a tick function every N seconds
// (repeating timers, the first call one interval after installation). The
// loop does not own a thread: whoever drives it calls `dispatch` on the main
// thread whenever work is due. CLinuxMainLoop is driven through a file
// descriptor that the host's run loop watches; CTestMainLoop by tests on a
// virtual clock.

#include "Platform/CLoopTask.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace zel {

class CMainLoop {
public:
    using Task = std::function<void()>;
    using TimerId = uint64_t;
    static constexpr uint64_t kNever = UINT64_MAX;

    CMainLoop();
    virtual ~CMainLoop();

    // The process-wide loop: the Linux loop unless one was set.
    static CMainLoop& instance();
    // Makes `loop` (not owned) the process-wide loop and returns the previous
    // one; null restores the Linux loop.
    static CMainLoop* setInstance(CMainLoop* loop);
    // The library's teardown: destroys the Linux loop if one was made.
    static void releaseBuiltIn();

    // Any thread: runs `task` on the main thread at the next dispatch, after
    // the tasks posted before it. Called on the main thread, this is also the
    // way to defer work until the caller has returned to the loop. Takes no
    // sleeping lock; only a post into an empty queue wakes the driver, and a
    // post made by a timer's tick wakes nothing: the dispatch that runs the
    // tick runs the task before it returns (a frame's tick and the paint it
    // asks for cost the host one wake-up). Once the queue has grown to the
    // steady state, a post of a task that fits inside CLoopTask allocates
    // nothing.
    void post(CLoopTask task);
    // Main thread: runs `task` at a later dispatch than the one running now,
    // a wake-up of the host's thread of its own (a long step kept out of the
    // block of a tick and the paint it asks for).
    void postToNextWakeUp(CLoopTask task);
    // Main thread: calls `tick` every `intervalSeconds` (at least 1 ns). Returns
    // 0 and sets `id`, or a negative system status when no timer can be made.
    int addTimer(double intervalSeconds, Task tick, TimerId& id);
    // Removes a timer; unknown ids are ignored. A timer removed while another
    // tick runs does not tick any more.
    void removeTimer(TimerId id);
    bool hasTimer(TimerId id) const;
    size_t timerCount() const;

    // Main thread: runs the posted tasks, then every timer that is due, each
    // once, in the order of their due times, then (when a timer ticked) the
    // tasks posted meanwhile, once more; what those post waits for the next
    // dispatch. Allocates nothing in the steady state (its queues keep their
    // room between dispatches).
    void dispatch();
    // A function every dispatch calls first, before any task or tick (null:
    // none): the editor settles work its workers may still be doing on what
    // the tasks and ticks change (Core/CLateWork).
    using Prologue = void (*)();
    static void setDispatchPrologue(Prologue prologue);

    // The loop's clock in nanoseconds.
    virtual uint64_t nowNs() const = 0;

    // The earliest moment at which dispatch has work: 0 when tasks are
    // posted, kNever when there is none.
    uint64_t nextDueNs() const;

protected:
    // Tells the driver when dispatch next has work (kNever: none). The loop's
    // own calls are serialised and the last one carries the current answer;
    // a post into an empty queue may also call wakeAt(0) from its own thread
    // at any moment, so an implementation must take concurrent calls (at
    // worst this wakes the driver once with nothing to do).
    virtual void wakeAt(uint64_t dueNs) = 0;
    // Whether a timer can be made now: 0 or a negative system status.
    virtual int timerStatus() { return 0; }
    // The timer with the shortest interval (the earliest due of equals):
    // its interval and next due time; false without timers.
    bool shortestTimer(uint64_t& intervalNs, uint64_t& dueNs) const;

private:
    struct Timer {
        uint64_t intervalNs;
        uint64_t dueNs;
        // Shared with a dispatch that runs it, so that a tick may remove its
        // own timer; copying the pointer allocates nothing.
        std::shared_ptr<Task> tick;
    };

    void rearm();
    bool postedEmpty() const;
    // Runs the posted tasks in `room` (the outermost dispatch's or its own).
    // A task that throws ends the round: the tasks behind it wait for the
    // next dispatch, ahead of those posted meanwhile; none runs twice.
    void runPosted(std::vector<CLoopTask>& room);
    void requeue(std::vector<CLoopTask>& room, size_t from);
    void lockPosted() const;
    void unlockPosted() const { postedLock_.clear(std::memory_order_release); }

    // The posted queue has a spin lock of its own, held for a swap or a push.
    mutable std::atomic_flag postedLock_ = ATOMIC_FLAG_INIT;
    std::vector<CLoopTask> posted_;
    // The outermost dispatch's room: the tasks it runs and the timers due.
    // A dispatch from inside a task or tick uses room of its own.
    std::vector<CLoopTask> running_;
    std::vector<std::pair<uint64_t, TimerId>> due_;
    int32_t dispatchDepth_ = 0;
    mutable std::mutex mutex_;
    std::mutex wakeMutex_;
    std::map<TimerId, Timer> timers_;
    TimerId nextId_ = 1;
};

} // namespace zel
