#include "Platform/CLinuxMainLoop.h"

#include <cerrno>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace zel {

namespace {

timespec toTimespec(uint64_t ns)
{
    timespec t{};
    t.tv_sec = time_t(ns / 1000000000ull);
    t.tv_nsec = long(ns % 1000000000ull);
    return t;
}

bool watch(int epoll, int fd)
{
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = fd;
    return ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e) == 0;
}

} // namespace

CLinuxMainLoop::CLinuxMainLoop()
{
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    postFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (timerFd_ < 0 || postFd_ < 0 || fd_ < 0 || !watch(fd_, timerFd_) || !watch(fd_, postFd_)) {
        createError_ = -errno;
        for (int* d : {&fd_, &timerFd_, &postFd_}) {
            if (*d >= 0)
                ::close(*d);
            *d = -1;
        }
    }
}

CLinuxMainLoop::~CLinuxMainLoop()
{
    for (int d : {fd_, timerFd_, postFd_})
        if (d >= 0)
            ::close(d);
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
    if (dueNs == 0) {
        // Any thread: a post. The counter makes the set readable until read.
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(postFd_, &one, sizeof one);
        return;
    }
    armTimer(dueNs);
}

void CLinuxMainLoop::armTimer(uint64_t dueNs)
{
    if (dueNs == kNever) {
        if (firstNs_ != kNever)
            setTimer(kNever, 0);
        return;
    }
    uint64_t periodNs = 0, gridDueNs = 0;
    if (!shortestTimer(periodNs, gridDueNs)) {
        setTimer(dueNs, 0);
        return;
    }
    // The first grid point at or after the due time.
    const uint64_t at = dueNs <= gridDueNs ? gridDueNs : gridDueNs + (dueNs - gridDueNs + periodNs - 1) / periodNs * periodNs;
    const uint64_t phase = gridDueNs % periodNs;
    // Armed on this grid already, from a first expiry no later than `at`:
    // it expires there by itself.
    if (periodNs_ == periodNs && phaseNs_ == phase && firstNs_ != kNever && firstNs_ <= at)
        return;
    setTimer(at, periodNs);
    phaseNs_ = phase;
}

void CLinuxMainLoop::setTimer(uint64_t firstNs, uint64_t periodNs)
{
    itimerspec spec{};
    if (firstNs != kNever) {
        // An absolute time in the past expires at once; zero would disarm.
        spec.it_value = toTimespec(firstNs == 0 ? 1 : firstNs);
        spec.it_interval = toTimespec(periodNs);
    }
    ::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
    ++timerSets_;
    firstNs_ = firstNs;
    periodNs_ = firstNs == kNever ? 0 : periodNs;
}

void CLinuxMainLoop::onReadable()
{
    // Some run loops call every handler on each turn: with nothing to read
    // no work is due, and the timer stays as armed.
    if (fd_ < 0)
        return;
    uint64_t count = 0;
    const bool posted = ::read(postFd_, &count, sizeof count) > 0;
    const bool expired = ::read(timerFd_, &count, sizeof count) > 0;
    if (!posted && !expired)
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
