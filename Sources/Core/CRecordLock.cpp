#include "Core/CRecordLock.h"

#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CSystem.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

namespace zel {

namespace {

// While another writer holds the lock it is tried again after a pause that
// starts short and doubles up to the longest: a writer's usual hold (one
// write) is caught within milliseconds, and a long one costs the waiting
// thread a few wake-ups a second rather than hundreds.
constexpr int32_t kFirstPauseMs = 2;
constexpr int32_t kLongestPauseMs = 32;

int64_t monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace

CError* CRecordLock::acquire(const CString& recordPath, int32_t timeoutMs)
{
    release();
    const CString path = CString::concat(recordPath, kSuffix);
    const CBuffer native = CSystem::getNativePath(path);
    const int fd = ::open(reinterpret_cast<const char*>(native.data()), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int failure = errno;
        return CError::classify(
                CError::add(nullptr, ZEL_HERE, path,
                            "@zelstr_CRecordLock_acquire_OpenError Unable to open the lock file '%1' (error %2).", path,
                            CString::fromInt(failure)),
                CError::kindOfOpenFailure(failure, reinterpret_cast<const char*>(native.data())));
    }
    const int64_t until = monotonicMs() + timeoutMs;
    int32_t pauseMs = kFirstPauseMs;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            descriptor_ = fd;
            return nullptr;
        }
        const int e = errno;
        if ((e != EWOULDBLOCK && e != EINTR) || monotonicMs() >= until) {
            ::close(fd);
            if (e != EWOULDBLOCK && e != EINTR)
                return CError::add(nullptr, ZEL_HERE, path,
                                   "@zelstr_CRecordLock_acquire_LockError Unable to lock '%1' (error %2).", path,
                                   CString::fromInt(e));
            return CError::classify(CError::add(nullptr, ZEL_HERE, path,
                                                "@zelstr_CRecordLock_acquire_Busy The settings record '%1' stayed "
                                                "locked by another writer for %2 ms.",
                                                recordPath, CString::fromInt(timeoutMs)),
                                    CError::Kind::Busy);
        }
        // The last try falls on the time-out, not a pause past it.
        const int64_t sleepMs = std::min<int64_t>(pauseMs, std::max<int64_t>(until - monotonicMs(), 1));
        const timespec pause{0, long(sleepMs) * 1'000'000L};
        ::nanosleep(&pause, nullptr);
        pauseMs = std::min(pauseMs * 2, kLongestPauseMs);
    }
}

void CRecordLock::release()
{
    if (descriptor_ < 0)
        return;
    ::flock(descriptor_, LOCK_UN);
    ::close(descriptor_);
    descriptor_ = -1;
}

} // namespace zel
