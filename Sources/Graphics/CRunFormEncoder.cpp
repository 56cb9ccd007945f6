#include "Graphics/CRunFormEncoder.h"

#include "Core/CBuffer.h"
#include "Core/CMemPool.h"
#include "Graphics/CRunForm.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

// Each run is found and written in one pass over its pixels, 16 raw bytes
// at a time (SSE2, the x86-64 baseline): the pixels' class comes from their
// alpha bytes, and the block's data is converted and stored whole; what lies
// past the run's end is overwritten by the next run. A run's data is written
// after room for a two-byte header and moved back by one byte when the run
// turns out to be short (at most 31 pixels, so at most 124 bytes).

namespace zel {

namespace {

using RunType = CRunForm::RunType;

// Room past the last pixel's budget for the whole-block stores and loads
// (a block, and a piece of moveBackOne).
constexpr uint32_t kSlack = 32;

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

__m128i load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Moves count bytes one byte back, 16 at a time: each piece is loaded before
// any store reaches it. Up to 15 bytes past the count are moved along.
void moveBackOne(uint8_t* from, uint32_t count)
{
    for (uint32_t k = 0; k < count; k += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(from + k - 1), load(from + k));
}

// The bytes of x whose value is in the class, as a 16-bit mask.
template<RunType Type> int classBytes(__m128i x)
{
    const __m128i zero = _mm_setzero_si128();
    // alpha < 4: nothing is left after subtracting 3 with saturation
    const int transparent =
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(CRunForm::kMinVisibleAlpha - 1)), zero));
    if constexpr (Type == RunType::Transparent)
        return transparent;
    // alpha >= 254: unchanged by max(alpha, 254)
    const int opaque =
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(char(CRunForm::kOpaqueAlpha))), x));
    if constexpr (Type == RunType::Opaque)
        return opaque;
    return ~(transparent | opaque) & 0xFFFF;
}

// The bytes in the class in both lo and hi, the bytewise minimum and maximum
// of some blocks: the class of the minimum (opaque) or the maximum
// (transparent), or both bounds (translucent).
template<RunType Type> int boundsClassBytes(__m128i lo, __m128i hi)
{
    if constexpr (Type == RunType::Transparent)
        return classBytes<Type>(hi);
    if constexpr (Type == RunType::Opaque)
        return classBytes<Type>(lo);
    return ~(classBytes<RunType::Transparent>(lo) | classBytes<RunType::Opaque>(hi)) & 0xFFFF;
}

// Four raw 4-byte pixels (blue, green, red, alpha) in the bitmap's order
// (red, green, blue, alpha): the 16-bit halves of each pixel swapped give red
// and blue in place; green and alpha stay. The alpha is ORed with `alpha`.
__m128i toRgb(__m128i x, __m128i alpha)
{
    constexpr int kSwapHalves = 0xB1; // 16-bit lanes 1, 0, 3, 2
    const __m128i swapped = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, kSwapHalves), kSwapHalves);
    const __m128i kept = _mm_and_si128(x, _mm_set1_epi32(int32_t(0xFF00FF00)));
    return _mm_or_si128(_mm_or_si128(kept, _mm_and_si128(swapped, _mm_set1_epi32(0x00FF00FF))), alpha);
}

