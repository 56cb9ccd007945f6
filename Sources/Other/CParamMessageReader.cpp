/*
 * Reads the compound fields of a message on top of the plain memory reader. Reads made of several
 * steps remember where they began and go back there if a later step fails, so the position never
 * rests inside a half-read field.
 */
#include "Other/CParamMessageReader.h"

#include "Core/CError.h"
#include "Core/CStringArray.h"

namespace zel {

void CParamMessageReader::point(const void* data, uint32_t size, uint32_t position)
{
    data_ = static_cast<const uint8_t*>(data);
    // Null data counts as empty, and the position is clamped to the size, so bytesLeft() cannot
    // wrap below zero.
    size_ = data_ != nullptr ? size : 0;
    position_ = position < size_ ? position : size_;
}

CError* CParamMessageReader::readString(CString& out)
{
    const uint32_t start = position_;
    if (CError* error = CMemoryReader::readString(out)) {
        position_ = start;
        return CError::add(error, ZEL_HERE);
    }
    return nullptr;
}

CError* CParamMessageReader::readFlag(bool& out)
{
    uint32_t value = 0;
    if (CError* error = readU32(value))
        return CError::add(error, ZEL_HERE);
    out = value != 0;
    return nullptr;
}

CError* CParamMessageReader::readCount(uint32_t& count, uint32_t minBytesEach)
{
    const uint32_t start = position_;
    uint32_t n = 0;
    if (CError* error = readU32(n))
        return CError::add(error, ZEL_HERE);
    // The product is formed in 64 bits: a count of 0x40000000 with 4 bytes each would wrap to 0 in
    // 32 bits and pass.
    if (CError* error = checkRemaining(uint64_t(n) * minBytesEach)) {
        position_ = start;
        return CError::add(error, ZEL_HERE);
    }
    count = n;
    return nullptr;
}

CError* CParamMessageReader::readStrings(CStringArray& out)
{
    const uint32_t start = position_;
    uint32_t n = 0;
    if (CError* error = readCount(n, kMinStringBytes))
        return CError::add(error, ZEL_HERE);
    CStringArray read;
    for (uint32_t i = 0; i < n; ++i) {
        if (CError* error = readString(read.addEmpty())) {
            // readString has only gone back to the failing string's own count; this returns to the
            // count of the whole array.
            position_ = start;
            return CError::add(error, ZEL_HERE);
        }
    }
    out = static_cast<CStringArray&&>(read);
    return nullptr;
}

} // namespace zel
