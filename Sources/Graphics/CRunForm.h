#pragma once
// Threads: none of its own; pure functions over bytes.
//
// The draw-ready run form of an image layer: every row as runs of
// transparent, translucent, opaque and uniformly opaque pixels, so that a
// blit skips, copies, fills or blends whole runs and can start at any row.
// Little-endian:
//   u16 height, then one u32 per row (top first): the byte offset of the
//   row's first run from the start of the form, 0 for a row without runs;
//   then the runs of every row that has any, left to right.
// A run is a header and its data. The header holds a pixel count n (1..8191)
// and a type t: one byte n x 8 + t when n <= 31, else the u16 n x 8 + 4 + t
// (bit 2 marks the two-byte header). Data by type:
//   Transparent  none
//   Translucent  n pixels of: alpha (1 byte per pixel); shade, alpha (2);
//                red, green, blue, alpha (4)
//   Opaque       n pixels of: nothing (1); shade (2); red, green, blue, 255 (4)
//   Uniform      one opaque pixel, for n equal ones
// The runs of a row add up to the width. 4-byte colours are stored red,
// green, blue: the bitmap's byte order, the reverse of the raw layer's.

#include <cstdint>
#include <cstring>

namespace zel {

class CRunForm {
public:
    enum class RunType : uint8_t { Transparent = 0, Translucent = 1, Opaque = 2, Uniform = 3 };

    struct Run {
        int32_t count = 0;
        RunType type = RunType::Transparent;
        const uint8_t* data = nullptr; // the run's data bytes (none for Transparent)
        uint32_t dataBytes = 0;
    };

    static constexpr int32_t kMaxRunPixels = 8191;
    static constexpr int32_t kMaxShortRunPixels = 31;
    static constexpr uint32_t kLongHeaderBit = 4;
    // Alpha below this is transparent; from kOpaqueAlpha on, opaque.
    static constexpr uint8_t kMinVisibleAlpha = 4;
    static constexpr uint8_t kOpaqueAlpha = 254;

    // Bytes of the height and the row table.
    static constexpr uint32_t headerBytes(int32_t height) { return 2 + 4 * uint32_t(height); }
    // Data bytes of one opaque pixel: 0, 1 or 4 for 1, 2 or 4 bytes per pixel.
    static constexpr uint32_t opaqueBytes(int32_t bytesPerPixel) { return bytesPerPixel == 1 ? 0 : bytesPerPixel == 2 ? 1 : 4; }
    static constexpr RunType classify(uint8_t alpha)
    {
        return alpha < kMinVisibleAlpha ? RunType::Transparent
                                        : alpha < kOpaqueAlpha ? RunType::Translucent : RunType::Opaque;
    }
    // The row's table entry (the form must hold the whole table). Inline:
    // a blit reads it for every row it draws.
    static uint32_t rowOffset(const uint8_t* form, int32_t row)
    {
        uint32_t offset;
        std::memcpy(&offset, form + 2 + 4 * size_t(row), sizeof offset);
        return offset;
    }

    // Reads the run at `pos` and moves `pos` past it; false when the header
    // or the data would run past `size` or the count is 0.
    static bool readRun(const uint8_t* form, uint32_t size, int32_t bytesPerPixel, uint32_t& pos, Run& run);
    // Checks a whole form of a width x height layer of 1, 2 or 4 bytes per
    // pixel: the height field, every row offset inside the bytes and past
    // the table, every run inside the bytes, every row's runs adding up to
    // the width. Null when it holds, else what is wrong.
    static const char* check(const uint8_t* form, uint32_t size, int32_t width, int32_t height,
                             int32_t bytesPerPixel);
};

} // namespace zel
