#pragma once
// Abstract byte input stream. Every serializer reads through it: numbers are
// little-endian, texts are stream strings ([u32 byte count][UTF-8 bytes]) and
// byte buffers are [u32 size][bytes]. Every operation returns an error record,
// null on success.

#include <bit>
#include <cstdint>

namespace zel {

class CBuffer;
class CError;
class CString;

class CInputStream {
public:
    // The longest stream string a reader accepts (and a writer produces).
    static constexpr uint32_t kMaxStringBytes = 61440;

    virtual ~CInputStream() = default;

    // The next unread byte when the stream's bytes lie in memory that outlives
    // the stream and bytes remain; null otherwise. The position does not move.
    virtual const uint8_t* getMemoryPointer();
    // Advances by count bytes; the default reads and discards in pieces of at
    // most 32768 bytes. A count below 1 does nothing.
    virtual CError* skip(int32_t count);
    // Reads exactly count bytes or fails.
    virtual CError* read(void* destination, int32_t count) = 0;
    // Reads at most count bytes; count becomes the number read (0 at the end).
    // The default reads exactly count bytes.
    virtual CError* readPartial(void* destination, uint32_t& count);
    // The number of bytes left after the read position, or -1 when the stream
    // cannot tell. Readers of counts taken from the data check against it
    // before they allocate.
    virtual int64_t getRemaining();

    // One stream string; at most kMaxStringBytes bytes. The result is 8-bit
    // unless a code point above 255 occurs. Bytes that are no valid UTF-8
    // (RFC 3629), or a zero byte, fail the read: stored records and messages
    // are read strictly; text from people and the system is decoded by
    // CString::assignUtf8, which replaces what it cannot read.
    CError* readString(CString& out);
    // A field of exactly `size` bytes; the text ends at the first zero byte.
    CError* readFixedString(int32_t size, CString& out);
    // One byte buffer record; the old contents of out are dropped.
    CError* readBuffer(CBuffer& out);
    // Exactly `count` bytes into `out` (its old contents dropped): sized at
    // once when `vouched` (the stream is known to hold them), else grown
    // with what arrives, so that a count taken from damaged data sizes no
    // more memory than the data gives.
    CError* readSized(CBuffer& out, uint32_t count, bool vouched);
    // Skips one byte buffer record.
    CError* skipBuffer();
    // Fails when the stream knows that fewer than count bytes remain.
    CError* checkRemaining(uint64_t count);
    // One zlib or KRUN block with the expected identifier (CCompressedBlock.h).
    CError* readCompressedData(CBuffer& out, uint32_t expectedId);
    CError* readCompressedDataKRUN(CBuffer& out, uint32_t expectedId);

    CError* readU8(uint8_t& value) { return readLE(value); }
    CError* readU16(uint16_t& value) { return readLE(value); }
    CError* readU32(uint32_t& value) { return readLE(value); }
    CError* readI32(int32_t& value) { return readLE(value); }
    CError* readU64(uint64_t& value) { return readLE(value); }
    CError* readI64(int64_t& value) { return readLE(value); }
    CError* readF32(float& value) { return readLE(value); }
    CError* readF64(double& value) { return readLE(value); }

private:
    static CError* checkCount(uint64_t count, int64_t left);
    template<typename T> CError* readLE(T& value)
    {
        static_assert(std::endian::native == std::endian::little, "stream numbers are read in host order");
        return read(&value, int32_t(sizeof(T)));
    }
};

} // namespace zel
