#pragma once
// The main loop on Linux. Its descriptor (an epoll set) becomes readable
// when a task is posted (an event descriptor) or a timer is due (a timer
// descriptor); the plug-in registers `fd()` with the host's run loop (which
// calls back on the main thread when it becomes readable) and calls
// `onReadable` from there. Tools without a host drive it with
// `waitAndDispatch`.
//
// Timers are gathered on the grid of the timer with the shortest interval
// (the render timer of an open editor): the loop wakes at that timer's due
// times only, and a timer of a longer interval runs at the first of them
// at or after its own due time (less than one short interval late, its
// cadence kept). The timer descriptor is armed once with the grid's period
// and re-armed only when the grid changes, not at every tick; a post wakes
// the loop through the event descriptor without touching the timer.

#include "Platform/CMainLoop.h"

namespace zel {

class CLinuxMainLoop : public CMainLoop {
public:
    CLinuxMainLoop();
    ~CLinuxMainLoop() override;
    CLinuxMainLoop(const CLinuxMainLoop&) = delete;
    CLinuxMainLoop& operator=(const CLinuxMainLoop&) = delete;

    // Readable while work is due; -1 when it could not be created.
    int fd() const { return fd_; }
    // The host's callback for a readable descriptor: clears it and
    // dispatches; returns at once when nothing was due.
    void onReadable();
    // Waits up to `timeoutMs` (-1: no limit) for due work and dispatches it;
    // false when nothing became due in time.
    bool waitAndDispatch(int timeoutMs);
    // How often the timer descriptor was set (armed or disarmed).
    uint64_t timerSetCount() const { return timerSets_; }

    uint64_t nowNs() const override;

protected:
    void wakeAt(uint64_t dueNs) override;
    int timerStatus() override { return fd_ >= 0 ? 0 : createError_; }

private:
    // Main thread (rearm): arms the timer descriptor for `dueNs`.
    void armTimer(uint64_t dueNs);
    void setTimer(uint64_t firstNs, uint64_t periodNs);

    int fd_ = -1;      // epoll set of the two below
    int timerFd_ = -1; // timers
    int postFd_ = -1;  // posts (an event counter)
    int createError_ = 0;
    // What the timer descriptor is armed with: its period and phase (0:
    // one-shot or disarmed) and its first expiry (kNever: disarmed).
    uint64_t periodNs_ = 0;
    uint64_t phaseNs_ = 0;
    uint64_t firstNs_ = kNever;
    uint64_t timerSets_ = 0;
};

} // namespace zel
