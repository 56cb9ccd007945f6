#pragma once
// KRUN: the framework's byte-oriented LZ codec, tuned for decoding speed (the
// pixel data of image sets and fonts). A stream's first byte holds the format
// (high four bits, 1 or 2) and the minimum match length (low four bits); the
// encoder writes format 2 with minimum match length 5 (first byte 0x25). Both
// formats are runs of literal blocks and back-references; offset bits of a
// reference may be spread over spare bits of earlier tokens (carried bits).
//
// The decoders never read or write outside the buffers they are given: every
// read is bounded by the packed length and every write by the unpacked
// length, and all bounds are formed in 64-bit arithmetic.

#include <cstdint>

namespace zel {

// Decoder results below 0.
constexpr int32_t kKrunBadArgs = -1;   // sizes that cannot describe a stream
constexpr int32_t kKrunTruncated = -2; // stream too short, or a literal run past its end
constexpr int32_t kKrunOverrun = -3;   // a block would write past the unpacked length
constexpr int32_t kKrunBadOffset = -4; // a match refers outside what was produced
constexpr int32_t kKrunShort = -5;     // the stream ended before the unpacked length
constexpr int32_t kKrunBadFormat = -6; // first byte names no known format

// Decodes a format-2 stream of packedLen bytes into exactly unpackedLen bytes.
// Returns unpackedLen on success, else a code above; `produced` tells how many
// bytes were written before decoding stopped.
int32_t decodeKRUN2(const uint8_t* packed, uint8_t* out, int32_t packedLen, int32_t unpackedLen, int32_t& produced);
// The same for the older format 1 (decoded only, never written).
int32_t decodeKRUN1(const uint8_t* packed, uint8_t* out, int32_t packedLen, int32_t unpackedLen);
// Checks the sizes and picks the decoder by the first byte: the number of
// bytes produced (unpackedLen on success) or a code above. An empty stream
// decodes to an empty payload only.
int32_t decodeKRUN(const uint8_t* packed, int32_t packedLen, uint8_t* out, int32_t unpackedLen);

// The output room encodeKRUN may need for n input bytes.
int64_t boundKRUN(int64_t n);
// Compresses n bytes into out (capacity bytes). Returns the packed length, or
// 0 when n is 0, the capacity is below boundKRUN(n) or out is missing or is
// the input.
int32_t encodeKRUN(const uint8_t* in, int32_t n, uint8_t* out, int64_t capacity);

} // namespace zel
