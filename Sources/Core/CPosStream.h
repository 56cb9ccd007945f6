#pragma once
// Abstract positioned stream: a byte position and a total size. File streams
// reach it both through their stream side and their file side, so the stream
// classes derive from it virtually.

#include <cstdint>

namespace zel {

class CError;

class CPosStream {
public:
    virtual ~CPosStream() = default;

    virtual CError* getPosition(int64_t& position) = 0;
    virtual CError* setPosition(int64_t position) = 0;
    virtual CError* getSize(int64_t& size) = 0;

    // The same, failing at 2 GB or more.
    CError* getPositionInt(int32_t& position);
    CError* getSizeInt(int32_t& size);
};

} // namespace zel
