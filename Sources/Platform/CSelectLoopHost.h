#pragma once
// Main thread only.
//
// The loop host of standalone programs and tests: the caller drives it with
// `runOnce`, which waits with select() until a watched descriptor is
// readable and runs the callbacks of the ready ones. Descriptors from
// FD_SETSIZE on cannot be watched.

#include "Platform/CLoopHost.h"

#include <map>

namespace zel {

class CLinuxMainLoop;

class CSelectLoopHost : public CLoopHost {
public:
    WatchId watchFd(int fd, Callback onReadable) override;
    void unwatchFd(WatchId id) override;

    // Watches the main loop's descriptor, so that its posted tasks and
    // timers run from `runOnce` too.
    WatchId watchMainLoop(CLinuxMainLoop& loop);

    // Waits up to `timeoutMs` (-1: no limit) until a watched descriptor is
    // readable, then calls each ready watch once, in the order of the
    // watches. Returns how many were called: 0 when the time ran out, -1
    // when nothing is watched (it would wait for ever) or select failed.
    int runOnce(int timeoutMs);
    // Runs until `done` answers true (asked before each wait) or
    // `timeoutMs` passed; returns the last answer of `done`.
    bool runUntil(const std::function<bool()>& done, int timeoutMs);

    size_t watchCount() const { return watches_.size(); }

private:
    struct CWatch {
        int fd;
        Callback onReadable;
    };
    std::map<WatchId, CWatch> watches_;
    WatchId nextId_ = 1;
};

} // namespace zel
