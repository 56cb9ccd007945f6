/*
 * Compresses what is written with zlib and passes the result to a target stream. Output gathers in
 * a fixed buffer that goes to the target each time it is full; close sends the remainder. A
 * non-null target_ marks an open stream, so it also tells whether there is a deflate state to
 * finish. The target must stay valid until close or the destructor has run.
 */
#include "Core/COutputZipStream.h"

#include "Core/CError.h"
#include "Core/CString.h"

namespace zel {

COutputZipStream::COutputZipStream()
{
    buffer_.setSize(kBufferSize);
}

COutputZipStream::~COutputZipStream()
{
    CError::logAndRelease(close());
}

CError* COutputZipStream::open(COutputStream* target, int32_t level)
{
    // A stream still open is first finished into its old target.
    if (CError* error = close())
        return CError::add(error, ZEL_HERE);
    useAllocator();
    const int rc = deflateInit(&zs_, level);
    if (rc != Z_OK)
        return zlibError(ZEL_HERE, "@zelstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).", rc);
    // Set only once deflateInit has succeeded; after a failure, write reports an error and close
    // does nothing.
    target_ = target;
    zs_.avail_in = 0;
    zs_.next_out = buffer_.data();
    zs_.avail_out = kBufferSize;
    return nullptr;
}

// Hands the first `used` bytes of the buffer to the target and makes the
// whole buffer the output space again.
CError* COutputZipStream::flushBuffer(uint32_t used, COutputStream* target)
{
    // The output space is reset before the target is written to, so it is whole again even if that
    // write fails.
    zs_.next_out = buffer_.data();
    zs_.avail_out = kBufferSize;
    if (CError* error = target->write(buffer_.data(), int32_t(used)))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* COutputZipStream::write(const void* data, int32_t count)
{
    if (target_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_COutputZipStream_write_NoStream Output stream not specified.");
    if (count < 1)
        return nullptr;
    zs_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    zs_.avail_in = uInt(count);
    while (zs_.avail_in > 0) {
        const int rc = deflate(&zs_, Z_NO_FLUSH);
        if (rc != Z_OK)
            return zlibError(ZEL_HERE, "@zelstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).", rc);
        // Emptied at once, because deflate needs output space on its next call, be it in this loop
        // or in close.
        if (zs_.avail_out == 0)
            if (CError* error = flushBuffer(kBufferSize, target_))
                return CError::add(error, ZEL_HERE);
    }
    return nullptr;
}

CError* COutputZipStream::close()
{
    if (target_ == nullptr)
        return nullptr;
    COutputStream* target = target_;
    // Cleared first, so a second close returns early and the deflate state is ended only once,
    // even after an error.
    target_ = nullptr;
    CError* failure = nullptr;
    for (;;) {
        // Z_OK means that more output is pending, so the call repeats until Z_STREAM_END.
        const int rc = deflate(&zs_, Z_FINISH);
        if (rc == Z_STREAM_END) {
            failure = flushBuffer(kBufferSize - zs_.avail_out, target);
            break;
        }
        if (rc != Z_OK) {
            failure = zlibError(ZEL_HERE, "@zelstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).", rc);
            break;
        }
        if (zs_.avail_out == 0) {
            if ((failure = flushBuffer(kBufferSize, target)) != nullptr)
                break;
        }
    }
    // Runs after a failure too, since it frees zlib's memory; the earlier error then takes
    // precedence over this result.
    const int rc = deflateEnd(&zs_);
    if (failure != nullptr)
        return CError::add(failure, ZEL_HERE);
    if (rc != Z_OK)
        return zlibError(ZEL_HERE, "@zelstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).", rc);
    return nullptr;
}

} // namespace zel
