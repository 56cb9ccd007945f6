/*
 * Bytes collect at the front of buffer_, with used_ as their count, until a write overfills it,
 * flush is called or the object is destroyed. Raw writes are copied in directly, while text passes
 * through encodeText, which asks reserve for room and confirms the bytes with advance. Staged
 * bytes precede later ones on their way to the target, which keeps the order of the calls.
 */
#include "Core/COutputBufStream.h"

#include "Core/CError.h"

#include <cstring>

namespace zel {

COutputBufStream::~COutputBufStream()
{
    // A destructor cannot return the error, so it is logged.
    if (CError* error = flush())
        CError::logAndRelease(error);
}

CError* COutputBufStream::open(COutputStream* target)
{
    if (used_ > 0)
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_COutputBufStream_open_NoPriorFlushCall A previously opened stream was not flushed.");
    target_ = target;
    if (buffer_.size() < kBufferSize)
        buffer_.resize(kBufferSize);
    return nullptr;
}

CError* COutputBufStream::flush()
{
    if (used_ < 1)
        return nullptr;
    const int32_t n = used_;
    // Cleared before the write, so bytes of a failed write are not sent again and do not block a
    // later open.
    used_ = 0;
    if (CError* error = target_->write(buffer_.data(), n))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

// Writing before the first open has neither a target nor storage.
CError* COutputBufStream::checkOpen()
{
    if (target_ != nullptr)
        return nullptr;
    return CError::add(nullptr, ZEL_HERE, CString::empty(),
                       "@zelstr_COutputBufStream_write_NotOpen No output stream was opened for buffered writing.");
}

CError* COutputBufStream::write(const void* data, int32_t count)
{
    if (count < 1)
        return nullptr;
    if (CError* error = checkOpen())
        return error;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    const int32_t size = int32_t(buffer_.size());
    const int32_t room = size - used_;
    // An exact fit stays staged; the full buffer goes out with the next write or flush.
    if (room >= count) {
        std::memcpy(buffer_.data() + used_, src, size_t(count));
        used_ += count;
        return nullptr;
    }
    // With 32000 bytes staged and 1000 to write, 768 top up the buffer, all 32768 go out, and the
    // remaining 232 are staged at the front.
    std::memcpy(buffer_.data() + used_, src, size_t(room));
    used_ = 0;
    if (CError* error = target_->write(buffer_.data(), size))
        return CError::add(error, ZEL_HERE);
    const int32_t rest = count - room;
    // The buffer is empty at this point, so a large rest can bypass it without overtaking earlier
    // bytes.
    if (rest >= size) {
        if (CError* error = target_->write(src + room, rest))
            return CError::add(error, ZEL_HERE);
        return nullptr;
    }
    std::memcpy(buffer_.data(), src + room, size_t(rest));
    used_ = rest;
    return nullptr;
}

CError* COutputBufStream::reserve(uint32_t, uint32_t worst, uint8_t*& room)
{
    // The encoder asks for at most 4 bytes, so a flushed buffer has room.
    if (buffer_.size() - uint32_t(used_) < worst) {
        if (CError* error = flush())
            return error;
    }
    room = buffer_.data() + used_;
    return nullptr;
}

CError* COutputBufStream::writeText(const char* text, bool withTerminator)
{
    if (CError* error = checkOpen())
        return error;
    return encodeText(text, withTerminator, *this);
}

CError* COutputBufStream::writeText(const uint32_t* text, bool withTerminator)
{
    if (CError* error = checkOpen())
        return error;
    return encodeText(text, withTerminator, *this);
}

} // namespace zel
