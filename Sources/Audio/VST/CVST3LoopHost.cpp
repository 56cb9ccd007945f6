#include "Audio/VST/CVST3LoopHost.h"

#include "Audio/VST/CVST3HostCallback.h"
#include "Core/CLog.h"
#include "Core/CNeverDestroyed.h"

#include <algorithm>

namespace zel {

using namespace Steinberg;

// The run loop's handle on one watch. A run loop may hold it a little
// longer than the watch lives, so it finds its watch by id and does nothing
// once the watch is gone.
class CVST3LoopHost::CHandler : public CVST3HostCallback<Linux::IEventHandler> {
public:
    CHandler(CVST3LoopHost* host, WatchId id) : host_(host), id_(id) {}

    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override
    {
        if (host_ != nullptr)
            host_->onReadable(id_);
    }
    void detach() { host_ = nullptr; }

private:
    CVST3LoopHost* host_;
    WatchId id_;
};

CVST3LoopHost& CVST3LoopHost::instance()
{
    // Never destroyed by the C++ runtime (the host's run loops may be gone
    // at exit); emptied by the windowing's teardown.
    static CNeverDestroyed<CVST3LoopHost> host;
    return host.get();
}

CVST3LoopHost::~CVST3LoopHost()
{
    releaseAll();
}

void CVST3LoopHost::releaseAll()
{
    moveWatchesTo(nullptr);
    for (auto& [id, watch] : watches_) {
        watch.handler->detach();
        watch.handler->release();
    }
    watches_.clear();
    for (CLoan& loan : loans_)
        loan.runLoop->release();
    std::vector<CLoan>().swap(loans_);
}

void CVST3LoopHost::addRunLoop(Linux::IRunLoop* runLoop)
{
    if (runLoop == nullptr)
        return;
    auto it = std::find_if(loans_.begin(), loans_.end(), [runLoop](const CLoan& l) { return l.runLoop == runLoop; });
    if (it != loans_.end()) {
        ++it->editors;
        return;
    }
    runLoop->addRef();
    loans_.push_back(CLoan{runLoop, 1});
    if (active_ == nullptr)
        moveWatchesTo(runLoop);
}

void CVST3LoopHost::removeRunLoop(Linux::IRunLoop* runLoop)
{
    auto it = std::find_if(loans_.begin(), loans_.end(), [runLoop](const CLoan& l) { return l.runLoop == runLoop; });
    if (it == loans_.end() || --it->editors > 0)
        return;
    loans_.erase(it);
    if (active_ == runLoop)
        moveWatchesTo(loans_.empty() ? nullptr : loans_.front().runLoop);
    runLoop->release();
}

CLoopHost::WatchId CVST3LoopHost::watchFd(int fd, Callback onReadable)
{
    if (fd < 0)
        return kNoWatch;
    const WatchId id = nextId_++;
    CWatch& watch = watches_[id];
    watch.fd = fd;
    watch.onReadable = std::move(onReadable);
    watch.handler = new CHandler(this, id);
    registerWatch(watch);
    return id;
}

void CVST3LoopHost::unwatchFd(WatchId id)
{
    auto it = watches_.find(id);
    if (it == watches_.end())
        return;
    unregisterWatch(it->second);
    it->second.handler->detach();
    it->second.handler->release();
    watches_.erase(it);
}

void CVST3LoopHost::registerWatch(CWatch& watch)
{
    if (active_ != nullptr && active_->registerEventHandler(watch.handler, watch.fd) != kResultOk)
        logMessage("CVST3LoopHost: the host's run loop refused an event handler.");
}

void CVST3LoopHost::unregisterWatch(CWatch& watch)
{
    if (active_ != nullptr)
        active_->unregisterEventHandler(watch.handler);
}

void CVST3LoopHost::moveWatchesTo(Linux::IRunLoop* runLoop)
{
    if (runLoop == active_)
        return;
    for (auto& [id, watch] : watches_)
        unregisterWatch(watch);
    active_ = runLoop;
    for (auto& [id, watch] : watches_)
        registerWatch(watch);
}

void CVST3LoopHost::onReadable(WatchId id)
{
    auto it = watches_.find(id);
    if (it == watches_.end())
        return;
    // The callback may unwatch itself (or others): it runs from a copy.
    Callback callback = it->second.onReadable;
    callback();
}

} // namespace zel
