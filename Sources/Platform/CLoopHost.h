#pragma once
// Main thread only.
//
// The run loop that the editor's system connections live in: the X
// connection, the desktop's D-Bus connection, the output of a helper
// process. Whoever owns the loop (the host, through the editor view; a
// standalone program or a test, through CSelectLoopHost) watches a file
// descriptor and calls back on the main thread whenever it is readable, until
// the watch is removed. No thread and no waiting loop of our own.

#include <cstdint>
#include <functional>

namespace zel {

class CLoopHost {
public:
    using WatchId = uint64_t;
    using Callback = std::function<void()>;
    static constexpr WatchId kNoWatch = 0;

    virtual ~CLoopHost() = default;

    // Calls `onReadable` whenever `fd` is readable, has hung up or is in
    // error, until `unwatchFd`. Returns the watch, or kNoWatch when the
    // descriptor cannot be watched. The callback must consume what made the
    // descriptor readable (or unwatch it), or it is called again at once.
    virtual WatchId watchFd(int fd, Callback onReadable) = 0;
    // Stops a watch; unknown ids are ignored. Allowed inside a callback,
    // also its own: a watch removed there is not called any more.
    virtual void unwatchFd(WatchId id) = 0;
};

} // namespace zel
