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
// A waiter looks for the holder's progress mark at every this many pauses.
constexpr int kProgressLookEvery = 16;
// Where the holder's mark stands in the lock file: after the byte that the
// waiting line locks, so that it is apart from it. The mark is the holder's
// process id and its count of marks.
constexpr off_t kMarkOffset = 8;
struct CProgressMark {
    uint64_t process = 0;
    uint64_t count = 0;
    bool operator==(const CProgressMark&) const = default;
};

// The work under a lock that the calling thread does now (CRecordLock::CWork).
thread_local CRecordLock* tWork = nullptr;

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

// The lock file of one record, and how long its lock is waited for: until
// `until`, which every progress mark of the holder moves on.
struct CLockFile {
    const CString& recordPath;
    CString path;
    const char* nativePath;
    int32_t timeoutMs;
    int64_t until;
};

// What a waiter saw of the holder's progress.
class CProgressWatch {
public:
    // Whether the holder marked progress since the last look; a mark seen
    // at the first look is the holder's last, not news.
    bool moved(int fd)
    {
        CProgressMark now;
        if (::pread(fd, &now, sizeof now, kMarkOffset) != ssize_t(sizeof now))
            now = CProgressMark();
        const bool news = looked_ && !(now == last_);
        looked_ = true;
        last_ = now;
        return news;
    }

private:
    bool looked_ = false;
    CProgressMark last_;
};

enum class Waited : uint8_t { Locked, Gone };

CError* busyError(const CLockFile& file)
{
    return CError::classify(CError::add(nullptr, ZEL_HERE, file.path,
                                        "@zelstr_CRecordLock_acquire_Busy The settings record '%1' stayed locked by "
                                        "another writer that made no progress for %2 ms.",
                                        file.recordPath, CString::fromInt(file.timeoutMs)),
                            CError::Kind::Busy);
}

// Waits in line for the lock of the file open at `fd`: Locked, or Gone
// once the file is no longer the one at the path (a waiter on a deleted
// file waits on the one there now). The holder's progress moves the
// time-out on.
CError* waitForLock(int fd, CLockFile& file, Waited& waited)
{
    CWaitingLine line(fd);
    CProgressWatch progress;
    for (int pause = 0;; ++pause) {
        if (pause % kProgressLookEvery == 0 && progress.moved(fd))
            file.until = monotonicMs() + file.timeoutMs;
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
    CLockFile file{recordPath, path, reinterpret_cast<const char*>(native.data()), timeoutMs,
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
            // A new holder is news to the writers waiting.
            mark();
            return nullptr;
        }
        if (waited == Waited::Locked)
            ::flock(fd, LOCK_UN);
        ::close(fd);
        if (monotonicMs() >= file.until)
            return busyError(file);
    }
}

void CRecordLock::mark()
{
    marks_ += 1;
    const CProgressMark mark{uint64_t(::getpid()), marks_};
    // A mark not written costs the waiters' patience only.
    if (::pwrite(descriptor_, &mark, sizeof mark, kMarkOffset) != ssize_t(sizeof mark))
        return;
    markedMs_ = monotonicMs();
}

CRecordLock::CWork::CWork(CRecordLock& lock) : outer_(tWork)
{
    tWork = lock.isHeld() ? &lock : nullptr;
}

CRecordLock::CWork::~CWork()
{
    tWork = outer_;
}

void CRecordLock::workGoesOn()
{
    CRecordLock* lock = tWork;
    if (lock == nullptr || !lock->isHeld() || monotonicMs() - lock->markedMs_ < kMarkEveryMs)
        return;
    lock->mark();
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
