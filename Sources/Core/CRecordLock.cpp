#include "Core/CRecordLock.h"

#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace zel {

namespace {

// While another writer holds the lock it is tried again after this pause.
constexpr int32_t kPauseMs = 2;
// A writer behind the first in line tries the lock itself only at every
// this many pauses: often enough that a first in line that stopped (a
// process held in a debugger) keeps no one from a free lock for long.
constexpr int kBehindTriesEvery = 8;

// The line of writers waiting for a record's lock, so that a writer that
// lets go of the lock and comes straight back for it (a worker changing the
// record over and over) goes behind one that was waiting, instead of taking
// it again before the waiting one wakes. The first in line holds a write
// lock on the lock file's first byte: an open-file-description lock, which
// is apart from the flock that is the record's lock, and goes with its
// holder's file when that closes or its process ends.
class CWaitingLine {
public:
    explicit CWaitingLine(int fd) : fd_(fd) {}

    // Whether this writer is first in line, taking the place if it is free.
    // Where the file system has no such locks, every writer is first.
    bool takeFirstPlace()
    {
        if (first_)
            return true;
        struct flock place = firstPlace(F_WRLCK);
        if (::fcntl(fd_, F_OFD_SETLK, &place) == 0) {
            first_ = true;
            held_ = true;
        } else if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            first_ = true;
        }
        return first_;
    }

    // Leaves the line; before the file is closed, or once the lock is taken.
    void leave()
    {
        if (held_) {
            struct flock place = firstPlace(F_UNLCK);
            ::fcntl(fd_, F_OFD_SETLK, &place);
        }
        first_ = held_ = false;
    }

private:
    static struct flock firstPlace(short type)
    {
        struct flock place{};
        place.l_type = type;
        place.l_whence = SEEK_SET;
        place.l_start = 0;
        place.l_len = 1;
        return place;
    }

    int fd_;
    bool first_ = false;
    bool held_ = false;
};

int64_t monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Whether the file open at `fd` is still the one at `path`: a lock file
// deleted (or replaced) meanwhile is locked by nobody else who comes now.
bool isFileAtPath(int fd, const char* path)
{
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(path, &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// The lock file of one record, and how long its lock is waited for.
struct CLockFile {
    const CString& recordPath;
    CString path;
    const char* nativePath;
    int32_t timeoutMs;
    int64_t until;
};

enum class Waited : uint8_t { Locked, Gone };

CError* busyError(const CLockFile& file)
{
    return CError::classify(CError::add(nullptr, ZEL_HERE, file.path,
                                        "@zelstr_CRecordLock_acquire_Busy The settings record '%1' stayed locked by "
                                        "another writer for %2 ms.",
                                        file.recordPath, CString::fromInt(file.timeoutMs)),
                            CError::Kind::Busy);
}

// Waits in line for the lock of the file open at `fd`: Locked, or Gone
// once the file is no longer the one at the path (a waiter on a deleted
// file waits on the one there now).
CError* waitForLock(int fd, const CLockFile& file, Waited& waited)
{
    CWaitingLine line(fd);
    for (int pause = 0;; ++pause) {
        int e = EWOULDBLOCK;
        const bool behindsTurn = pause % kBehindTriesEvery == kBehindTriesEvery - 1;
        if (line.takeFirstPlace() || behindsTurn) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                line.leave();
                waited = Waited::Locked;
                return nullptr;
            }
            e = errno;
        }
        if ((e != EWOULDBLOCK && e != EINTR) || monotonicMs() >= file.until) {
            line.leave();
            if (e != EWOULDBLOCK && e != EINTR)
                return CError::add(nullptr, ZEL_HERE, file.path,
                                   "@zelstr_CRecordLock_acquire_LockError Unable to lock '%1' (error %2).", file.path,
                                   CString::fromInt(e));
            return busyError(file);
        }
        if (behindsTurn && !isFileAtPath(fd, file.nativePath)) {
            line.leave();
            waited = Waited::Gone;
            return nullptr;
        }
        const timespec pauseTime{0, kPauseMs * 1'000'000L};
        ::nanosleep(&pauseTime, nullptr);
    }
}

} // namespace

CError* CRecordLock::acquire(const CString& recordPath, int32_t timeoutMs)
{
    release();
    const CString path = CString::concat(recordPath, kSuffix);
    const CBuffer native = CSystem::getNativePath(path);
    const CLockFile file{recordPath, path, reinterpret_cast<const char*>(native.data()), timeoutMs,
                         monotonicMs() + timeoutMs};
    for (;;) {
        const int fd = ::open(file.nativePath, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int failure = errno;
            return CError::classify(
                    CError::add(nullptr, ZEL_HERE, path,
                                "@zelstr_CRecordLock_acquire_OpenError Unable to open the lock file '%1' (error %2).",
                                path, CString::fromInt(failure)),
                    CError::kindOfOpenFailure(failure, file.nativePath));
        }
        Waited waited = Waited::Gone;
        if (CError* err = waitForLock(fd, file, waited)) {
            ::close(fd);
            return err;
        }
        // The file locked is the record's lock only while it is the one at
        // the path; the one there now is opened and waited for instead.
        if (waited == Waited::Locked && isFileAtPath(fd, file.nativePath)) {
            descriptor_ = fd;
            return nullptr;
        }
        if (waited == Waited::Locked)
            ::flock(fd, LOCK_UN);
        ::close(fd);
        if (monotonicMs() >= file.until)
            return busyError(file);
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
