/*
 * Builds skipping, partial reads and the string and buffer records on one operation that a
 * subclass must supply, the exact read. A record reader takes the u32 count first, tests it
 * against the bytes known to remain, and only then allocates and reads the payload. A stream that
 * reports -1 for its remaining size passes that test, so large buffers are then grown in steps.
 * Errors return at once and no reader rewinds.
 */
#include "Core/CInputStream.h"

#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CString.h"

#include <cstring>

namespace zel {

namespace {

constexpr int32_t kSkipPiece = 32768;
constexpr int32_t kMaxPiece = 0x7FFFFFFF;
// Without a known remaining size, a buffer record grows with the data that
// really arrives, starting at this many bytes and doubling.
constexpr uint32_t kFirstGrowStep = 1u << 20;

// Scratch bytes: on the stack up to 64 bytes, else a pooled block.
class CScratch {
public:
    explicit CScratch(uint32_t n) : data_(n <= sizeof(local_) ? local_ : static_cast<uint8_t*>(allocMemChecked(n))) {}
    ~CScratch()
    {
        // freeMem looks at the tag byte before a block, so it must never be handed local_.
        if (data_ != local_)
            freeMem(data_);
    }
    // A copy would point into the other object's local_ or free its block twice.
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;
    uint8_t* data() { return data_; }

private:
    uint8_t local_[64];
    uint8_t* data_;
};

} // namespace

const uint8_t* CInputStream::getMemoryPointer()
{
    return nullptr;
}

CError* CInputStream::skip(int32_t count)
{
    if (count < 1)
        return nullptr;
    // One scratch block serves every piece: 70000 bytes go as 32768, 32768 and 4464.
    CScratch scratch(uint32_t(count < kSkipPiece ? count : kSkipPiece));
    while (count > 0) {
        const int32_t piece = count < kSkipPiece ? count : kSkipPiece;
        if (CError* error = read(scratch.data(), piece))
            return error;
        count -= piece;
    }
    return nullptr;
}

CError* CInputStream::readPartial(void* destination, uint32_t& count)
{
    // Above this limit the cast to int32_t would turn negative. As read is exact, running short
    // gives an error here, not a smaller count.
    if (count > uint32_t(kMaxPiece))
        count = uint32_t(kMaxPiece); // a partial read may deliver less
    return read(destination, int32_t(count));
}

int64_t CInputStream::getRemaining()
{
    return -1;
}

CError* CInputStream::checkRemaining(uint64_t count)
{
    return checkCount(count, getRemaining());
}

CError* CInputStream::checkCount(uint64_t count, int64_t left)
{
    // A negative left means unknown and passes. With 10 bytes left, a count of 10 passes and 11
    // fails.
    if (left < 0 || count <= uint64_t(left))
        return nullptr;
    return CError::add(
        nullptr, ZEL_HERE, CString::empty(),
        "@zelstr_CInputStream_checkRemaining_BeyondEnd Record of %1 bytes exceeds the %2 bytes left in the stream.",
        CString::fromInt64(int64_t(count)), CString::fromInt64(left));
}

CError* CInputStream::readString(CString& out)
{
    out.assignUtf8(nullptr, 0); // empty and 8-bit
    uint32_t n = 0;
    if (CError* error = readU32(n))
        return CError::add(error, ZEL_HERE);
    // This limit holds even when the remaining size is unknown, so a damaged count costs at most
    // 61440 bytes of scratch.
    if (n > kMaxStringBytes)
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_CInputStream_readString_StringDataTooLong String length %1 too long in readString().",
            CString::fromInt64(n));
    if (n == 0)
        return nullptr;
    if (CError* error = checkRemaining(n))
        return CError::add(error, ZEL_HERE);
    CScratch scratch(n);
    if (CError* error = read(scratch.data(), int32_t(n)))
        return CError::add(error, ZEL_HERE);
    // Stored text is taken only as it was written: text that would not be
    // written back as the same bytes marks a damaged record.
    const int64_t invalid = findInvalidUtf8(scratch.data(), n);
    if (invalid >= 0)
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_CInputStream_readString_InvalidText Invalid UTF-8 text at byte %1 of a string of %2 bytes.",
            CString::fromInt64(invalid), CString::fromInt64(n));
    out.assignUtf8(scratch.data(), n);
    return nullptr;
}

CError* CInputStream::readFixedString(int32_t size, CString& out)
{
    out.assignUtf8(nullptr, 0);
    if (size < 1)
        return nullptr;
    CScratch scratch{uint32_t(size)};
    if (CError* error = read(scratch.data(), size))
        return CError::add(error, ZEL_HERE);
    // The whole field has been consumed wherever the text ends, so the stream stands at the next
    // field. An 8-byte field holding "ab" and a zero gives length 2; without a zero the length is
    // size.
    const void* zero = std::memchr(scratch.data(), 0, size_t(size));
    const uint32_t length = zero ? uint32_t(static_cast<const uint8_t*>(zero) - scratch.data()) : uint32_t(size);
    out = CString(reinterpret_cast<const char*>(scratch.data()), length);
    return nullptr;
}

CError* CInputStream::readBuffer(CBuffer& out)
{
    uint32_t n = 0;
    if (CError* error = readU32(n))
        return CError::add(error, ZEL_HERE);
    // The count comes from the data: never size memory from it before the
    // bytes are known to be there.
    const int64_t left = getRemaining();
    // The remaining size is asked for once; the same answer serves this check and the vouched flag
    // below.
    if (CError* error = checkCount(n, left))
        return CError::add(error, ZEL_HERE);
    return readSized(out, n, left >= 0);
}

CError* CInputStream::readSized(CBuffer& out, uint32_t count, bool vouched)
{
    // An unvouched count of up to 1048576 bytes is sized at once too, since a wrong one wastes
    // little. If a read fails, out keeps its full size with only part of it filled, so its
    // contents count only on success.
    if (vouched || count <= kFirstGrowStep) {
        out.setSize(count);
        uint32_t done = 0;
        while (done < count) {
            const uint32_t piece = count - done < uint32_t(kMaxPiece) ? count - done : uint32_t(kMaxPiece);
            if (CError* error = read(out.data() + done, int32_t(piece)))
                return error;
            done += piece;
        }
        return nullptr;
    }
    // Grown with what arrives, from kFirstGrowStep bytes doubling.
    out.setSize(0);
    uint32_t done = 0;
    uint32_t step = kFirstGrowStep;
    while (done < count) {
        const uint32_t piece = count - done < step ? count - done : step;
        // Relies on resize keeping the bytes already read. A count of 5 MiB grows the buffer to 1,
        // 3 and then 5 MiB.
        out.resize(done + piece);
        if (CError* error = read(out.data() + done, int32_t(piece)))
            return error;
        done += piece;
        // Doubling stops at 2^30, because 2^31 would not fit the int32_t that read takes.
        if (step <= uint32_t(kMaxPiece) / 2)
            step *= 2;
    }
    return nullptr;
}

CError* CInputStream::skipBuffer()
{
    uint32_t n = 0;
    if (CError* error = readU32(n))
        return CError::add(error, ZEL_HERE);
    if (CError* error = checkRemaining(n))
        return CError::add(error, ZEL_HERE);
    while (n > 0) {
        // Without the split, a count of 2^31 or more would reach skip as a negative number, which
        // it ignores with success.
        const uint32_t piece = n < uint32_t(kMaxPiece) ? n : uint32_t(kMaxPiece);
        if (CError* error = skip(int32_t(piece)))
            return CError::add(error, ZEL_HERE);
        n -= piece;
    }
    return nullptr;
}

} // namespace zel
