/*
 * Opens a file or the standard input and reads from its descriptor, either in full or as much as
 * one call delivers. open goes through prepareOpen and then fills the inherited descriptor_, which
 * skip, read and readPartial use directly, so a successful open must come first. read builds on
 * readFully and treats an early end as a failure, whereas readPartial reports it through its
 * count.
 */
#include "Core/CFileReader.h"

#include "Core/CError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zel {

CError* CFileReader::open(const CString& name, bool readWrite, bool standardNames)
{
    if (CError* error = prepareOpen(name, readWrite))
        return CError::add(error, ZEL_HERE);
    if (standardNames && name_ == "*") {
        // The name becomes "stdin" for later messages, and standard_ makes close detach instead of
        // closing the process's input.
        name_ = "stdin";
        descriptor_ = STDIN_FILENO;
        standard_ = true;
        return nullptr;
    }
    const CBuffer path = namePath();
    const int flags = readWrite ? O_RDWR | O_CREAT : O_RDONLY;
    descriptor_ = ::open(pathOf(path), flags | O_CLOEXEC, 0644);
    if (descriptor_ < 0) {
        const int failure = errno;
        return CError::classify(
                CError::add(nullptr, ZEL_HERE, CString::empty(),
                            "@zelstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2).", name_,
                            CString::fromInt(failure)),
                CError::kindOfOpenFailure(failure, pathOf(path)));
    }
    return nullptr;
}

CError* CFileReader::skip(int32_t count)
{
    // Position 10 with count -4 gives 6; with count -20 the result would lie before the start and
    // lseek fails.
    if (::lseek(descriptor_, off_t(count), SEEK_CUR) < 0)
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_CFileReader_skip_PosError Unable to increment file's '%1' position by %2 (error %3).", name_,
            CString::fromInt(count), CString::fromInt(errno));
    return nullptr;
}

ssize_t readFully(int fd, uint8_t* destination, size_t count)
{
    size_t done = 0;
    // A request for 10 bytes may arrive as 4 and then 6. An interrupted read is repeated, and only
    // a return of 0 ends the loop with a short count.
    while (done < count) {
        const ssize_t n = ::read(fd, destination + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return ssize_t(done);
}

CError* CFileReader::read(void* destination, int32_t count)
{
    if (count < 1)
        return nullptr;
    const ssize_t n = readFully(descriptor_, static_cast<uint8_t*>(destination), size_t(count));
    if (n < 0)
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (error %3).", name_,
            CString::fromInt(count), CString::fromInt(errno));
    // With 16 bytes required and 10 left, those 10 are already in destination when the error is
    // returned.
    if (n < count)
        return CError::classify(
                CError::add(nullptr, ZEL_HERE, CString::empty(),
                            "@zelstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' (required %2 bytes, "
                            "read %3 bytes).",
                            name_, CString::fromInt(count), CString::fromInt64(n)),
                CError::Kind::Incomplete);
    return nullptr;
}

CError* CFileReader::readPartial(void* destination, uint32_t& count)
{
    if (count < 1)
        return nullptr;
    ssize_t n;
    do
        n = ::read(descriptor_, destination, count);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (error %3).", name_,
            CString::fromInt64(count), CString::fromInt(errno));
    // count now holds what arrived, with 0 at the end of the file; after a failure it keeps the
    // requested value.
    count = uint32_t(n);
    return nullptr;
}

} // namespace zel
