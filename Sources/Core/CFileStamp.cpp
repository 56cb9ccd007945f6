/*
 * Records what stat reports about a path and compares two such records to tell whether a file
 * changed. A caller reads wallClockNs first and passes the value to take, which judges from it
 * whether the times are settled. sameAs does not look at that flag, so isSettled has to be asked
 * separately.
 */
#include "Core/CFileStamp.h"

#include "Core/CBuffer.h"
#include "Core/CSystem.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <time.h>

namespace zel {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

int64_t nanosOf(const timespec& t)
{
    return int64_t(t.tv_sec) * kNsPerSecond + int64_t(t.tv_nsec);
}

} // namespace

int64_t CFileStamp::wallClockNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanosOf(now);
}

CFileStamp CFileStamp::take(const CString& path, int64_t nowNs)
{
    CFileStamp stamp;
    if (path.isEmpty())
        return stamp;
    const CBuffer native = CSystem::getNativePath(path);
    struct stat st {};
    if (::stat(reinterpret_cast<const char*>(native.data()), &st) != 0) {
        // A missing file or folder is a definite answer and counts as settled; other failures,
        // such as a refusal, leave the state open.
        stamp.state_ = errno == ENOENT || errno == ENOTDIR ? State::Missing : State::Unknown;
        stamp.settled_ = stamp.state_ == State::Missing;
        return stamp;
    }
    stamp.state_ = State::Present;
    stamp.device_ = uint64_t(st.st_dev);
    stamp.inode_ = uint64_t(st.st_ino);
    stamp.size_ = int64_t(st.st_size);
    stamp.modifiedNs_ = nanosOf(st.st_mtim);
    stamp.changedNs_ = nanosOf(st.st_ctim);
    // With a reading of 10 s the limit is 8 s: a last change at 7.9 s is settled, one at 8.5 s is
    // not.
    stamp.settled_ = std::max(stamp.modifiedNs_, stamp.changedNs_) <= nowNs - kSettleWindowNs;
    return stamp;
}

bool CFileStamp::sameAs(const CFileStamp& other) const
{
    if (state_ == State::Unknown || other.state_ == State::Unknown || state_ != other.state_)
        return false;
    if (state_ != State::Present)
        return true;
    return device_ == other.device_ && inode_ == other.inode_ && size_ == other.size_ &&
           modifiedNs_ == other.modifiedNs_ && changedNs_ == other.changedNs_;
}

} // namespace zel
