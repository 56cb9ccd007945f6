/*
 * Narrows the 64-bit position and size to 32 bits through one shared check, which passes on an
 * error of the query and otherwise refuses a value of 2^31 or more.
 */
#include "Core/CPosStream.h"

#include "Core/CError.h"

namespace zel {

namespace {

// Both messages speak of the size, also when the position is meant.
CError* limitTo2GB(CError* error, int64_t value, int32_t& out, const char* path, int32_t line, const char* message)
{
    if (error)
        return CError::add(error, path, line);
    // 2147483647 is the largest value that passes; 2147483648 gives the error and leaves `out` as
    // it was.
    if (value >= int64_t(1) << 31)
        return CError::add(nullptr, path, line, CString::empty(), message);
    out = int32_t(value);
    return nullptr;
}

} // namespace

CError* CPosStream::getPositionInt(int32_t& position)
{
    int64_t value = 0;
    CError* error = getPosition(value);
    return limitTo2GB(error, value, position, ZEL_HERE,
                      "@zelstr_CPosStream_getPositionInt_Greater2GB The size of the stream is above allowed 2 GB.");
}

CError* CPosStream::getSizeInt(int32_t& size)
{
    int64_t value = 0;
    CError* error = getSize(value);
    return limitTo2GB(error, value, size, ZEL_HERE,
                      "@zelstr_CPosStream_getSizeInt_Greater2GB The size of the stream is above allowed 2 GB.");
}

} // namespace zel
