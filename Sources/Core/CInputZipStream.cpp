/*
 * Inflates zlib data pulled from a source stream: fill loads compressed bytes into buffer_,
 * inflateStep runs the decompressor once over them, and read and finish repeat that step with
 * different output space. The input fields of zs_ persist between calls, so leftover compressed
 * bytes serve the next read. A non-null source_ marks the stream as open. Callers open, read, may
 * call finish to verify the end, and close.
 */
#include "Core/CInputZipStream.h"

#include "Core/CError.h"
#include "Core/CString.h"

namespace zel {

CInputZipStream::CInputZipStream()
{
    buffer_.setSize(kBufferSize);
}

CInputZipStream::~CInputZipStream()
{
    CError::logAndRelease(close());
}

CError* CInputZipStream::fill()
{
    // Goes in as the room available and comes back as the bytes delivered. Zero is no error here;
    // inflateStep judges it.
    uint32_t count = kBufferSize;
    if (CError* error = source_->readPartial(buffer_.data(), count))
        return CError::add(error, ZEL_HERE);
    zs_.next_in = buffer_.data();
    zs_.avail_in = count;
    return nullptr;
}

CError* CInputZipStream::open(CInputStream* source)
{
    if (CError* error = close())
        return CError::add(error, ZEL_HERE);
    source_ = source;
    ended_ = false;
    useAllocator();
    // zlib wants its input fields and allocator set before inflateInit. Both failure paths clear
    // source_, so that close does not call inflateEnd on a decompressor that never started.
    if (CError* error = fill()) {
        source_ = nullptr;
        return CError::add(error, ZEL_HERE);
    }
    const int rc = inflateInit(&zs_);
    if (rc != Z_OK) {
        source_ = nullptr;
        return zlibError(ZEL_HERE, "@zelstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).", rc);
    }
    return nullptr;
}

CError* CInputZipStream::inflateStep()
{
    bool premature = ended_;
    if (!premature && zs_.avail_in == 0) {
        if (CError* error = fill())
            return CError::add(error, ZEL_HERE);
        premature = zs_.avail_in == 0;
    }
    // The file running out is an incomplete file; the compressed stream
    // ending before the stated size is a damaged one.
    if (premature)
        return CError::classify(CError::add(nullptr, ZEL_HERE, CString::empty(),
                                            "@zelstr_CInputZipStream_read_EOF Premature end of file."),
                                ended_ ? CError::Kind::Damaged : CError::Kind::Incomplete);
    const int rc = inflate(&zs_, Z_SYNC_FLUSH);
    // The last step may both deliver output and report the end. The caller's loop then decides
    // whether enough arrived; only another step after the end is an error.
    if (rc == Z_STREAM_END)
        ended_ = true;
    else if (rc != Z_OK)
        return CError::classify(
                zlibError(ZEL_HERE, "@zelstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).", rc),
                rc == Z_DATA_ERROR ? CError::Kind::Damaged : CError::Kind::Unknown);
    return nullptr;
}

CError* CInputZipStream::read(void* destination, int32_t count)
{
    if (source_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CInputZipStream_read_NoStream Input stream not specified.");
    if (count < 1)
        return nullptr;
    zs_.next_out = static_cast<Bytef*>(destination);
    zs_.avail_out = uInt(count);
    while (zs_.avail_out > 0)
        if (CError* error = inflateStep())
            return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* CInputZipStream::finish()
{
    if (source_ == nullptr)
        return CError::add(nullptr, ZEL_HERE, CString::empty(),
                           "@zelstr_CInputZipStream_read_NoStream Input stream not specified.");
    // Room for one byte, which must stay unused.
    uint8_t beyond = 0;
    // A read can fill its destination before zlib has consumed the trailer, so ended_ may still be
    // false with all data delivered.
    while (!ended_) {
        zs_.next_out = &beyond;
        zs_.avail_out = 1;
        if (CError* error = inflateStep())
            return CError::add(error, ZEL_HERE);
        if (zs_.avail_out == 0)
            return CError::classify(
                    CError::add(nullptr, ZEL_HERE, CString::empty(),
                                "@zelstr_CInputZipStream_finish_TooLong Compressed data continues past its stated size."),
                    CError::Kind::Damaged);
    }
    return nullptr;
}

CError* CInputZipStream::close()
{
    if (source_ == nullptr)
        return nullptr;
    // Cleared before inflateEnd, so the stream counts as closed even when that fails.
    source_ = nullptr;
    const int rc = inflateEnd(&zs_);
    if (rc != Z_OK)
        return zlibError(ZEL_HERE, "@zelstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).", rc);
    return nullptr;
}

} // namespace zel
