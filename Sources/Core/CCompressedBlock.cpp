// The compressed-block operations of the stream classes (see CCompressedBlock.h).

#include "Core/CCompressedBlock.h"

#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CInputStream.h"
#include "Core/CInputZipStream.h"
#include "Core/COutputStream.h"
#include "Core/COutputZipStream.h"
#include "Core/CString.h"
#include "Platform/FreshPages.h"
#include "Core/KRUN.h"

#include <zlib.h>

namespace zel {

namespace {

uint32_t loadU32(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void storeU32(uint8_t* b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(v >> (8 * i));
}

uint32_t adler(const uint8_t* bytes, uint32_t n)
{
    return uint32_t(adler32(1, bytes, n));
}

// Numbers of the block messages are written as signed 32-bit values.
CString asInt(uint32_t v)
{
    return CString::fromInt(int32_t(v));
}

// The identifier and the head (size fields and check value): `sizeBytes` of
// sizes at head, the check value after them.
CError* readHead(CInputStream& in, uint32_t expectedId, uint8_t* head, int32_t sizeBytes, const char* idMessage,
                 const char* crcMessage)
{
    uint32_t id = 0;
    if (CError* error = in.readU32(id))
        return CError::add(error, ZEL_HERE);
    if (id != expectedId)
        return CError::classify(CError::add(nullptr, ZEL_HERE, CString::empty(), idMessage, asInt(expectedId), asInt(id)),
                                CError::Kind::WrongType);
    if (CError* error = in.read(head, sizeBytes + 4))
        return CError::add(error, ZEL_HERE);
    const uint32_t stored = loadU32(head + sizeBytes);
    const uint32_t computed = adler(head, uint32_t(sizeBytes));
    if (stored != computed)
        return CError::classify(
                CError::add(nullptr, ZEL_HERE, CString::empty(), crcMessage, asInt(stored), asInt(computed)),
                CError::Kind::Damaged);
    return nullptr;
}

CError* tooLarge(const char* path, int32_t line, const char* message, uint64_t size, uint64_t limit)
{
    // Only the write side meets a real size over the limit; a read meets a
    // damaged size field.
    return CError::classify(CError::add(nullptr, path, line, CString::empty(), message,
                                        CString::fromInt64(int64_t(size)), CString::fromInt64(int64_t(limit))),
                            CError::Kind::Damaged);
}

} // namespace

bool zlibBlockStatedSize(const uint8_t* head, uint32_t expectedId, uint32_t& size)
{
    if (loadU32(head) != expectedId || loadU32(head + 8) != adler(head + 4, 4))
        return false;
    size = loadU32(head + 4);
    return true;
}

void zlibBlockHead(uint8_t (&head)[kZlibBlockHeadBytes], uint32_t id, uint32_t size)
{
    storeU32(head, id);
    storeU32(head + 4, size);
    storeU32(head + 8, adler(head + 4, 4));
}

CError* CInputStream::readCompressedData(CBuffer& out, uint32_t expectedId)
{
    uint8_t head[8];
    if (CError* error = readHead(
            *this, expectedId, head, 4,
            "@zelstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when reading compressed data (expected %1, read %2).",
            "@zelstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading compressed data (expected %1, read %2)."))
        return CError::add(error, ZEL_HERE);
    const uint32_t size = loadU32(head);
    if (size > kMaxZlibBlockSize)
        return tooLarge(
            ZEL_HERE,
            "@zelstr_CInputStream_readCompressedData_TooLarge Compressed data too large (%1 bytes, at most %2 allowed).",
            size, kMaxZlibBlockSize);
    // A size the bytes left cannot inflate to is a damaged size field.
    const int64_t left = getRemaining();
    if (left >= 0 && uint64_t(size) > uint64_t(left) * kMaxInflateRatio)
        return CError::classify(
                CError::add(nullptr, ZEL_HERE, CString::empty(),
                            "@zelstr_CInputStream_readCompressedData_BeyondStream Compressed data of %1 bytes cannot "
                            "come from the %2 bytes left in the stream.",
                            CString::fromInt64(int64_t(size)), CString::fromInt64(left)),
                CError::Kind::Damaged);
    CInputZipStream zip;
    CError* error = zip.open(this);
    // Grown with what inflates: the bytes left bound the stated size only
    // loosely (a stream of a few megabytes may claim gigabytes), so memory
    // follows the data, never the size field.
    if (error == nullptr)
        error = zip.readSized(out, size, /*vouched=*/false);
    // The stated size read, the zlib stream must end there with a good check
    // value; otherwise the block is damaged, however well it inflated so far.
    if (error == nullptr)
        error = zip.finish();
    if (error == nullptr)
        error = zip.close();
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

CError* COutputStream::writeCompressedData(const CBuffer& payload, uint32_t id)
{
    // A buffer holds at most kMaxZlibBlockSize bytes: every payload fits.
    const uint32_t size = payload.size();
    uint8_t head[kZlibBlockHeadBytes];
    zlibBlockHead(head, id, size);
    if (CError* error = write(head, int32_t(kZlibBlockHeadBytes)))
        return CError::add(error, ZEL_HERE);
    COutputZipStream zip;
    CError* error = zip.open(this, kZlibBlockLevel);
    if (error == nullptr)
        error = zip.write(payload.data(), int32_t(size));
    // Closing also after a failed write; the first failure is the result.
    CError* closeError = zip.close();
    if (error == nullptr)
        error = closeError;
    else
        CError::release(closeError);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

CError* CInputStream::readCompressedDataKRUN(CBuffer& out, uint32_t expectedId)
{
    uint8_t head[12];
    if (CError* error = readHead(
            *this, expectedId, head, 8,
            "@zelstr_CInputStream_readCompressedDataKRUN_InvalidData Invalid ID encountered when reading compressed data (expected %1, read %2).",
            "@zelstr_CInputStream_readCompressedDataKRUN_HeadCRC Invalid CRC encountered when reading compressed data (expected %1, read %2)."))
        return CError::add(error, ZEL_HERE);
    const uint32_t unpacked = loadU32(head);
    const uint32_t packed = loadU32(head + 4);
    // A packed size above what the encoder could need for the largest payload
    // is refused before a buffer is sized from it (a negative one, as signed
    // 32-bit, is left to the decoder rules below).
    const uint64_t maxPacked = uint64_t(boundKRUN(kMaxKrunBlockSize));
    if (unpacked > kMaxKrunBlockSize || (packed > maxPacked && int32_t(packed) >= 0))
        return tooLarge(
            ZEL_HERE,
            "@zelstr_CInputStream_readCompressedDataKRUN_TooLarge Compressed data too large (%1 bytes, at most %2 allowed).",
            unpacked > kMaxKrunBlockSize ? unpacked : packed,
            unpacked > kMaxKrunBlockSize ? kMaxKrunBlockSize : maxPacked);
    // New memory the decoder writes once, page by page: a long output in
    // whole large pages faults once per 2 MiB instead of once per 4 KB page
    // (an image set's body of megabytes: each small page's first write cost
    // its decoder more than the decoding).
    if (unpacked >= kLargePageBytes)
        out.setSizeInLargePages(unpacked);
    else
        out.setSize(unpacked);

    int32_t result = kKrunBadArgs;
    if (int32_t(packed) >= 0) {
        CBuffer copy;
        const uint8_t* bytes = getMemoryPointer();
        if (bytes != nullptr) {
            if (CError* error = skip(int32_t(packed)))
                return CError::add(error, ZEL_HERE);
        } else {
            if (CError* error = checkRemaining(packed))
                return CError::add(error, ZEL_HERE);
            copy.setSize(packed);
            if (CError* error = read(copy.data(), int32_t(packed)))
                return CError::add(error, ZEL_HERE);
            bytes = copy.data();
        }
        result = decodeKRUN(bytes, int32_t(packed), out.data(), int32_t(unpacked));
    }
    if (result != int32_t(unpacked))
        return CError::add(
            nullptr, ZEL_HERE, CString::empty(),
            "@zelstr_CInputStream_readCompressedDataKRUN_InvalidData2 Invalid uncompressed data (expected %1 bytes, read %2).",
            asInt(unpacked), CString::fromInt(result));
    return nullptr;
}

CError* COutputStream::writeCompressedDataKRUN(const CBuffer& payload, uint32_t id)
{
    const uint32_t size = payload.size();
    if (size > kMaxKrunBlockSize)
        return tooLarge(
            ZEL_HERE,
            "@zelstr_COutputStream_writeCompressedDataKRUN_TooLarge Data too large for a compressed block (%1 bytes, at most %2 allowed).",
            size, kMaxKrunBlockSize);
    CBuffer work;
    int32_t packed = 0;
    if (size > 0) {
        work.setSize(uint32_t(boundKRUN(size)));
        packed = encodeKRUN(payload.data(), int32_t(size), work.data(), work.size());
        if (packed <= 0)
            return CError::add(nullptr, ZEL_HERE, CString::empty(),
                               "@zelstr_COutputStream_writeCompressedDataKRUN_Encode Unable to compress %1 bytes.",
                               asInt(size));
    }
    uint8_t head[16];
    storeU32(head, id);
    storeU32(head + 4, size);
    storeU32(head + 8, uint32_t(packed));
    storeU32(head + 12, adler(head + 4, 8));
    CError* error = write(head, 16);
    if (error == nullptr && packed > 0)
        error = write(work.data(), packed);
    return error != nullptr ? CError::add(error, ZEL_HERE) : nullptr;
}

} // namespace zel
