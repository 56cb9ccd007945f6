#pragma once
// The host's side of an editor view on Linux, in the small: the frame around
// the view (IPlugFrame: resize requests, answered with onSize) and the run
// loop it offers (Linux::IRunLoop), served by the tool's own poll loop. Event
// handlers run when their descriptor is readable, timers when their interval
// has passed; the handlers are counted while registered, as a host holds
// them. Both interfaces are answered by the frame; the host context answers
// the run loop too (CRunLoopHostApplication), as hosts do.

#include "Vst3Host.h"

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace zel::vst3host {

class CHostRunLoop : public IPlugFrame, public Linux::IRunLoop {
public:
    using Clock = std::chrono::steady_clock;

    CHostRunLoop() = default;
    virtual ~CHostRunLoop();
    CHostRunLoop(const CHostRunLoop&) = delete;
    CHostRunLoop& operator=(const CHostRunLoop&) = delete;

    // --- IPlugFrame
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override;
    // --- Linux::IRunLoop
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override;
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    ZEL_HOST_UNCOUNTED

    // One turn: waits up to `timeoutMs` (less when a timer falls due first)
    // for a readable descriptor, then calls the ready handlers and the due
    // timers once each.
    void runOnce(int timeoutMs);
    // Runs turns for `ms` milliseconds.
    void runFor(int ms);
    // Runs turns until `done` answers true (checked between turns) or
    // `timeoutMs` passed; returns done's last answer.
    bool runUntil(const std::function<bool()>& done, int timeoutMs);

    size_t eventHandlerCount() const { return handlers_.size(); }
    size_t timerCount() const { return timers_.size(); }
    // Registrations refused: a second registration of the same handler, a
    // null handler, a bad descriptor, a zero interval.
    int refusals() const { return refusals_; }
    const std::vector<ViewRect>& resizes() const { return resizes_; }
    // What the loop has done so far: its poll returns (wake-ups), and the
    // calls of event handlers and of timers.
    struct CCounts {
        uint64_t polls = 0;
        uint64_t handlerCalls = 0;
        uint64_t timerCalls = 0;
    };
    const CCounts& counts() const { return counts_; }
    // The host's window follows a resize request before the view hears
    // onSize (unset: nothing to resize).
    std::function<void(const ViewRect&)> onResize;

private:
    struct CEventHandler {
        Linux::IEventHandler* handler; // one reference held here
        int fd;
    };
    struct CTimer {
        Linux::ITimerHandler* handler; // one reference held here
        Clock::duration interval;
        Clock::time_point due;
    };
    void runDueTimers();
    bool hasHandler(Linux::IEventHandler* handler) const;
    bool hasTimer(Linux::ITimerHandler* handler) const;

    std::vector<CEventHandler> handlers_;
    std::vector<CTimer> timers_;
    std::vector<ViewRect> resizes_;
    int refusals_ = 0;
    CCounts counts_;
};

// A host context that offers the run loop as well (the effect's own timer
// asks the context for it).
class CRunLoopHostApplication : public CHostApplication {
public:
    explicit CRunLoopHostApplication(CHostRunLoop& loop) : loop_(loop) {}
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;

private:
    CHostRunLoop& loop_;
};

} // namespace zel::vst3host
