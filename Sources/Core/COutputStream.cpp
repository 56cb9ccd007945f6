/*
 * Builds the composite records of a stream on top of the virtual write. Text runs from writeText
 * through stageText into encodeText, which fills a small stage that empties itself into write.
 * Strings and byte buffers are length-prefixed: a 32-bit byte count goes first, then the bytes.
 */
#include "Core/COutputStream.h"

#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CWriteSeqBuffer.h"

namespace zel {

namespace {

// The largest count that the int32_t parameter of write can carry.
constexpr uint32_t kMaxPiece = 0x7FFFFFFF;

} // namespace

// Stages encoded text in 512 bytes on the stack and hands every full stage to
// the stream's write.
class COutputStream::CTextStage {
public:
    static constexpr uint32_t kSize = 512;

    explicit CTextStage(COutputStream& out) : out_(out) {}

    CError* reserve(uint32_t exact, uint32_t, uint8_t*& room)
    {
        // Goes by the exact need and ignores the worst case. With 511 bytes staged, a one-byte
        // unit still fits, while a unit asking for 2 first sends the 511.
        if (kSize - used_ < exact) {
            const uint32_t n = used_;
            used_ = 0;
            if (CError* error = out_.write(bytes_, int32_t(n)))
                return CError::add(error, ZEL_HERE);
        }
        room = bytes_ + used_;
        return nullptr;
    }
    void advance(uint32_t n) { used_ += n; }

    // The staged rest in one last write, none when nothing is staged.
    CError* finish() { return used_ > 0 ? out_.write(bytes_, int32_t(used_)) : nullptr; }

private:
    COutputStream& out_;
    uint32_t used_ = 0;
    uint8_t bytes_[kSize];
};

template<typename Unit> CError* COutputStream::stageText(const Unit* text, bool withTerminator)
{
    CTextStage stage(*this);
    if (CError* error = encodeText(text, withTerminator, stage))
        return error;
    // The stage has no destructor that writes, so without this call the last bytes would be lost.
    return stage.finish();
}

CError* COutputStream::writeText(const char* text, bool withTerminator)
{
    return stageText(text, withTerminator);
}

CError* COutputStream::writeText(const uint32_t* text, bool withTerminator)
{
    return stageText(text, withTerminator);
}

CError* COutputStream::writeString(const CString& text)
{
    // The byte count precedes the text in the stream, so the whole text is encoded in memory first
    // to learn it.
    CWriteSeqBuffer utf8;
    CError* error = text.isWide() ? utf8.writeText(text.data32(), false) : utf8.writeText(text.c_str(), false);
    if (error)
        return CError::add(error, ZEL_HERE);
    const uint32_t n = utf8.getSize();
    // What a reader refuses must not be reported as saved.
    if (n > CInputStream::kMaxStringBytes)
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_CInputStream_readString_StringDataTooLong String length %1 too long in readString().",
            CString::fromInt64(n));
    if ((error = writeU32(n)))
        return CError::add(error, ZEL_HERE);
    if ((error = utf8.writeTo(*this)))
        return CError::add(error, ZEL_HERE);
    return nullptr;
}

CError* COutputStream::writeBuffer(const CBuffer& buffer)
{
    return writeBuffer(buffer.data(), buffer.size());
}

CError* COutputStream::writeBuffer(const uint8_t* data, uint32_t size)
{
    if (CError* error = writeU32(size))
        return CError::add(error, ZEL_HERE);
    uint32_t left = size;
    // The body runs once even for size 0; that write has count 0 and adds nothing after the
    // length.
    do {
        // A size of 3000000000 goes out as 2147483647 bytes and then 852516353.
        const uint32_t piece = left < kMaxPiece ? left : kMaxPiece;
        if (CError* error = write(data, int32_t(piece)))
            return CError::add(error, ZEL_HERE);
        data += piece;
        left -= piece;
    } while (left > 0);
    return nullptr;
}

} // namespace zel
