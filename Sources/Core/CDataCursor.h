#pragma once
// A read position in a block of compiled data with the end it must not pass:
// little-endian reads that report a short block instead of reading beyond it.

#include <cstdint>
#include <cstring>

namespace zel {

struct CDataCursor {
    const uint8_t* pos = nullptr;
    const uint8_t* end = nullptr;

    CDataCursor() = default;
    CDataCursor(const uint8_t* data, size_t size) : pos(data), end(data + size) {}

    size_t remaining() const { return size_t(end - pos); }
    bool skip(size_t n)
    {
        if (n > remaining())
            return false;
        pos += n;
        return true;
    }
    bool read8(uint8_t& v)
    {
        if (remaining() < 1)
            return false;
        v = *pos++;
        return true;
    }
    bool read16(uint32_t& v)
    {
        if (remaining() < 2)
            return false;
        v = uint32_t(pos[0]) | uint32_t(pos[1]) << 8;
        pos += 2;
        return true;
    }
    bool read32(uint32_t& v)
    {
        if (remaining() < 4)
            return false;
        v = uint32_t(pos[0]) | uint32_t(pos[1]) << 8 | uint32_t(pos[2]) << 16 | uint32_t(pos[3]) << 24;
        pos += 4;
        return true;
    }
};

} // namespace zel
