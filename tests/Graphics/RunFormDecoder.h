#pragma once
// A small decoder of the run form for the tests, written from the layout
// alone and walking it as the blit does: per row its table offset, then
// headers and data until the row is covered. It gives every pixel as what
// the blit draws (alpha 0, a translucent alpha with its colour, or 255 with
// its colour), so a round trip compares it with the raw pixels mapped the
// same way (expectedPixels).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zel::test {

struct DrawnPixel {
    uint8_t alpha = 0;
    // The shade (2 bytes per pixel) or red, green, blue (4); 0 where nothing
    // is drawn or there is no colour (1 byte per pixel).
    uint8_t colour[3] = {0, 0, 0};

    bool operator==(const DrawnPixel& o) const
    {
        return alpha == o.alpha && std::memcmp(colour, o.colour, 3) == 0;
    }
};

// What the blit should draw for raw pixels: alpha below 4 nothing, 254 and
// up fully; 4-byte colours are raw blue, green, red.
inline std::vector<DrawnPixel> expectedPixels(const uint8_t* raw, int32_t width, int32_t height, int32_t bpp)
{
    std::vector<DrawnPixel> out(size_t(width) * size_t(height));
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = raw + i * size_t(bpp);
        const uint8_t a = p[bpp - 1];
        DrawnPixel& d = out[i];
        if (a < 4)
            continue;
        d.alpha = a >= 254 ? 255 : a;
        if (bpp == 2)
            d.colour[0] = p[0];
        if (bpp == 4) {
            d.colour[0] = p[2];
            d.colour[1] = p[1];
            d.colour[2] = p[0];
        }
    }
    return out;
}

// Decodes a form; returns "" or what is wrong with it. Strict decoding also
// asks the encoder's 255 in the undrawn fourth byte of opaque 4-byte pixels.
inline std::string decodeRunForm(const std::vector<uint8_t>& form, int32_t width, int32_t height, int32_t bpp,
                                 std::vector<DrawnPixel>& out, bool strict = true)
{
    out.assign(size_t(width) * size_t(height), DrawnPixel{});
    const size_t table = 2 + 4 * size_t(height);
    if (form.size() < table)
        return "shorter than its table";
    if (form[0] + 256 * form[1] != (height & 0xFFFF))
        return "wrong height";
    const size_t opaqueSize = bpp == 1 ? 0 : bpp == 2 ? 1 : 4;
    for (int32_t row = 0; row < height; ++row) {
        uint32_t pos;
        std::memcpy(&pos, &form[2 + 4 * size_t(row)], 4);
        if (pos == 0)
            continue;
        if (pos < table)
            return "row " + std::to_string(row) + " starts inside the table";
        int32_t x = 0;
        while (x < width) {
            if (pos >= form.size())
                return "row " + std::to_string(row) + " runs past the end";
            uint32_t header = form[pos++];
            if (header & 4) {
                if (pos >= form.size())
                    return "long header past the end";
                header |= uint32_t(form[pos++]) << 8;
            }
            const int32_t n = int32_t(header >> 3);
            const uint32_t type = header & 3;
            if (n == 0 || x + n > width)
                return "row " + std::to_string(row) + " has a run of " + std::to_string(n) + " at " +
                    std::to_string(x);
            const size_t data = type == 0 ? 0 : type == 1 ? size_t(n) * size_t(bpp) : type == 2 ? n * opaqueSize
                                                                                               : opaqueSize;
            if (pos + data > form.size())
                return "run data past the end";
            for (int32_t k = 0; k < n; ++k) {
                DrawnPixel& d = out[size_t(row) * size_t(width) + size_t(x + k)];
                if (type == 0)
                    continue;
                const uint8_t* p = &form[pos] + (type == 1 ? size_t(k) * size_t(bpp) : type == 2 ? k * opaqueSize : 0);
                d.alpha = type == 1 ? p[bpp - 1] : 255;
                if (bpp == 2)
                    d.colour[0] = p[0];
                if (bpp == 4) {
                    std::memcpy(d.colour, p, 3);
                    if (strict && type != 1 && p[3] != 255)
                        return "opaque 4-byte pixel without alpha 255";
                }
            }
            pos += uint32_t(data);
            x += n;
        }
    }
    return "";
}

} // namespace zel::test
