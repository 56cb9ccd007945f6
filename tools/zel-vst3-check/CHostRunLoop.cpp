/*
 * Serves a view's frame and run loop from one poll loop on the caller's thread. Registrations fill
 * two lists that hold a reference on each handler; a turn polls the listed descriptors, calls the
 * ready handlers and then the due timers, and the longer runs repeat such turns. Callbacks may
 * change both lists, so a turn walks copies and looks a handler up again before calling it.
 */
#include "CHostRunLoop.h"

#include <algorithm>
#include <fcntl.h>
#include <poll.h>

namespace zel::vst3host {

CHostRunLoop::~CHostRunLoop()
{
    // Handlers still registered at the end hold the reference taken at registration; it is given
    // back here.
    for (CEventHandler& h : handlers_)
        h.handler->release();
    for (CTimer& t : timers_)
        t.handler->release();
}

tresult PLUGIN_API CHostRunLoop::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;
    resizes_.push_back(*newSize);
    if (onResize)
        onResize(*newSize);
    view->onSize(newSize);
    return kResultTrue;
}

tresult PLUGIN_API CHostRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    // fcntl answers -1 for a number that is not an open descriptor. Entries are found by handler
    // alone, so one handler can watch one descriptor at a time.
    if (handler == nullptr || fd < 0 || ::fcntl(fd, F_GETFD) == -1 || hasHandler(handler)) {
        ++refusals_;
        return kInvalidArgument;
    }
    handler->addRef();
    handlers_.push_back({handler, fd});
    return kResultOk;
}

tresult PLUGIN_API CHostRunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    auto it =
        std::find_if(handlers_.begin(), handlers_.end(), [&](const CEventHandler& h) { return h.handler == handler; });
    if (it == handlers_.end())
        return kInvalidArgument;
    // The entry leaves the list before the release, which may destroy the handler or call back
    // into this loop.
    Linux::IEventHandler* gone = it->handler;
    handlers_.erase(it);
    gone->release();
    return kResultOk;
}

tresult PLUGIN_API CHostRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // A zero interval would keep the catch-up loop in runDueTimers from ever ending.
    if (handler == nullptr || milliseconds == 0 || hasTimer(handler)) {
        ++refusals_;
        return kInvalidArgument;
    }
    handler->addRef();
    const Clock::duration interval = std::chrono::milliseconds(milliseconds);
    timers_.push_back({handler, interval, Clock::now() + interval});
    return kResultOk;
}

tresult PLUGIN_API CHostRunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const CTimer& t) { return t.handler == handler; });
    if (it == timers_.end())
        return kInvalidArgument;
    Linux::ITimerHandler* gone = it->handler;
    timers_.erase(it);
    gone->release();
    return kResultOk;
}

tresult PLUGIN_API CHostRunLoop::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    // FUnknown is a base of both interfaces, so one of the two has to be picked; no reference is
    // added for the caller.
    if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

bool CHostRunLoop::hasHandler(Linux::IEventHandler* handler) const
{
    return std::any_of(handlers_.begin(), handlers_.end(),
                       [&](const CEventHandler& h) { return h.handler == handler; });
}

bool CHostRunLoop::hasTimer(Linux::ITimerHandler* handler) const
{
    return std::any_of(timers_.begin(), timers_.end(), [&](const CTimer& t) { return t.handler == handler; });
}

void CHostRunLoop::runOnce(int timeoutMs)
{
    const Clock::time_point now = Clock::now();
    for (const CTimer& t : timers_) {
        // Rounded up so that poll does not wake just short of the due time: with a timeout of 10,
        // a timer due in 3.2 ms gives 4, an overdue one 0. The timeout must not be negative, as
        // clamp needs ordered bounds.
        const auto untilDue = std::chrono::ceil<std::chrono::milliseconds>(t.due - now).count();
        timeoutMs = int(std::clamp<int64_t>(untilDue, 0, timeoutMs));
    }
    // A copy: a handler may register or unregister others (or itself).
    const std::vector<CEventHandler> watched = handlers_;
    std::vector<pollfd> fds;
    for (const CEventHandler& h : watched)
        fds.push_back(pollfd{h.fd, POLLIN, 0});
    // With no descriptors this is a plain sleep. A failed poll, such as one interrupted by a
    // signal, skips the handlers but still counts and still serves the timers.
    const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    ++counts_.polls;
    if (ready > 0) {
        for (size_t i = 0; i < fds.size(); ++i) {
            // Errors and hang-ups set revents as well, so they reach the handler too. One
            // unregistered by an earlier call in this turn is skipped.
            if (fds[i].revents == 0 || !hasHandler(watched[i].handler))
                continue;
            // Held across the call, which may unregister the handler.
            Linux::IEventHandler* handler = watched[i].handler;
            handler->addRef();
            ++counts_.handlerCalls;
            handler->onFDIsSet(fds[i].fd);
            handler->release();
        }
    }
    runDueTimers();
}

void CHostRunLoop::runDueTimers()
{
    const Clock::time_point now = Clock::now();
    std::vector<Linux::ITimerHandler*> due;
    for (CTimer& t : timers_) {
        if (t.due > now)
            continue;
        // With a 10 ms interval and a due time of 100, a turn at 125 calls once and moves the due
        // time to 130.
        due.push_back(t.handler);
        // The next moment on the interval's grid after now: a late turn
        // calls a timer once, not once per missed interval.
        while (t.due <= now)
            t.due += t.interval;
    }
    for (Linux::ITimerHandler* handler : due) {
        // `due` holds no references, so a timer that an earlier callback removed must be ruled out
        // before its pointer is used.
        if (!hasTimer(handler))
            continue;
        handler->addRef();
        ++counts_.timerCalls;
        handler->onTimer();
        handler->release();
    }
}

void CHostRunLoop::runFor(int ms)
{
    runUntil([] { return false; }, ms);
}

bool CHostRunLoop::runUntil(const std::function<bool()>& done, int timeoutMs)
{
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (done())
            return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        // `done` gets a last look after the final turn, so a condition met in that turn still
        // counts.
        if (left <= 0)
            return done();
        // Turns are cut to 10 ms so that `done` is asked often even when no descriptor or timer
        // wakes the loop.
        runOnce(int(std::min<int64_t>(left, 10)));
    }
}

tresult PLUGIN_API CRunLoopHostApplication::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(&loop_);
        return kResultOk;
    }
    return CHostApplication::queryInterface(iid, obj);
}

} // namespace zel::vst3host
