/*
 * Manages one open POSIX descriptor for the reader and writer streams: position, size, whole-file
 * lock, truncation, handover and close. An open in a derived class begins with prepareOpen, which
 * closes what is held and stores the new name, and then sets descriptor_ itself. A non-empty
 * tempPath_ marks a rewrite in progress, and close ends it through finishReplacement, which
 * renames or removes the temporary file according to replaceFailed_. The file position is shared
 * state, so getSize and lock move it and put it back.
 */
#include "Core/CFileBase.h"

#include "Core/CError.h"
#include "Core/CLoadTime.h"

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace zel {

CFileBase::CFileBase() = default;

namespace {

CString errnoText(int e)
{
    return CString::fromInt(e);
}

// Makes a finished rename durable: the folder entry is written out too.
void syncFolderOf(const CString& path)
{
    // The text before the last slash is the folder: "a.txt" gives ".", "/a.txt" gives "/" and
    // "in/a.txt" gives "in".
    const int32_t slash = path.findLast(CString("/"));
    const CString folder = slash < 0 ? CString(".") : slash == 0 ? CString("/") : path.substring(0, uint32_t(slash));
    const CBuffer utf8 = folder.toUtf8();
    const int fd = ::open(reinterpret_cast<const char*>(utf8.data()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures here are ignored: the rename has already taken effect and the new content is in
    // place under the target name.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

CFileBase::~CFileBase()
{
    // A destructor cannot return the record, so it ends in the log. A rewrite still open at this
    // point is committed by close, unless replaceFailed_ is set.
    if (CError* error = close())
        CError::logAndRelease(error);
}

CError* CFileBase::prepareOpen(const CString& name, bool writable)
{
    if (CError* error = close())
        return CError::add(error, ZEL_HERE);
    name_ = name;
    name_.replaceAll("\\", "/");
    writable_ = writable;
    locked_ = false;
    return nullptr;
}

CError* CFileBase::getPosition(int64_t& position)
{
    const off_t at = ::lseek(descriptor_, 0, SEEK_CUR);
    if (at < 0)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CFileBase_getPosition_PosError Unable to get file's '%1' position (error %2).",
                           name_, errnoText(errno));
    position = at;
    return nullptr;
}

CError* CFileBase::setPosition(int64_t position)
{
    if (::lseek(descriptor_, off_t(position), SEEK_SET) < 0)
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_CFileBase_setPosition_PosError Unable to set file's '%1' position to %2 (error %3).", name_,
            CString::fromInt64(position), errnoText(errno));
    return nullptr;
}

CError* CFileBase::getSize(int64_t& size)
{
    // The end offset is the size, so the position is noted, moved to the end and set back. size is
    // written only when all three seeks succeed.
    const off_t at = ::lseek(descriptor_, 0, SEEK_CUR);
    const off_t end = at < 0 ? -1 : ::lseek(descriptor_, 0, SEEK_END);
    if (end < 0 || ::lseek(descriptor_, at, SEEK_SET) < 0)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CFileBase_getSize_FileSizeError Unable to get file's '%1' size (error %2).", name_,
                           errnoText(errno));
    size = end;
    return nullptr;
}

CError* CFileBase::lock(bool& locked)
{
    locked = false;
    int64_t position = 0;
    if (CError* error = getPosition(position))
        return CError::add(error, ZEL_HERE);
    // lockf locks from the current position: start at 0 for the whole file.
    if (position > 0) {
        if (CError* error = setPosition(0))
            return CError::add(error, ZEL_HERE);
    }
    CError* result = nullptr;
    // Length 0 makes the lock reach from offset 0 past the present end, so bytes appended later
    // are covered too.
    if (::lockf(descriptor_, F_TLOCK, 0) == 0) {
        locked = true;
        locked_ = true;
    } else if (errno != EAGAIN && errno != EACCES) { // both: held by another process
        result = CError::add(nullptr, ZEL_HERE, CString::empty(),
                             "@zelstr_CFileBase_lock_LockError Unable to lock file '%1' (error %2).", name_,
                             errnoText(errno));
    }
    if (position > 0) {
        if (CError* error = setPosition(position)) {
            // Only one record can be returned; the failed restore wins and a lock error is
            // released so that it does not leak.
            CError::release(result);
            return CError::add(error, ZEL_HERE);
        }
    }
    return result;
}

CError* CFileBase::lock(bool& locked, int32_t timeoutMs, int32_t pauseMs)
{
    const uint64_t start = timeoutMs > 0 ? monotonicNanos() : 0;
    for (;;) {
        if (CError* error = lock(locked))
            return CError::add(error, ZEL_HERE);
        if (locked || timeoutMs == 0)
            return nullptr;
        // The clock is checked after an attempt, so even a tiny timeout gets one. With timeoutMs
        // 1500 the loop gives up at the first check at which 1.5 seconds or more have passed.
        if (timeoutMs > 0 && double(monotonicNanos() - start) * 1e-9 >= double(timeoutMs) * 0.001) {
            CString seconds;
            seconds.setFixed(timeoutMs, 3);
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_CFileBase_lock Lock wait timeout after %1 seconds.", seconds);
        }
        if (pauseMs > 0)
            ::usleep(useconds_t(pauseMs) * 1000);
        else
            ::sched_yield();
    }
}

CError* CFileBase::truncate()
{
    if (!writable_)
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_CFileBase_truncate_NotWritableError Unable to truncate file '%1' - file is not writable.", name_);
    // ftruncate takes a length and ignores the position, so the position is read and passed as the
    // length: at 100 in a file of 250 bytes, the first 100 remain.
    int64_t position = 0;
    if (CError* error = getPosition(position))
        return CError::add(error, ZEL_HERE);
    if (::ftruncate(descriptor_, off_t(position)) != 0)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CFileBase_truncate_TruncateError Unable to truncate file '%1' (error %2).", name_,
                           errnoText(errno));
    return nullptr;
}

CError* CFileBase::inherit(CFileBase& other)
{
    if (other.descriptor_ < 0)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CFileBase_inherit_InheritNotOpenError Unable to inherit file - file not open.");
    if (!other.writable_)
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_CFileBase_inherit_InheritNotWritableError Unable to inherit file '%1' - file is not writable.",
            other.name_);
    // A file of this object's own is finished first: dropping its descriptor
    // would leak it and lose a rewrite in progress.
    if (CError* error = close())
        return CError::add(error, ZEL_HERE);
    descriptor_ = other.descriptor_;
    writable_ = true;
    locked_ = other.locked_;
    name_ = other.name_;
    standard_ = other.standard_;
    // The rewrite moves along with the descriptor: closing this object now does the rename, and
    // other is left without a temporary path to act on.
    tempPath_ = other.tempPath_;
    replacePath_ = other.replacePath_;
    replaceFailed_ = other.replaceFailed_;
    // With -1 here, closing or destroying other returns early and cannot close the descriptor that
    // now belongs to this object.
    other.descriptor_ = -1;
    other.name_.clear();
    other.locked_ = false;
    other.standard_ = false;
    other.tempPath_.clear();
    other.replacePath_.clear();
    if (CError* error = setPosition(0))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CFileBase::close()
{
    if (descriptor_ < 0) {
        name_.clear();
        return nullptr;
    }
    if (locked_) {
        // Cleared before the attempt, so a close repeated after a failed unlock skips this step
        // and goes on to the descriptor.
        locked_ = false;
        if (CError* error = setPosition(0))
            return CError::add(error, ZEL_HERE);
        if (::lockf(descriptor_, F_ULOCK, 0) != 0)
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_CFileBase_close_UnlockError Unable to unlock file '%1' (error %2).", name_,
                               errnoText(errno));
    }
    // A rewrite must be on the storage device before it replaces the old file;
    // one that cannot be put there replaces nothing and is a failed write.
    const bool replacing = !tempPath_.isEmpty();
    int syncFailure = 0;
    if (replacing && !replaceFailed_ && ::fsync(descriptor_) != 0) {
        // errno is kept because the calls up to the report may change it; the report waits until
        // the temporary file has been removed.
        syncFailure = errno;
        replaceFailed_ = true;
    }
    const int fd = descriptor_;
    // Given up before ::close runs, so the object counts as closed whatever the result, and no
    // later call closes the same number twice.
    descriptor_ = -1;
    const bool detachOnly = standard_;
    standard_ = false;
    if (!detachOnly && ::close(fd) != 0) {
        const int e = errno;
        // After a failed close the written data is in doubt, so the temporary file is removed and
        // the target keeps its old content.
        if (replacing)
            CError::release(finishReplacement(false));
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CFileBase_open_CloseError Unable to close file '%1' (error %2).", name_,
                           errnoText(e));
    }
    if (replacing) {
        if (CError* error = finishReplacement(!replaceFailed_))
            return error;
    }
    if (syncFailure != 0) {
        const CBuffer path = namePath();
        CError* error = CError::add(
                nullptr, ZEL_HERE, CString::empty(),
                "@zelstr_CFileBase_close_SyncError Unable to store file '%1' on the storage device (error %2).", name_,
                errnoText(syncFailure));
        name_.clear();
        return CError::classify(error, CError::kindOfOpenFailure(syncFailure, pathOf(path)));
    }
    name_.clear();
    return nullptr;
}

// Renames the temporary file over the target (keep) or removes it.
CError* CFileBase::finishReplacement(bool keep)
{
    const CBuffer temp = tempPath_.toUtf8();
    const CString target = replacePath_;
    // The paths are copied and cleared first, so the rewrite is over for this object whichever way
    // the function returns.
    tempPath_.clear();
    replacePath_.clear();
    replaceFailed_ = false;
    if (!keep) {
        ::unlink(pathOf(temp));
        return nullptr;
    }
    const CBuffer targetUtf8 = target.toUtf8();
    // The rename swaps the content in one step: a reader opening the target gets the old file or
    // the new one, not a mixture.
    if (::rename(pathOf(temp), pathOf(targetUtf8)) != 0) {
        const int e = errno;
        ::unlink(pathOf(temp));
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CFileBase_close_ReplaceError Unable to replace file '%1' (error %2).", name_,
                           errnoText(e));
    }
    syncFolderOf(target);
    return nullptr;
}

} // namespace zel
