#pragma once
// Little-endian byte strings for the stream tests (parameters, presets,
// images): a record written out field by field from its documented layout,
// and the bytes a writer produced.

#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace zel::test {

class Bytes {
public:
    Bytes& u8(uint8_t v) { return put(&v, 1); }
    Bytes& u16(uint16_t v) { return put(&v, 2); }
    Bytes& i16(int16_t v) { return put(&v, 2); }
    Bytes& u32(uint32_t v) { return put(&v, 4); }
    Bytes& i32(int32_t v) { return put(&v, 4); }
    Bytes& f64(double v) { return put(&v, 8); }
    // A stream string: [u32 byte count][bytes].
    Bytes& str(const std::string& s)
    {
        u32(uint32_t(s.size()));
        data += s;
        return *this;
    }
    Bytes& raw(const std::string& s)
    {
        data += s;
        return *this;
    }
    Bytes& bytes(const Bytes& other) { return raw(other.data); }
    size_t size() const { return data.size(); }

    std::string data;

private:
    Bytes& put(const void* p, size_t n)
    {
        data.append(static_cast<const char*>(p), n);
        return *this;
    }
};

// What `write` puts into an output stream; fails the test on an error.
template<typename Writer> std::string written(Writer write)
{
    CWriteSeqBuffer out;
    EXPECT_OK(write(out));
    CBuffer buffer;
    out.detachData(buffer);
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

// A memory reader over a string that the test keeps alive.
inline CMemoryReader readerOf(const std::string& bytes)
{
    return CMemoryReader(bytes.data(), uint32_t(bytes.size()));
}

} // namespace zel::test
