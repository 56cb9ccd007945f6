#pragma once
// The main loop on Linux. It keeps one timer file descriptor armed for the
// next due moment; the plug-in registers `fd()` with the host's run loop
// (which calls back on the main thread when it becomes readable) and calls
// `onReadable` from there. Tools without a host drive it with
// `waitAndDispatch`.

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

    uint64_t nowNs() const override;

protected:
    void wakeAt(uint64_t dueNs) override;
    int timerStatus() override { return fd_ >= 0 ? 0 : createError_; }

private:
    int fd_ = -1;
    int createError_ = 0;
};

} // namespace zel
