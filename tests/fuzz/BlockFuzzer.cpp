// libFuzzer target for the readers of untrusted bytes. The first input byte
// picks the reader, the rest is its data:
//   0: raw KRUN stream; its first four bytes give the unpacked length
//      (below 1 MiB), decoded into a buffer of exactly that size
//   1: a zlib block read through a memory reader
//   2: a KRUN block read through a memory reader (the packed bytes copied)
//   3: a KRUN block read through a static memory reader (decoded in place)
//   4: memory-reader calls: a u16 block size, then 5-byte calls of an
//      operation byte and a signed 32-bit count
// Blocks are read with the identifier they carry, so that the fuzzer reaches
// past the identifier check. Every reader must return a result or an error
// record, never touch memory outside its buffers, and leave nothing
// allocated.

#include "Core/CBuffer.h"
#include "Core/CError.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/KRUN.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace zel;

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

void fuzzKrun(const uint8_t* data, size_t size)
{
    if (size < 4)
        return;
    uint32_t unpacked;
    std::memcpy(&unpacked, data, 4);
    unpacked &= 0xFFFFF;
    const std::vector<uint8_t> packed(data + 4, data + size); // exact size
    std::vector<uint8_t> out(unpacked);
    const int32_t r = decodeKRUN(packed.data(), int32_t(packed.size()), out.data(), int32_t(unpacked));
    check(r == int32_t(unpacked) || (r < 0 && r >= kKrunBadFormat));
}

void fuzzBlock(const uint8_t* data, size_t size, int kind)
{
    if (size < 4)
        return;
    uint32_t id;
    std::memcpy(&id, data, 4);
    const std::vector<uint8_t> bytes(data, data + size); // exact size
    CBuffer out;
    CError* error;
    if (kind == 3) {
        CMemoryReaderStatic reader(bytes.data(), uint32_t(bytes.size()));
        error = reader.readCompressedDataKRUN(out, id);
    } else {
        CMemoryReader reader(bytes.data(), uint32_t(bytes.size()));
        error = kind == 1 ? reader.readCompressedData(out, id) : reader.readCompressedDataKRUN(out, id);
    }
    CError::release(error);
}

void fuzzMemoryReader(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const uint32_t blockSize = uint32_t(data[0]) | uint32_t(data[1]) << 8;
    const std::vector<uint8_t> block(blockSize, 0x5A);
    CMemoryReaderStatic reader(block.data(), blockSize);
    std::vector<uint8_t> scratch(blockSize + 1);
    for (size_t at = 2; at + 5 <= size; at += 5) {
        int32_t count;
        std::memcpy(&count, data + at + 1, 4);
        int64_t before = 0;
        CError::release(reader.getPosition(before));
        CError* error = nullptr;
        switch (data[at] % 4) {
        case 0:
            // A count the scratch cannot hold must fail before copying.
            if (count < 0 || uint32_t(count) > blockSize - uint32_t(before))
                error = reader.read(nullptr, count);
            else
                error = reader.read(scratch.data(), count);
            break;
        case 1:
            error = reader.skip(count);
            break;
        case 2: {
            uint32_t n = uint32_t(count);
            error = reader.readPartial(scratch.data(), n);
            check(error == nullptr && n <= blockSize);
            break;
        }
        default:
            error = reader.setPosition(count);
            break;
        }
        int64_t after = 0;
        CError::release(reader.getPosition(after));
        check(after >= 0 && after <= int64_t(blockSize));
        check(error == nullptr || after == before);
        const uint8_t* p = reader.getMemoryPointer();
        check(p == (after < int64_t(blockSize) ? block.data() + after : nullptr));
        CError::release(error);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    switch (data[0] % 5) {
    case 0:
        fuzzKrun(data + 1, size - 1);
        break;
    case 1:
    case 2:
    case 3:
        fuzzBlock(data + 1, size - 1, data[0] % 5);
        break;
    default:
        fuzzMemoryReader(data + 1, size - 1);
        break;
    }
    return 0;
}
