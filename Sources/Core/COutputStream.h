#pragma once
// Abstract byte output stream, the writing side of CInputStream: little-endian
// numbers, stream strings and byte buffer records. Text is written as UTF-8.
// Every operation returns an error record, null on success.

#include "Core/CString.h"

#include <bit>
#include <cstdint>
#include <type_traits>

namespace zel {

class CBuffer;
class CError;

class COutputStream {
public:
    virtual ~COutputStream() = default;

    // Writes count bytes; a count below 1 writes nothing.
    virtual CError* write(const void* data, int32_t count) = 0;
    // Zero-terminated 8-bit text (code points 0 to 255) as UTF-8, followed by
    // one zero byte when asked. The default stages the bytes in 512-byte
    // pieces and hands each to write.
    virtual CError* writeText(const char* text, bool withTerminator);
    // Zero-terminated 32-bit code points as UTF-8; surrogates and values above
    // U+10FFFF are left out.
    virtual CError* writeText(const uint32_t* text, bool withTerminator);

    // One stream string. A text whose UTF-8 form is longer than a reader
    // accepts is refused before anything is written.
    CError* writeString(const CString& text);
    // One byte buffer record.
    CError* writeBuffer(const CBuffer& buffer);
    CError* writeBuffer(const uint8_t* data, uint32_t size);
    // The payload as one zlib or KRUN block (CCompressedBlock.h).
    CError* writeCompressedData(const CBuffer& payload, uint32_t id);
    CError* writeCompressedDataKRUN(const CBuffer& payload, uint32_t id);

    CError* writeU8(uint8_t value) { return writeLE(value); }
    CError* writeU16(uint16_t value) { return writeLE(value); }
    CError* writeU32(uint32_t value) { return writeLE(value); }
    CError* writeI32(int32_t value) { return writeLE(value); }
    CError* writeU64(uint64_t value) { return writeLE(value); }
    CError* writeI64(int64_t value) { return writeLE(value); }
    CError* writeF32(float value) { return writeLE(value); }
    CError* writeF64(double value) { return writeLE(value); }

protected:
    // Encodes zero-terminated text unit by unit into a sink, the common part
    // of every writeText. Before each unit the sink is asked for room with
    // reserve(exact, worst, out): exact is the unit's UTF-8 length when it is
    // one byte, else the worst case of its width (2 for 8-bit, 4 for 32-bit);
    // the sink may demand either. The terminator asks for 1 byte like any
    // other unit, so it always has room.
    template<typename Unit, typename Sink> static CError* encodeText(const Unit* text, bool withTerminator, Sink& sink)
    {
        using U = std::make_unsigned_t<Unit>;
        constexpr uint32_t worst = sizeof(Unit) == 1 ? 2 : 4;
        uint8_t* room = nullptr;
        for (; *text != 0; ++text) {
            const uint32_t c = U(*text);
            if (CError* error = sink.reserve(c < 0x80 ? 1 : worst, worst, room))
                return error;
            sink.advance(encodeUtf8(c, room));
        }
        if (withTerminator) {
            if (CError* error = sink.reserve(1, 1, room))
                return error;
            *room = 0;
            sink.advance(1);
        }
        return nullptr;
    }

private:
    class CTextStage;
    template<typename Unit> CError* stageText(const Unit* text, bool withTerminator);
    template<typename T> CError* writeLE(T value)
    {
        static_assert(std::endian::native == std::endian::little, "stream numbers are written in host order");
        return write(&value, int32_t(sizeof(T)));
    }
};

} // namespace zel
