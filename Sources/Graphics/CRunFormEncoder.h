#pragma once
// Threads: none of its own; any thread may encode its own layer.
//
// Builds the run form (CRunForm.h) of raw layer pixels. Each row is cut into
// runs by the class of every pixel's alpha (below 4 transparent, below 254
// translucent, else opaque; so alphas 1 to 3 are dropped and 254 is drawn as
// 255), a run also ending at 8191 pixels; an opaque run whose kept bytes are
// all equal becomes one uniform pixel. A row that is one transparent run has
// no runs (offset 0).

#include <cstdint>

namespace zel {

class CBuffer;

class CRunFormEncoder {
public:
    // raw: width x height pixels of bytesPerPixel (1, 2 or 4) bytes, rows
    // directly one after the other. A width of 0 (or another pixel size, or a
    // form too large for a buffer) gives the height and an all-zero table.
    static void encode(const uint8_t* raw, int32_t width, int32_t height, int32_t bytesPerPixel, CBuffer& out);
};

} // namespace zel