// What a run of Type keeps of pixels of Bpp raw bytes: kDataBytes a pixel,
// written a block (16 raw bytes) at a time or a pixel at a time. Opaque runs
// of 2 and 4 bytes a pixel compare each pixel's kept bytes with the first's.
template<int Bpp, RunType Type> struct RunData {
    static constexpr uint32_t kDataBytes =
        Type == RunType::Transparent ? 0 : Type == RunType::Translucent ? Bpp : CRunForm::opaqueBytes(Bpp);
    static constexpr bool kCompares = Type == RunType::Opaque && Bpp > 1;

    // Stores the data of a block; returns what putRun compares with the
    // first pixel's (the data, the shades twice for 2 bytes a pixel).
    static __m128i putBlock(uint8_t* out, __m128i x)
    {
        if constexpr (kDataBytes == 0) {
            return x;
        } else if constexpr (Bpp == 4) {
            const __m128i rgb = toRgb(x, _mm_set1_epi32(Type == RunType::Opaque ? int32_t(0xFF000000) : 0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), rgb);
            return rgb;
        } else if constexpr (Type == RunType::Opaque) {
            // 2 bytes a pixel: the shades, the low byte of each 16-bit lane.
            const __m128i low = _mm_and_si128(x, _mm_set1_epi16(0xFF));
            const __m128i shades = _mm_packus_epi16(low, low);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), shades);
            return shades;
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
            return x;
        }
    }

    // Stores the data of two blocks; returns where they differ from the
    // first pixel's (compared runs only).
    static __m128i putPair(uint8_t* out, __m128i x0, __m128i x1, __m128i first)
    {
        if constexpr (Bpp == 2 && Type == RunType::Opaque) {
            // The 16 shades in one register.
            const __m128i lowBytes = _mm_set1_epi16(0xFF);
            const __m128i shades = _mm_packus_epi16(_mm_and_si128(x0, lowBytes), _mm_and_si128(x1, lowBytes));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), shades);
            return _mm_xor_si128(shades, first);
        } else {
            const __m128i stored0 = putBlock(out, x0);
            const __m128i stored1 = putBlock(out + 16 / Bpp * kDataBytes, x1);
            return _mm_or_si128(_mm_xor_si128(stored0, first), _mm_xor_si128(stored1, first));
        }
    }

    // The bits of a block's mask of equal bytes that the first n pixels own.
    static int sameBits(int32_t n) { return (1 << (n * (Bpp == 4 ? 4 : 1))) - 1; }

    // Stores one pixel's data; returns whether it equals `first`'s.
    static bool putPixel(uint8_t* out, const uint8_t* p, const uint8_t* first)
    {
        if constexpr (Bpp == 4 && kDataBytes != 0) {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            out[3] = Type == RunType::Opaque ? 255 : p[3];
            return std::memcmp(out, first, 3) == 0;
        } else {
            std::memcpy(out, p, kDataBytes);
            return kDataBytes == 0 || out[0] == first[0];
        }
    }

    // The first pixel's data as compared by putBlock.
    static __m128i firstBlock(const uint8_t* firstData)
    {
        if constexpr (Bpp == 4) {
            uint32_t colour;
            std::memcpy(&colour, firstData, 4);
            return _mm_set1_epi32(int32_t(colour));
        } else {
            return _mm_set1_epi8(char(firstData[0]));
        }
    }
};

// Finds the end of one run and writes its data, from the run's first pixel
// on: two blocks a step while both lie inside the run, then a block a step,
// then pixel by pixel up to the limit.
template<int Bpp, RunType Type> class RunScan {
public:
    using Data = RunData<Bpp, Type>;
    static constexpr int32_t kBlockPixels = 16 / Bpp;
    // Alpha is the last byte of a pixel in every raw format.
    static constexpr int kAlphaBytes = Bpp == 1 ? 0xFFFF : Bpp == 2 ? 0xAAAA : 0x8888;

    RunScan(const uint8_t* row, int32_t start, uint8_t* data) : row_(row), start_(start), data_(data)
    {
        if constexpr (Data::kCompares) {
            Data::putPixel(data, row + size_t(start) * Bpp, data); // the first pixel's data
            first_ = Data::firstBlock(data);
        }
    }

    // The run's end pixel, at most limit.
    int32_t scan(int32_t limit)
    {
        int32_t i = start_;
        // Translucent runs, mostly the short edges of shapes, go block by
        // block at once.
        for (; Type != RunType::Translucent && limit - i >= 2 * kBlockPixels; i += 2 * kBlockPixels) {
            const __m128i x0 = load(row_ + size_t(i) * Bpp);
            const __m128i x1 = load(row_ + size_t(i + kBlockPixels) * Bpp);
            if ((boundsClassBytes<Type>(_mm_min_epu8(x0, x1), _mm_max_epu8(x0, x1)) & kAlphaBytes) != kAlphaBytes) {
                if (!blockEnds(x0, i)) {
                    i += kBlockPixels;
                    blockEnds(x1, i); // then the run ends in the second block
                }
                return i;
            }
            const __m128i differ = Data::putPair(out(i), x0, x1, first_);
            if constexpr (Data::kCompares)
                differ_ = _mm_or_si128(differ_, differ);
        }
        for (; limit - i >= kBlockPixels; i += kBlockPixels)
            if (blockEnds(load(row_ + size_t(i) * Bpp), i))
                return i;
        for (; i < limit && CRunForm::classify(row_[size_t(i) * Bpp + (Bpp - 1)]) == Type; ++i)
            same_ = Data::putPixel(out(i), row_ + size_t(i) * Bpp, data_) && same_;
        return i;
    }

    // Whether every pixel keeps the first one's bytes (compared runs).
    bool allSame() const
    {
        return same_ && _mm_movemask_epi8(_mm_cmpeq_epi8(differ_, _mm_setzero_si128())) == 0xFFFF;
    }

private:
    uint8_t* out(int32_t i) const { return data_ + size_t(i - start_) * Data::kDataBytes; }

    // Writes the block at pixel i; when the run ends inside it, moves i to
    // the end and returns true.
    bool blockEnds(__m128i x, int32_t& i)
    {
        const int outside = ~classBytes<Type>(x) & kAlphaBytes;
        const __m128i stored = Data::putBlock(out(i), x);
        if (outside == 0) {
            if constexpr (Data::kCompares)
                differ_ = _mm_or_si128(differ_, _mm_xor_si128(stored, first_));
            return false;
        }
        const int32_t inside = __builtin_ctz(unsigned(outside)) / Bpp;
        if constexpr (Data::kCompares) {
            const int wanted = Data::sameBits(inside);
            same_ = same_ && (_mm_movemask_epi8(_mm_cmpeq_epi8(stored, first_)) & wanted) == wanted;
        }
        i += inside;
        return true;
    }

    const uint8_t* row_;
    int32_t start_;
    uint8_t* data_;
    __m128i first_ = _mm_setzero_si128();
    __m128i differ_ = _mm_setzero_si128();
    bool same_ = true;
};

