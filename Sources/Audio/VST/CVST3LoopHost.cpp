#include "Audio/VST/CVST3LoopHost.h"

#include "Audio/VST/CVST3HostCallback.h"
#include "Audio/VST/VST3Boundary.h"
#include "Core/CLog.h"
#include "Core/CNeverDestroyed.h"

#include <algorithm>
#include <sys/epoll.h>
#include <unistd.h>

namespace zel {

using namespace Steinberg;

namespace {

// Ready descriptors taken per call from the host; more wait for its next
// call (the set stays readable).
constexpr int kEventsPerCall = 16;

} // namespace

// The run loop's handle on the set. A run loop may hold it a little longer
// than the loop host lives; it then does nothing.
class CVST3LoopHost::CHandler : public CVST3HostCallback<Linux::IEventHandler> {
public:
    explicit CHandler(CVST3LoopHost* host) : host_(host) {}

    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override
    {
        vst3::guard("IEventHandler::onFDIsSet", [this] {
            if (host_ != nullptr)
                host_->onReadable();
        });
    }
    void detach() { host_ = nullptr; }

private:
    CVST3LoopHost* host_;
};

CVST3LoopHost& CVST3LoopHost::instance()
{
    // Never destroyed by the C++ runtime (the host's run loops may be gone
    // at exit); emptied by the windowing's teardown.
    static CNeverDestroyed<CVST3LoopHost> host;
    return host.get();
}

CVST3LoopHost::CVST3LoopHost() = default;

CVST3LoopHost::~CVST3LoopHost()
{
    releaseAll();
}

void CVST3LoopHost::releaseAll()
{
    moveHandlerTo(nullptr);
    for (auto& [id, watch] : watches_)
        forget(watch.fd);
    watches_.clear();
    for (CLoan& loan : loans_)
        loan.runLoop->release();
    std::vector<CLoan>().swap(loans_);
    if (handler_ != nullptr) {
        handler_->detach();
        handler_->release();
        handler_ = nullptr;
    }
    if (setFd_ >= 0)
        ::close(setFd_);
    setFd_ = -1;
}

bool CVST3LoopHost::openSet()
{
    if (setFd_ < 0) {
        setFd_ = ::epoll_create1(EPOLL_CLOEXEC);
        if (setFd_ < 0) {
            logMessage("CVST3LoopHost: no epoll set; the editor's descriptors cannot be watched.");
            return false;
        }
    }
    if (handler_ == nullptr)
        handler_ = new CHandler(this);
    return true;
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
    // What may fail (the room, the handler) comes first: a loan cut short
    // leaves nothing lent.
    loans_.reserve(loans_.size() + 1);
    if (active_ == nullptr)
        openSet();
    runLoop->addRef();
    loans_.push_back(CLoan{runLoop, 1});
    if (active_ == nullptr)
        moveHandlerTo(runLoop);
}

void CVST3LoopHost::removeRunLoop(Linux::IRunLoop* runLoop)
{
    auto it = std::find_if(loans_.begin(), loans_.end(), [runLoop](const CLoan& l) { return l.runLoop == runLoop; });
    if (it == loans_.end() || --it->editors > 0)
        return;
    loans_.erase(it);
    if (active_ == runLoop)
        moveHandlerTo(loans_.empty() ? nullptr : loans_.front().runLoop);
    runLoop->release();
}

void CVST3LoopHost::moveHandlerTo(Linux::IRunLoop* runLoop)
{
    if (runLoop == active_ || (runLoop != nullptr && !openSet()))
        return;
    if (active_ != nullptr)
        active_->unregisterEventHandler(handler_);
    active_ = runLoop;
    if (active_ != nullptr && active_->registerEventHandler(handler_, setFd_) != kResultOk)
        logMessage("CVST3LoopHost: the host's run loop refused an event handler.");
}

CLoopHost::WatchId CVST3LoopHost::watchFd(int fd, Callback onReadable)
{
    if (fd < 0 || !openSet())
        return kNoWatch;
    if (!isWatched(fd)) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(setFd_, EPOLL_CTL_ADD, fd, &event) != 0)
            return kNoWatch;
    }
    const WatchId id = nextId_++;
    watches_[id] = CWatch{fd, std::move(onReadable)};
    return id;
}

void CVST3LoopHost::unwatchFd(WatchId id)
{
    auto it = watches_.find(id);
    if (it == watches_.end())
        return;
    const int fd = it->second.fd;
    watches_.erase(it);
    if (!isWatched(fd))
        forget(fd);
}

std::vector<int> CVST3LoopHost::watchedFds() const
{
    std::vector<int> fds;
    for (const auto& [id, watch] : watches_)
        fds.push_back(watch.fd);
    return fds;
}

bool CVST3LoopHost::isWatched(int fd) const
{
    return std::any_of(watches_.begin(), watches_.end(), [fd](const auto& entry) { return entry.second.fd == fd; });
}

void CVST3LoopHost::forget(int fd)
{
    // Fails harmlessly for a descriptor its owner has closed already.
    ::epoll_ctl(setFd_, EPOLL_CTL_DEL, fd, nullptr);
}

void CVST3LoopHost::onReadable()
{
    epoll_event events[kEventsPerCall];
    const int ready = ::epoll_wait(setFd_, events, kEventsPerCall, 0);
    for (int i = 0; i < ready; ++i) {
        const int fd = events[i].data.fd;
        // The watches of that descriptor in id order, each found afresh
        // after the one before ran: a callback may unwatch itself or others
        // (and runs from a copy).
        for (auto it = watches_.begin(); it != watches_.end();) {
            if (it->second.fd != fd) {
                ++it;
                continue;
            }
            const WatchId id = it->first;
            Callback callback = it->second.onReadable;
            callback();
            it = watches_.upper_bound(id);
        }
    }
}

} // namespace zel
