/*
 * Serves bytes from a caller's buffer by moving one offset, position_, between 0 and size_. skip
 * and read ask checkCount first and move only when it returns null, while readPartial shortens its
 * count to what is left and setPosition checks its target itself.
 */
#include "Core/CMemoryReader.h"

#include "Core/CError.h"
#include "Core/CString.h"

#include <cstring>

namespace zel {

CMemoryReader::CMemoryReader(const void* data, uint32_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}

CMemoryReader::~CMemoryReader() = default;

CError* CMemoryReader::checkCount(int32_t count, const char* path, int32_t line, const char* message) const
{
    // At position 10 of 12 a count of 2 reaches 12 and passes, while a count of 3 reaches 13 and
    // gives the error.
    if (count >= 0 && int64_t(position_) + int64_t(count) <= int64_t(size_))
        return nullptr;
    return CError::add(nullptr, path, line, CString::empty(), message, CString::fromInt64(position_),
                       CString::fromInt(count), CString::fromInt64(size_));
}

CError* CMemoryReader::skip(int32_t count)
{
    if (CError* error = checkCount(
            count, ZEL_HERE,
            "@zelstr_CMemoryReader_skip_EOF Premature end of memory resource while skipping (pos %1, count %2, size %3)."))
        return error;
    position_ += uint32_t(count);
    return nullptr;
}

CError* CMemoryReader::read(void* destination, int32_t count)
{
    if (CError* error = checkCount(
            count, ZEL_HERE,
            "@zelstr_CMemoryReader_read_EOF Premature end of memory resource while reading (pos %1, count %2, size %3)."))
        return error;
    // memcpy needs valid pointers even for a length of 0, so a zero count must not reach it when
    // either pointer is null.
    if (count > 0)
        std::memcpy(destination, data_ + position_, size_t(count));
    position_ += uint32_t(count);
    return nullptr;
}

CError* CMemoryReader::readPartial(void* destination, uint32_t& count)
{
    // Cannot wrap, as the methods here keep position_ at or below size_. The caller gets the bytes
    // really copied back in count, 0 at the end.
    const uint32_t left = size_ - position_;
    if (count > left)
        count = left;
    if (count > 0)
        std::memcpy(destination, data_ + position_, count);
    position_ += count;
    return nullptr;
}

CError* CMemoryReader::getPosition(int64_t& position)
{
    position = position_;
    return nullptr;
}

CError* CMemoryReader::setPosition(int64_t position)
{
    if (position < 0 || position > int64_t(size_))
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_CMemoryReader_setPosition_seek Positioning beyond memory resource end (newpos %1, size %2).",
            CString::fromInt64(position), CString::fromInt64(size_));
    position_ = uint32_t(position);
    return nullptr;
}

CError* CMemoryReader::getSize(int64_t& size)
{
    size = size_;
    return nullptr;
}

} // namespace zel