// Writes the run of Type that starts at pixel `start` (at most `limit - start`
// pixels) at w; returns the run's end pixel, and where the writing goes on.
template<int Bpp, RunType Type>
uint8_t* putRun(uint8_t* w, const uint8_t* row, int32_t start, int32_t limit, int32_t& end)
{
    using Data = RunData<Bpp, Type>;
    uint8_t* data = w + 2;
    RunScan<Bpp, Type> scan(row, start, data);
    end = scan.scan(limit);
    const int32_t n = end - start;
    RunType type = Type;
    uint32_t dataBytes = uint32_t(n) * Data::kDataBytes;
    if (Type == RunType::Opaque && scan.allSame()) {
        // 1-byte pixels keep nothing, so their opaque runs are always uniform.
        type = RunType::Uniform;
        dataBytes = Data::kDataBytes;
    }
    if (n <= CRunForm::kMaxShortRunPixels)
        moveBackOne(data, dataBytes);
    return putHeader(w, n, type) + dataBytes;
}

// Writes every row's runs after the table at the start of `form` and fills
// the table; returns the size of the form.
template<int Bpp> uint32_t encodeRows(const uint8_t* raw, int32_t width, int32_t height, uint8_t* form)
{
    uint32_t size = CRunForm::headerBytes(height);
    for (int32_t r = 0; r < height; ++r) {
        const uint8_t* row = raw + size_t(r) * size_t(width) * Bpp;
        uint8_t* w = form + size;
        for (int32_t i = 0, end = 0; i < width; i = end) {
            const int32_t limit = width - i > CRunForm::kMaxRunPixels ? i + CRunForm::kMaxRunPixels : width;
            switch (CRunForm::classify(row[size_t(i) * Bpp + (Bpp - 1)])) {
            case RunType::Transparent: {
                uint8_t* next = putRun<Bpp, RunType::Transparent>(w, row, i, limit, end);
                if (i != 0 || end != width) // a row that is one transparent run has none
                    w = next;
                break;
            }
            case RunType::Translucent: w = putRun<Bpp, RunType::Translucent>(w, row, i, limit, end); break;
            default: w = putRun<Bpp, RunType::Opaque>(w, row, i, limit, end); break;
            }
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
    const uint64_t worst = uint64_t(table) + kSlack +
        uint64_t(width > 0 ? width : 0) * uint64_t(height) * uint64_t(bytesPerPixel + 1);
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
        out = CBuffer(); // none of the old bytes is copied on
        out.assign(form, size);
        freeMem(form);
    }
    out[0] = uint8_t(height);
    out[1] = uint8_t(height >> 8);
}

} // namespace zel
