#pragma once
// The reader every interface message is read through, name and payload alike:
// a memory reader over one message whose every field is bounds-checked.
// A field that runs past the end fails (nothing copied, the position kept), a
// string above 61440 bytes fails before its bytes are looked at, and a count
// read from the message is refused when its records could not all fit into
// the bytes left, before any memory is sized from it. Handlers read every
// field before they change anything, so a short or oversized message fails
// without effect.
//
// Not shared between threads: each end of the interface reads its messages
// under its own message mutex.

#include "Core/CMemoryReader.h"

#include <cstdint>

namespace zel {

class CStringArray;

class CParamMessageReader : public CMemoryReader {
public:
    // The least a stream string takes: its byte count.
    static constexpr uint32_t kMinStringBytes = 4;

    CParamMessageReader() : CMemoryReader(nullptr, 0) {}
    CParamMessageReader(const void* data, uint32_t size) : CMemoryReader(data, size) {}

    // Points the reader at another message (not owned; it must outlive the
    // reads), reading on from `position` (at most `size`).
    void point(const void* data, uint32_t size, uint32_t position = 0);

    const uint8_t* data() const { return data_; }
    uint32_t size() const { return size_; }
    uint32_t position() const { return position_; }
    uint32_t bytesLeft() const { return size_ - position_; }
    // Moves past `n` bytes (at most bytesLeft()) that the caller decoded in
    // place from data() + position().
    void advance(uint32_t n) { position_ += n; }

    // A stream string; on failure the position stays at its count, like
    // every other field's.
    CError* readString(CString& out);
    // The message name: the stream string every message starts with.
    CError* readName(CString& out) { return readString(out); }
    // A flag field: u32, 0 for no, anything else for yes.
    CError* readFlag(bool& out);
    // The u32 count of `minBytesEach`-byte records that follow; refused when
    // they cannot all be in the bytes left.
    CError* readCount(uint32_t& count, uint32_t minBytesEach);
    // A u32 count followed by that many stream strings. `out` is replaced
    // only when every string was read; on failure it keeps what it held.
    CError* readStrings(CStringArray& out);
};

} // namespace zel
