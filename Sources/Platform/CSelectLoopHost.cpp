/*
 * Runs callbacks for readable descriptors, kept in a map ordered by id. Each pass rebuilds the
 * descriptor set from that map, waits, notes the ready ids and looks each one up again before
 * calling it. The main loop is watched like any other descriptor.
 */
#include "Platform/CSelectLoopHost.h"

#include "Platform/CLinuxMainLoop.h"

#include <cerrno>
#include <chrono>
#include <sys/select.h>
#include <vector>

namespace zel {

CLoopHost::WatchId CSelectLoopHost::watchFd(int fd, Callback onReadable)
{
    // FD_SET on a descriptor outside this range would write beyond the set.
    if (fd < 0 || fd >= FD_SETSIZE || !onReadable)
        return kNoWatch;
    // Ids count upwards and are not reused, so a ready id whose watch was removed cannot match one
    // added by a callback.
    const WatchId id = nextId_++;
    watches_.emplace(id, CWatch{fd, std::move(onReadable)});
    return id;
}

void CSelectLoopHost::unwatchFd(WatchId id)
{
    watches_.erase(id);
}

CLoopHost::WatchId CSelectLoopHost::watchMainLoop(CLinuxMainLoop& loop)
{
    // Captured by reference: `loop` must outlive the watch.
    return watchFd(loop.fd(), [&loop] { loop.onReadable(); });
}

int CSelectLoopHost::runOnce(int timeoutMs)
{
    if (watches_.empty())
        return -1;
    fd_set readable;
    FD_ZERO(&readable);
    int highest = -1;
    for (const auto& [id, watch] : watches_) {
        FD_SET(watch.fd, &readable);
        highest = watch.fd > highest ? watch.fd : highest;
    }
    // 1500 ms becomes 1 s and 500000 µs.
    struct timeval limit {
        timeoutMs / 1000, (timeoutMs % 1000) * 1000
    };
    const int n = ::select(highest + 1, &readable, nullptr, nullptr, timeoutMs < 0 ? nullptr : &limit);
    // A signal counts as a pass without calls, so runUntil carries on.
    if (n < 0)
        return errno == EINTR ? 0 : -1;

    // The ready watches first, then their calls: a callback may add or
    // remove watches, and one removed on the way is not called.
    std::vector<WatchId> ready;
    for (const auto& [id, watch] : watches_)
        if (FD_ISSET(watch.fd, &readable))
            ready.push_back(id);
    int called = 0;
    for (WatchId id : ready) {
        auto it = watches_.find(id);
        if (it == watches_.end())
            continue;
        // The copy keeps the function alive if the call erases its map entry.
        Callback callback = it->second.onReadable; // may unwatch itself
        callback();
        ++called;
    }
    return called;
}

bool CSelectLoopHost::runUntil(const std::function<bool()>& done, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // Recomputed each turn, so time spent in callbacks counts too. A negative `timeoutMs` is
        // already past here, not unlimited.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0 || runOnce(int(left)) < 0)
            return done();
    }
    return true;
}

} // namespace zel
