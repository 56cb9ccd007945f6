#pragma once
// Test bytes for the zlib block tests.

#include <cstdint>
#include <vector>

namespace zel::test {

// Bytes that compress a little: runs of a few values, other ones for each
// seed.
inline std::vector<uint8_t> compressibleBytes(uint32_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint32_t i = 0; i < size; ++i) {
        if (i % 7 == 0)
            x = x * 1103515245u + 12345u;
        bytes[i] = uint8_t((x >> 16) % 11);
    }
    return bytes;
}

} // namespace zel::test
