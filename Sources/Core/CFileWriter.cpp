/*
 * Rewrites regular files so that the old content survives until the new content is complete. open
 * chooses between a standard stream, appending, writing a device or pipe in place, and a temporary
 * file made by openReplacement, which the inherited close then renames over the target. A failure
 * in write or flush, or a call of abandon, sets replaceFailed_, and close then drops the temporary
 * file. writeWhole runs the whole sequence for one block of data, and removeDeadTemporaries clears
 * what ended processes left behind.
 */
#include "Core/CFileWriter.h"

#include "Core/CError.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zel {

namespace {

std::atomic<uint32_t> tempCounter{0};

} // namespace

// Returns the descriptor of a new temporary file beside the target, or -1 with errno set for the
// caller's message. O_EXCL refuses an existing name, in which case the next counter value is
// tried, up to 100 attempts in all.
int CFileWriter::openReplacement(const CString& target)
{
    const CBuffer targetUtf8 = target.toUtf8();
    struct stat old {};
    const bool exists = ::stat(pathOf(targetUtf8), &old) == 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        CString temp = temporaryPrefix(target);
        temp.append(CString::fromInt(int32_t(::getpid())));
        temp.append("-");
        temp.append(CString::fromInt64(tempCounter.fetch_add(1)));
        const CBuffer tempUtf8 = temp.toUtf8();
        // Never more open than the file it replaces, not even for a moment.
        const mode_t mode = exists ? (old.st_mode & 0777) : 0644;
        const int fd = ::open(pathOf(tempUtf8), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        // The new file keeps the old one's permissions and owner where it can.
        // (owner first: a change of owner clears the set-id bits)
        if (exists) {
            if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
                // not permitted for another owner: the file stays ours
            }
            ::fchmod(fd, old.st_mode & 07777);
        }
        // Set once the file exists: from here a non-empty tempPath_ tells close that there is
        // something to rename or remove.
        tempPath_ = temp;
        replacePath_ = target;
        replaceFailed_ = false;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

CError* CFileWriter::open(const CString& name, bool append, bool standardNames)
{
    if (CError* error = prepareOpen(name, true))
        return CError::add(error, ZEL_HERE);
    if (standardNames && (name_ == "*" || name_ == "*e")) {
        const bool error = name_ == "*e";
        name_ = error ? "stderr" : "stdout";
        descriptor_ = error ? STDERR_FILENO : STDOUT_FILENO;
        standard_ = true;
        return nullptr;
    }
    const CBuffer path = namePath();
    if (append) {
        // O_APPEND puts each write at the current end of the file. No temporary path is set, so
        // close has nothing to rename, and data already written stays even after a failure.
        descriptor_ = ::open(pathOf(path), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    } else {
        // A regular file (or none yet) is replaced through a temporary file;
        // through a link, the file it points to. Anything else (a device, a
        // pipe) is written in place. A file is never rewritten in place: where
        // no temporary file can be made beside it, the open fails.
        CString target = name_;
        struct stat st {};
        // lstat looks at the link itself. Without resolving it, the rename would replace the link
        // and leave the file behind it unchanged.
        if (::lstat(pathOf(path), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (char* resolved = ::realpath(pathOf(path), nullptr)) {
                target = CString::fromUtf8(resolved);
                std::free(resolved);
            }
        }
        // stat follows links, so a link to a device counts as special too. A path that does not
        // exist yet is not special and goes to openReplacement.
        const bool special = ::stat(pathOf(path), &st) == 0 && !S_ISREG(st.st_mode);
        descriptor_ = special ? ::open(pathOf(path), O_WRONLY | O_CLOEXEC) : openReplacement(target);
    }
    if (descriptor_ < 0) {
        const int failure = errno;
        return CError::classify(
                CError::add(nullptr, ZEL_HERE, CString::empty(),
                            "@zelstr_CFileWriter_open_OpenError Unable to open file '%1' for %2 (error %3).", name_,
                            CString(append ? "appending" : "rewriting"), CString::fromInt(failure)),
                CError::kindOfOpenFailure(failure, pathOf(path)));
    }
    return nullptr;
}

CError* CFileWriter::writeWhole(const CString& name, const void* data, int32_t size)
{
    CFileWriter file;
    CError* err = file.open(name, /*append=*/false);
    if (err == nullptr)
        err = file.write(data, size);
    if (err == nullptr)
        return file.close();
    // The first error is the one returned; a second one from abandoning is released here.
    CError::release(file.abandon());
    return err;
}

CError* CFileWriter::abandon()
{
    replaceFailed_ = true;
    return close();
}

CError* CFileWriter::write(const void* data, int32_t count)
{
    if (count < 1)
        return nullptr;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    int32_t done = 0;
    // write may take fewer bytes than asked: for 10 bytes it may return 6, and the next round
    // sends the other 4 from src + 6.
    while (done < count) {
        const ssize_t n = ::write(descriptor_, src + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int failure = errno;
            // The mark outlives this call, so a later close keeps the old target even if the
            // caller ignores the error.
            replaceFailed_ = true;
            const CBuffer path = namePath();
            return CError::classify(
                    CError::add(nullptr, ZEL_HERE, CString::empty(),
                                "@zelstr_CFileWriter_write_WriteError Unable to write to file '%1' (error %2).", name_,
                                CString::fromInt(failure)),
                    CError::kindOfOpenFailure(failure, pathOf(path)));
        }
        if (n == 0)
            break;
        done += int32_t(n);
    }
    if (done < count) {
        replaceFailed_ = true;
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 bytes, written %3 bytes).",
            name_, CString::fromInt(count), CString::fromInt(done));
    }
    return nullptr;
}

CError* CFileWriter::flush()
{
    if (::fsync(descriptor_) != 0) {
        const int failure = errno;
        replaceFailed_ = true;
        const CBuffer path = namePath();
        return CError::classify(
                CError::add(nullptr, ZEL_HERE, CString::empty(),
                            "@zelstr_CFileWriter_flush_FlushError Unable to flush data to file '%1' (error %2).", name_,
                            CString::fromInt(failure)),
                CError::kindOfOpenFailure(failure, pathOf(path)));
    }
    return nullptr;
}

CString CFileWriter::temporaryPrefix(const CString& target)
{
    return CString::concat(target, kTemporaryInfix);
}

int32_t CFileWriter::removeDeadTemporaries(const CString& target)
{
    const int32_t slash = target.findLast(CString("/"));
    const CString folder = slash < 0 ? CString(".") : slash == 0 ? CString("/") : target.substring(0, uint32_t(slash));
    // For "out/a.txt" the folder "out" is searched for names starting with "a.txt" and the infix,
    // matching what openReplacement builds.
    const std::string prefix = (slash < 0 ? target : target.substring(uint32_t(slash + 1))).toStdString() + kTemporaryInfix;
    const CBuffer folderUtf8 = folder.toUtf8();
    DIR* dir = ::opendir(pathOf(folderUtf8));
    if (dir == nullptr)
        return 0;
    int32_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        // "<target>.tmp-<pid>-<n>"
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const char* digits = name.c_str() + prefix.size();
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so it has to be 0
        // beforehand.
        errno = 0;
        const long pid = std::strtol(digits, &end, 10);
        // "a.txt.tmp-4321-7" yields 4321 and stops at the dash; names of another form are skipped.
        // Zero and negative numbers must not reach kill, where they address groups of processes,
        // and the upper limit keeps the cast to pid_t from changing the number.
        if (end == digits || *end != '-' || errno != 0 || pid <= 0 || pid > INT_MAX)
            continue;
        // Only a writer that is gone: a live one (or one this process may
        // not signal) is still writing.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = folder.toStdString() + "/" + name;
        if (::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace zel
