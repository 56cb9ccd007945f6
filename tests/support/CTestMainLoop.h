#pragma once
// A main loop for tests: its clock is virtual and moves only when the test
// advances it, so timers tick at exactly predictable moments.

#include "Platform/CMainLoop.h"

#include <functional>

namespace zel {

class CTestMainLoop : public CMainLoop {
public:
    CTestMainLoop();
    ~CTestMainLoop() override;

    // Runs one dispatch; what `advance` is given to see each of them (a
    // host wakes its GUI thread once for each).
    using CDispatchWrap = std::function<void(const std::function<void()>& dispatch)>;

    // Moves the clock forward by `seconds`, dispatching at every moment on
    // the way at which work is due (each inside `wrap`, when given); returns
    // how many dispatches ran.
    int advance(double seconds, const CDispatchWrap& wrap = {});
    // Runs what is due now (posted tasks) without moving the clock.
    void runPending() { dispatch(); }
    double now() const { return double(now_) * 1e-9; }
    // Makes every following timer installation fail with `status` (0: succeed).
    void failTimers(int status) { failStatus_ = status; }
    // How many timer installations were asked for, failed ones included.
    int timerRequests() const { return timerRequests_; }
    // The shortest timer's interval in seconds, 0 without timers: the
    // Linux loop wakes on its grid and runs the other timers on those
    // wake-ups.
    double shortestInterval() const
    {
        uint64_t intervalNs = 0, dueNs = 0;
        return shortestTimer(intervalNs, dueNs) ? double(intervalNs) * 1e-9 : 0.0;
    }

    uint64_t nowNs() const override { return now_; }

protected:
    void wakeAt(uint64_t) override {}
    int timerStatus() override;

private:
    uint64_t now_ = 0;
    int failStatus_ = 0;
    int timerRequests_ = 0;
};

// Runs `post` over and over on a thread of its own while `loops` test loops
// are put in place one after another: each stays until two more posts were
// made and what reached it has run, then `restore` takes over and the loop
// is destroyed. Returns how many posts were made.
int replaceLoopsWhilePosting(int loops, const std::function<void()>& post, const std::function<void()>& restore);

} // namespace zel
