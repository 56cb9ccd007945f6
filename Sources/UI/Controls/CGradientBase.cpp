#include "UI/Controls/CGradientBase.h"

#include "Graphics/CLinearBitmap.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CViewArea.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel {

namespace {

constexpr const char* kColorAttrs[CGradientBase::kStopCount] = {"color-top", "color-center", "color-bottom"};
constexpr const char* kMultAttrs[CGradientBase::kStopCount] = {"mult-top", "mult-center", "mult-bottom"};
constexpr int32_t kMaxByte = 255;
// Factors at most this large multiply a byte inside 32 bits.
constexpr int64_t kFastFactorLimit = int64_t(1) << 23;
// Factors below 128 x one go through the vector row kernel.
constexpr int64_t kSplitFactorLimit = int64_t(128) << CGradientBase::kFactorShift;
// Beyond this every byte but 0 saturates anyway; keeps byte x factor in 64 bits.
constexpr double kFactorLimit = 1e15;

CGradientBase::CRgb rgbOf(int32_t value)
{
    const auto v = uint32_t(value);
    return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// factor = high x 65536 + low, so (b x factor) >> 16 is b x high +
// ((b x low) >> 16) exactly; with high below 128 the sum stays within 15
// bits, so a saturating pack clamps it to a byte. Four pixels at a time in
// 16-bit lanes, alpha kept; the rest pixel by pixel with the same sums.
void multiplyRowSplit(uint8_t* pixels, int32_t n, uint16_t high, uint16_t low)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i highs = _mm_set1_epi16(int16_t(high));
    const __m128i lows = _mm_set1_epi16(int16_t(low));
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    for (; i + 4 <= n; i += 4) {
        auto* at = reinterpret_cast<__m128i*>(pixels + size_t(i) * 4);
        const __m128i px = _mm_loadu_si128(at);
        __m128i first = _mm_unpacklo_epi8(px, zero);
        __m128i second = _mm_unpackhi_epi8(px, zero);
        first = _mm_add_epi16(_mm_mullo_epi16(first, highs), _mm_mulhi_epu16(first, lows));
        second = _mm_add_epi16(_mm_mullo_epi16(second, highs), _mm_mulhi_epu16(second, lows));
        const __m128i scaled = _mm_packus_epi16(first, second);
        _mm_storeu_si128(at, _mm_or_si128(_mm_andnot_si128(alpha, scaled), _mm_and_si128(alpha, px)));
    }
#endif
    for (uint8_t* p = pixels + size_t(i) * 4; i < n; ++i, p += 4)
        for (int32_t c = 0; c < 3; ++c) {
            const uint32_t v = uint32_t(p[c]) * high + ((uint32_t(p[c]) * low) >> CGradientBase::kFactorShift);
            p[c] = uint8_t(std::min<uint32_t>(v, kMaxByte));
        }
}

} // namespace

CError* CGradientBase::init()
{
    if (CError* err = CView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    for (int32_t i = 0; i < kStopCount; ++i) {
        colors_[i] = rgbOf(getAttrInt(CString(kColorAttrs[i])));
        mults_[i] = getAttrDouble(CString(kMultAttrs[i]));
    }
    rgbMode_ = getAttrBool(CString("is-rgb-mode"));
    return nullptr;
}

double CGradientBase::multiplierAt(double t, const std::array<double, kStopCount>& mults)
{
    const double u = 2.0 * t;
    if (t < 0.5)
        return mults[kTop] + u * (mults[kCenter] - mults[kTop]);
    return mults[kCenter] * (2.0 - u) + (u - 1.0) * mults[kBottom];
}

int64_t CGradientBase::rowFactor(double multiplier, double opacity)
{
    const double f = std::trunc(((multiplier - 1.0) * opacity * double(kFactorOne)) + double(kFactorOne));
    if (!(f > -kFactorLimit))
        return f < 0.0 ? int64_t(-kFactorLimit) : 0; // NaN scales to black
    return int64_t(std::min(f, kFactorLimit));
}

void CGradientBase::multiplyRow(uint8_t* pixels, int32_t n, int64_t factor)
{
    if (factor == kFactorOne)
        return;
    if (factor >= 0 && factor < kSplitFactorLimit) {
        multiplyRowSplit(pixels, n, uint16_t(factor >> kFactorShift), uint16_t(factor & (kFactorOne - 1)));
        return;
    }
    if (factor >= 0 && factor <= kFastFactorLimit) {
        // One table of the 256 results per row, then a lookup per byte.
        const auto f = uint32_t(factor);
        uint8_t table[kMaxByte + 1];
        for (uint32_t b = 0; b <= uint32_t(kMaxByte); ++b)
            table[b] = uint8_t(std::min<uint32_t>(kMaxByte, (b * f) >> kFactorShift));
        for (int32_t i = 0; i < n; ++i, pixels += 4) {
            pixels[0] = table[pixels[0]];
            pixels[1] = table[pixels[1]];
            pixels[2] = table[pixels[2]];
        }
        return;
    }
    // A negative product shifts arithmetically (defined since C++20), so it
    // stays negative and clamps to 0.
    for (int32_t i = 0; i < n; ++i, pixels += 4)
        for (int32_t c = 0; c < 3; ++c)
            pixels[c] = uint8_t(std::clamp<int64_t>((int64_t(pixels[c]) * factor) >> kFactorShift, 0, kMaxByte));
}

CGradientBase::CRgb CGradientBase::colorAt(double t, const std::array<CRgb, kStopCount>& colors)
{
    const double u = 2.0 * t;
    CRgb out{};
    for (int32_t c = 0; c < 3; ++c) {
        const double v = t < 0.5 ? colors[kTop][c] * (1.0 - u) + colors[kCenter][c] * u
                                 : colors[kCenter][c] * (2.0 - u) + colors[kBottom][c] * (u - 1.0);
        out[c] = uint8_t(std::clamp<double>(std::round(v), 0.0, kMaxByte));
    }
    return out;
}

void CGradientBase::draw(CTileContext& tile)
{
    const double opacity = getCumulativeDrawOpacity();
    CPixelRect area;
    if (opacity == 0.0 || tile.bitmap == nullptr || !clipSlotToContext(0, tile, area))
        return;
    const CViewRect& frame = getPlacedRect();
    if (!(frame.height > 0.0))
        return;
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
        const double t = (double(y + tile.originY) - frame.y) / frame.height;
        uint8_t* row = tile.bitmap->pixelAt(area.x, y);
        if (!rgbMode_) {
            multiplyRow(row, area.width, rowFactor(multiplierAt(t, mults_), opacity));
            continue;
        }
        const CRgb rgb = colorAt(t, colors_);
        for (int32_t i = 0; i < area.width; ++i, row += 4) {
            row[0] = rgb[0];
            row[1] = rgb[1];
            row[2] = rgb[2];
            row[3] = 255;
        }
    }
}

} // namespace zel
