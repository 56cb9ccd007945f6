#pragma once
// A host's run loop that walks its maps while it dispatches, as the SDK's
// editorhost does: descriptors in a hash map by descriptor, timers in a
// list, each walked in place while the ready ones are called. There, a
// plug-in that registers or unregisters a descriptor in the middle of the
// descriptors' walk (or a timer in the timers') breaks the walk (the host
// crashes); here the change fails the test and ends the walk. A host may
// also keep descriptors and timers in one structure (Keeping::Together):
// then a change of either during either walk breaks it.
// Also the plug frame around an editor view (resize requests answered with
// onSize). Handlers are held counted while registered. Main thread only.

#include "support/PlugFrameQuery.h"

#include <gtest/gtest.h>
#include <pluginterfaces/gui/iplugview.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <unordered_map>
#include <vector>

namespace zel::test {

class CMapWalkingRunLoop : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop {
public:
    using Clock = std::chrono::steady_clock;
    // Whether descriptors and timers live in maps apart or in one.
    enum class Keeping : uint8_t { Apart, Together };

    explicit CMapWalkingRunLoop(Keeping keeping = Keeping::Apart) : keeping_(keeping) {}
    virtual ~CMapWalkingRunLoop()
    {
        for (auto& [fd, handler] : handlers_)
            handler->release();
        for (CTimer& t : timers_)
            t.handler->release();
    }

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override
    {
        changed(walkingHandlers_, walkingTimers_, "an event handler was registered");
        if (handler == nullptr || handlers_.count(fd) != 0)
            return Steinberg::kInvalidArgument;
        handler->addRef();
        handlers_.emplace(fd, handler);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override
    {
        changed(walkingHandlers_, walkingTimers_, "an event handler was unregistered");
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
            if (it->second == handler) {
                handlers_.erase(it);
                handler->release();
                return Steinberg::kResultOk;
            }
        return Steinberg::kInvalidArgument;
    }
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval ms) override
    {
        changed(walkingTimers_, walkingHandlers_, "a timer was registered");
        if (handler == nullptr || ms == 0)
            return Steinberg::kInvalidArgument;
        handler->addRef();
        timers_.push_back(CTimer{handler, std::chrono::milliseconds(ms), Clock::now() + std::chrono::milliseconds(ms)});
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override
    {
        changed(walkingTimers_, walkingHandlers_, "a timer was unregistered");
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->handler == handler) {
                timers_.erase(it);
                handler->release();
                return Steinberg::kResultOk;
            }
        return Steinberg::kInvalidArgument;
    }

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return Steinberg::kInvalidArgument;
        return view->onSize(newSize);
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        return queryPlugFrame(iid, obj, this, this);
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // One turn: waits up to `timeoutMs` for a registered descriptor, walks
    // the descriptors calling the ready ones, then walks the timers calling
    // the due ones.
    void runOnce(int timeoutMs)
    {
        std::vector<pollfd> fds;
        for (auto& [fd, handler] : handlers_)
            fds.push_back(pollfd{fd, POLLIN, 0});
        if (!fds.empty() && ::poll(fds.data(), fds.size(), timeoutMs) > 0) {
            Walk walk(*this, walkingHandlers_);
            for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
                const auto ready =
                    std::find_if(fds.begin(), fds.end(), [&](const pollfd& p) { return p.fd == it->first; });
                if (ready != fds.end() && ready->revents != 0)
                    it->second->onFDIsSet(it->first);
                if (brokenWalk_)
                    break;
            }
        }
        const Clock::time_point now = Clock::now();
        Walk walk(*this, walkingTimers_);
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->due <= now) {
                it->due = now + it->interval;
                it->handler->onTimer();
            }
            if (brokenWalk_)
                break;
        }
    }
    // Runs turns until `done` answers true or `timeoutMs` passed.
    template<typename Done> bool runUntil(Done done, int timeoutMs)
    {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (Clock::now() >= until)
                return false;
            runOnce(10);
        }
        return true;
    }

    size_t eventHandlerCount() const { return handlers_.size(); }
    size_t timerCount() const { return timers_.size(); }
    // Registrations and unregistrations made during a walk.
    int changesDuringDispatch() const { return changesDuringDispatch_; }

private:
    struct CTimer {
        Steinberg::Linux::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };
    struct Walk {
        Walk(CMapWalkingRunLoop& loop, bool& walking) : loop_(loop), walking_(walking) { walking_ = true; }
        ~Walk()
        {
            walking_ = false;
            loop_.brokenWalk_ = false;
        }
        CMapWalkingRunLoop& loop_;
        bool& walking_;
    };

    // A change of the map being walked; of the other one only while both
    // are kept together.
    void changed(bool walkingThis, bool walkingOther, const char* what)
    {
        if (!walkingThis && !(keeping_ == Keeping::Together && walkingOther))
            return;
        ++changesDuringDispatch_;
        brokenWalk_ = true;
        ADD_FAILURE() << what << " while the run loop dispatched "
                      << (walkingThis ? "(the editorhost's loop breaks here)"
                                      : "the other kind kept with it (a loop keeping both together breaks here)");
    }

    Keeping keeping_;
    std::unordered_map<int, Steinberg::Linux::IEventHandler*> handlers_;
    std::vector<CTimer> timers_;
    bool walkingHandlers_ = false;
    bool walkingTimers_ = false;
    bool brokenWalk_ = false;
    int changesDuringDispatch_ = 0;
};

} // namespace zel::test
