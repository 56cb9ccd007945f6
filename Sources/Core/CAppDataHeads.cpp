// The heads of the record files: how long a record's content is, as its
// files state it, read without the content.
#include "Core/CAppData.h"

#include "Core/CCompressedBlock.h"
#include "Core/CFileReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace zel {

namespace {

// The content size the head of the file at `path` states for a block of
// `type`; 0 when there is no such file or no such head.
uint64_t statedBytesOf(const CString& path, uint32_t type)
{
    // Never waits for a writer of a pipe in a record's place.
    const int fd = ::open(path.toStdString().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    // A record file begins with a zlib block's head.
    std::array<uint8_t, kZlibBlockHeadBytes> head{};
    const ssize_t got = readFully(fd, head.data(), head.size());
    ::close(fd);
    uint32_t stated = 0;
    if (got != ssize_t(head.size()) || !zlibBlockStatedSize(head.data(), type, stated))
        return 0;
    return stated;
}

} // namespace

uint64_t CAppData::statedContentBytes(const CString& name, uint32_t type)
{
    std::array<CString, kSourceFolders> paths;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        resolveOnce();
        if (!isValidRecordName(name))
            return 0;
        size_t i = 0;
        for (const CString* folder : {&primaryFolder_, &secondaryFolder_, &bundleSideFolder_}) {
            if (!folder->isEmpty())
                paths[i] = CString::concat(*folder, name);
            ++i;
        }
    }
    // The folders are fixed once resolved: the files are looked at without
    // the store's mutex.
    uint64_t stated = 0;
    for (const CString& path : paths)
        if (!path.isEmpty())
            stated = std::max(stated, statedBytesOf(path, type));
    return stated;
}

} // namespace zel
