#include "Platform/CLinuxMainLoop.h"

#include <cerrno>
#include <poll.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace zel {

CLinuxMainLoop::CLinuxMainLoop()
{
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0)
        createError_ = -errno;
}

CLinuxMainLoop::~CLinuxMainLoop()
{
    if (fd_ >= 0)
        ::close(fd_);
}

uint64_t CLinuxMainLoop::nowNs() const
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void CLinuxMainLoop::wakeAt(uint64_t dueNs)
{
    if (fd_ < 0)
        return;
    struct itimerspec due {};
    if (dueNs != kNever) {
        // An absolute time in the past fires at once; zero would disarm.
        uint64_t at = dueNs == 0 ? 1 : dueNs;
        due.it_value.tv_sec = time_t(at / 1000000000ull);
        due.it_value.tv_nsec = long(at % 1000000000ull);
    }
    ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &due, nullptr);
}

void CLinuxMainLoop::onReadable()
{
    // Some run loops call every handler on each turn: a descriptor with
    // nothing to read means no work is due, and the timer stays as armed.
    uint64_t expirations;
    if (fd_ < 0 || ::read(fd_, &expirations, sizeof expirations) <= 0)
        return;
    dispatch();
}

bool CLinuxMainLoop::waitAndDispatch(int timeoutMs)
{
    if (fd_ < 0)
        return false;
    struct pollfd p {
        fd_, POLLIN, 0
    };
    int n;
    do {
        n = ::poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    onReadable();
    return true;
}

} // namespace zel
