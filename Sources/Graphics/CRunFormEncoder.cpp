#include "Graphics/CRunFormEncoder.h"

#include "Core/CBuffer.h"
#include "Core/CMemPool.h"
#include "Graphics/CRunForm.h"

#include <cstdint>
#include <cstring>

namespace zel {

namespace {

using RunType = CRunForm::RunType;

void storeU32(uint8_t* at, uint32_t value)
{
    std::memcpy(at, &value, sizeof value);
}

uint8_t* putHeader(uint8_t* w, int32_t count, RunType type)
{
    if (count <= CRunForm::kMaxShortRunPixels) {
        *w = uint8_t(uint32_t(count) * 8 + uint32_t(type));
        return w + 1;
    }
    const uint32_t header = uint32_t(count) * 8 + CRunForm::kLongHeaderBit + uint32_t(type);
    w[0] = uint8_t(header);
    w[1] = uint8_t(header >> 8);
    return w + 2;
}

// The end of the run of `type` that continues at pixel i, at most at limit.
// Alpha is the last byte of a pixel in every raw format.
template<int Bpp> int32_t runEnd(const uint8_t* row, int32_t i, int32_t limit, RunType type)
{
    const uint8_t* alpha = row + (Bpp - 1);
    switch (type) {
    case RunType::Transparent:
        while (i < limit && alpha[size_t(i) * Bpp] < CRunForm::kMinVisibleAlpha)
            ++i;
        break;
    case RunType::Translucent:
        while (i < limit && uint8_t(alpha[size_t(i) * Bpp] - CRunForm::kMinVisibleAlpha) <
                                CRunForm::kOpaqueAlpha - CRunForm::kMinVisibleAlpha)
            ++i;
        break;
    default:
        while (i < limit && alpha[size_t(i) * Bpp] >= CRunForm::kOpaqueAlpha)
            ++i;
        break;
    }
    return i;
}

// Writes one 4-byte pixel in the bitmap's order (red, green, blue) with the
// given alpha.
inline uint8_t* putRgb(uint8_t* w, const uint8_t* bgra, uint8_t alpha)
{
    w[0] = bgra[2];
    w[1] = bgra[1];
    w[2] = bgra[0];
    w[3] = alpha;
    return w + 4;
}

template<int Bpp> uint8_t* putTranslucent(uint8_t* w, const uint8_t* p, int32_t n)
{
    if constexpr (Bpp == 4) {
        for (int32_t k = 0; k < n; ++k)
            w = putRgb(w, p + size_t(k) * 4, p[size_t(k) * 4 + 3]);
        return w;
    } else {
        std::memcpy(w, p, size_t(n) * Bpp);
        return w + size_t(n) * Bpp;
    }
}

// Whether the kept bytes of n opaque pixels (the shade, or the colour) are
// all those of the first; 1-byte pixels keep none.
template<int Bpp> bool allEqual(const uint8_t* p, int32_t n)
{
    if constexpr (Bpp == 1) {
        return true;
    } else if constexpr (Bpp == 2) {
        for (int32_t k = 1; k < n; ++k)
            if (p[size_t(k) * 2] != p[0])
                return false;
        return true;
    } else {
        for (int32_t k = 1; k < n; ++k)
            if (std::memcmp(p + size_t(k) * 4, p, 3) != 0)
                return false;
        return true;
    }
}

template<int Bpp> uint8_t* putOpaque(uint8_t* w, const uint8_t* p, int32_t n)
{
    if (allEqual<Bpp>(p, n)) {
        w = putHeader(w, n, RunType::Uniform);
        if constexpr (Bpp == 2)
            *w++ = p[0];
        else if constexpr (Bpp == 4)
            w = putRgb(w, p, 255);
        return w;
    }
    w = putHeader(w, n, RunType::Opaque);
    for (int32_t k = 0; k < n; ++k) {
        if constexpr (Bpp == 2)
            *w++ = p[size_t(k) * 2];
        else
            w = putRgb(w, p + size_t(k) * 4, 255);
    }
    return w;
}

// Writes every row's runs after the table at the start of `form` and fills
// the table; returns the size of the form.
template<int Bpp> uint32_t encodeRows(const uint8_t* raw, int32_t width, int32_t height, uint8_t* form)
{
    uint32_t size = CRunForm::headerBytes(height);
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* row = raw + size_t(r) * size_t(width) * Bpp;
        uint8_t* w = form + size;
        for (int32_t i = 0; i < width;) {
            const RunType type = CRunForm::classify(row[size_t(i) * Bpp + (Bpp - 1)]);
            const int32_t limit = width - i > CRunForm::kMaxRunPixels ? i + CRunForm::kMaxRunPixels : width;
            const int32_t end = runEnd<Bpp>(row, i + 1, limit, type);
            if (type == RunType::Transparent && i == 0 && end == width)
                break; // one transparent run: the row has none
            const uint8_t* first = row + size_t(i) * Bpp;
            const int32_t n = end - i;
            if (type == RunType::Transparent)
                w = putHeader(w, n, type);
            else if (type == RunType::Translucent)
                w = putTranslucent<Bpp>(putHeader(w, n, type), first, n);
            else
                w = putOpaque<Bpp>(w, first, n);
            i = end;
        }
        const uint32_t rowEnd = uint32_t(w - form);
        storeU32(form + 2 + 4 * size_t(r), rowEnd == size ? 0 : size);
        size = rowEnd;
    }
    return size;
}

} // namespace

void CRunFormEncoder::encode(const uint8_t* raw, int32_t width, int32_t height, int32_t bytesPerPixel, CBuffer& out)
{
    if (height < 0)
        height = 0;
    const uint32_t table = CRunForm::headerBytes(height);
    // Each pixel costs at most a one-byte header and its bytes.
    const uint64_t worst = uint64_t(table) + uint64_t(width > 0 ? width : 0) * uint64_t(height) *
                                                 uint64_t(bytesPerPixel + 1);
    const bool encodable = width > 0 && (bytesPerPixel == 1 || bytesPerPixel == 2 || bytesPerPixel == 4) &&
                           worst <= UINT32_MAX;
    if (!encodable) {
        out.setSize(table);
        std::memset(out.data(), 0, table);
    } else {
        uint8_t* form = static_cast<uint8_t*>(allocMemChecked(size_t(worst)));
        uint32_t size = 0;
        switch (bytesPerPixel) {
        case 1: size = encodeRows<1>(raw, width, height, form); break;
        case 2: size = encodeRows<2>(raw, width, height, form); break;
        default: size = encodeRows<4>(raw, width, height, form); break;
        }
        out.assign(form, size);
        freeMem(form);
    }
    out[0] = uint8_t(height);
    out[1] = uint8_t(height >> 8);
}

} // namespace zel
