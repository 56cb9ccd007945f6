#pragma once
// Common part of the zlib streams: zlib's stream record, with zlib's working
// memory taken from the pooled allocator. The zlib format is used throughout
// (two-byte header, deflate data, Adler-32 trailer), not raw deflate or gzip.

#include "Core/CMemPool.h"

#include <zlib.h>

namespace zel {

class CError;
class CString;

class CZipStream : public CZelMemAllocator {
public:
    CZipStream();
    virtual ~CZipStream() = default;
    CZipStream(const CZipStream&) = delete;
    CZipStream& operator=(const CZipStream&) = delete;

protected:
    // Installs the pooled allocation functions (before an init call).
    void useAllocator();
    // A zlib failure: message with %1 the result code and %2 zlib's text.
    CError* zlibError(const char* path, int32_t line, const char* message, int result) const;

    z_stream zs_;
};

} // namespace zel
