#pragma once
// Compressed blocks: the framework's unit of stored, compressed payload in a
// byte stream, read and written by the stream classes
// (CInputStream::readCompressedData and the rest). All fields little-endian:
//
//   zlib block: [u32 id][u32 unpacked size][u32 Adler-32 of the 4 size bytes]
//               [zlib stream, level 5]
//   KRUN block: [u32 id][u32 unpacked size][u32 packed size]
//               [u32 Adler-32 of the 8 size bytes][packed KRUN stream]
//
// The identifier is four ASCII letters stored first letter first; the check
// value covers only the sizes and is tested before any memory is sized from
// them. The payload is checked by its codec: a zlib stream must inflate to
// exactly the unpacked size and end there with its Adler-32 trailer intact, a
// KRUN stream must decode to exactly the unpacked size.

#include <cstddef>
#include <cstdint>

namespace zel {

// Largest unpacked size of a zlib block: the most a buffer holds (the
// stream operations count in signed 32 bits). Its payloads are presets,
// banks, the host state and settings records; a user's preset library is
// one record and may grow to tens of megabytes, so nothing below this
// stops it. A reader never sizes memory from the stated size: it refuses a
// size the bytes left in its stream cannot inflate to (kMaxInflateRatio),
// and grows the output with what inflates.
constexpr uint32_t kMaxZlibBlockSize = 0x7FFFFFFFu;
// The most one byte of a zlib stream inflates to: deflate codes a match of
// at most 258 bytes in no fewer than two bits.
constexpr uint64_t kMaxInflateRatio = 1032;
// Largest unpacked size of a KRUN block. Its payloads are the pixel data of
// image sets and fonts, a few megabytes at the most.
constexpr uint32_t kMaxKrunBlockSize = 64u << 20;

// The identifier of four letters as the u32 read from them ("aprs" ->
// 0x73727061).
constexpr uint32_t blockId(const char (&letters)[5])
{
    return uint32_t(uint8_t(letters[0])) | uint32_t(uint8_t(letters[1])) << 8 | uint32_t(uint8_t(letters[2])) << 16 |
        uint32_t(uint8_t(letters[3])) << 24;
}

// The bytes of a zlib block's head: identifier, unpacked size, check value.
constexpr size_t kZlibBlockHeadBytes = 12;
// The compression level of a zlib block's stream.
constexpr int32_t kZlibBlockLevel = 5;
// Fills a zlib block's head for `size` unpacked bytes.
void zlibBlockHead(uint8_t (&head)[kZlibBlockHeadBytes], uint32_t id, uint32_t size);
// The unpacked size a zlib block's head states (its first
// kZlibBlockHeadBytes bytes at `head`), without its payload: false when the
// identifier is not `expectedId` or the check value does not hold.
bool zlibBlockStatedSize(const uint8_t* head, uint32_t expectedId, uint32_t& size);

} // namespace zel
