/*
 * Readies the record a derived stream hands to zlib: zeroed first, then given the pooled allocator
 * before init; failures become a CError.
 */
#include "Core/CZipStream.h"

#include "Core/CError.h"
#include "Core/CString.h"

#include <cstring>

namespace zel {

CZipStream::CZipStream()
{
    std::memset(&zs_, 0, sizeof zs_);
}

void CZipStream::useAllocator()
{
    zs_.zalloc = zlibAlloc;
    zs_.zfree = zlibFree;
    zs_.opaque = nullptr;
}

CError* CZipStream::zlibError(const char* path, int32_t line, const char* message, int result) const
{
    // zlib sets msg only for some errors, so it may still be null from the constructor's zeroing.
    return CError::add(nullptr, path, line, CString::empty(), message, CString::fromInt(result),
                       zs_.msg != nullptr ? CString(zs_.msg) : CString::empty());
}

} // namespace zel
