#pragma once
// Shared pieces of the bitmap tests: patterned bitmaps, pixels as arrays,
// run-form layers written byte by byte from the layout (CRunForm.h); the
// instruction-set levels this machine can run come from CpuLevels.h.

#include "Graphics/CImageLayerData.h"
#include "Graphics/CLinearBitmap.h"
#include "Graphics/CRunForm.h"
#include "support/CpuLevels.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace zel::test {

using Px = std::array<uint8_t, 4>;

inline Px pixelOf(const CLinearBitmap& b, int32_t x, int32_t y)
{
    Px p;
    std::memcpy(p.data(), b.pixelAt(x, y), 4);
    return p;
}

inline void setPixel(CLinearBitmap& b, int32_t x, int32_t y, const Px& p)
{
    std::memcpy(b.pixelAt(x, y), p.data(), 4);
}

inline void fillWith(CLinearBitmap& b, const Px& p)
{
    for (int32_t y = 0; y < b.height(); ++y)
        for (int32_t x = 0; x < b.width(); ++x)
            setPixel(b, x, y, p);
}

// Every byte random, byte 3 too.
inline void fillRandom(CLinearBitmap& b, std::mt19937& rng)
{
    for (int32_t i = 0; i < b.stride() * b.height(); ++i)
        b.pixels()[i] = uint8_t(rng());
}

inline std::vector<uint8_t> bytesOf(const CLinearBitmap& b)
{
    return std::vector<uint8_t>(b.pixels(), b.pixels() + size_t(b.stride()) * size_t(b.height()));
}

// Builds a run form run by run. Rows are begun with beginRow (or left out
// with emptyRow) and must be covered by their runs.
class CRunFormWriter {
public:
    CRunFormWriter(int32_t height, int32_t bpp) : bpp_(bpp), form_(CRunForm::headerBytes(height), 0)
    {
        form_[0] = uint8_t(height);
        form_[1] = uint8_t(height >> 8);
    }
    void beginRow(int32_t row)
    {
        const uint32_t offset = uint32_t(form_.size());
        std::memcpy(&form_[2 + 4 * size_t(row)], &offset, 4);
    }
    void emptyRow(int32_t) {}
    // A run of n pixels; data holds its bytes (p, p - 1 or 4 per pixel, or
    // one value for a uniform run).
    void run(int32_t n, CRunForm::RunType type, const std::vector<uint8_t>& data = {})
    {
        const uint32_t t = uint32_t(type);
        if (n <= CRunForm::kMaxShortRunPixels) {
            form_.push_back(uint8_t(n * 8 + t));
        } else {
            const uint32_t h = uint32_t(n) * 8 + CRunForm::kLongHeaderBit + t;
            form_.push_back(uint8_t(h));
            form_.push_back(uint8_t(h >> 8));
        }
        form_.insert(form_.end(), data.begin(), data.end());
    }
    const std::vector<uint8_t>& bytes() const { return form_; }
    int32_t bpp() const { return bpp_; }

private:
    int32_t bpp_;
    std::vector<uint8_t> form_;
};

// A layer whose pixel bytes are the form.
inline void setLayer(CImageLayerData& layer, const std::vector<uint8_t>& form, int32_t width, int32_t height,
                     int32_t bpp, int32_t x = 0, int32_t y = 0)
{
    layer.reset();
    layer.width = width;
    layer.height = height;
    layer.x = x;
    layer.y = y;
    layer.bytesPerPixel = bpp;
    layer.isRunForm = 1;
    layer.pixels.assign(form.data(), uint32_t(form.size()));
}

// Random rows of random runs of every type, short and long headers, random
// bytes (alphas 0 and 255 included); about one row in eight without runs.
inline std::vector<uint8_t> randomRunForm(std::mt19937& rng, int32_t width, int32_t height, int32_t bpp)
{
    CRunFormWriter w(height, bpp);
    const uint32_t opaque = CRunForm::opaqueBytes(bpp);
    for (int32_t row = 0; row < height; ++row) {
        if (rng() % 8 == 0)
            continue;
        w.beginRow(row);
        for (int32_t x = 0; x < width;) {
            const int32_t longest = width - x;
            const int32_t n = std::min<int32_t>(longest, rng() % 6 == 0 ? 1 + int32_t(rng() % 300) : 1 + int32_t(rng() % 24));
            const auto type = CRunForm::RunType(rng() % 4);
            const uint32_t bytes = type == CRunForm::RunType::Transparent ? 0
                : type == CRunForm::RunType::Translucent                  ? uint32_t(n) * uint32_t(bpp)
                : type == CRunForm::RunType::Opaque                       ? uint32_t(n) * opaque
                                                                          : opaque;
            std::vector<uint8_t> data(bytes);
            for (uint8_t& b : data) {
                const uint32_t r = rng() % 10;
                b = r == 0 ? 0 : r == 1 ? 255 : uint8_t(rng());
            }
            w.run(n, type, data);
            x += n;
        }
    }
    return w.bytes();
}

} // namespace zel::test
