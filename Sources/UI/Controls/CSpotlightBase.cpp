#include "UI/Controls/CSpotlightBase.h"

#include "Graphics/CLinearBitmap.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CViewArea.h"

#include <algorithm>
#include <bit>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zel {

namespace {

// The falloff a x (c0 - s) / (c0 + k i + (s^2 + c1) s^2) with s = 0.07 i,
// a rational approximation of a x exp(-s) over s in 0..7.
constexpr double kFalloffC0 = 11.768513091756;
constexpr double kFalloffC1 = 5.82967906616499;
constexpr double kFalloffStep = 0.07;
const double kFalloffK = std::bit_cast<double>(uint64_t(0x3FE7D39D85B5263F));
// The same formula at i = 100.
constexpr double kFalloffTail = 0.0017196962734455372;
// The table spans d = 0..100 with d = r^2 (1.5 / radius)^2 x 100 / 7.
constexpr double kSpread = 1.5;
constexpr double kTableScale = 14.285714285714285;
constexpr double kRelativeEpsilon = 2.2204461e-16;
constexpr uint32_t kLightShade = 255;
constexpr int32_t kMaxByte = 255;
constexpr double kWeightLimit = 2147483647.0;

// "30%": 0.3 x reference; "12": 12 x scale; anything else 0.
double lengthFrom(const CString& text, double reference, double scale)
{
    const bool percent = text.endsWith(CString("%"));
    const CString number = percent ? text.substring(0, text.length() - 1) : text;
    bool ok = false;
    const double v = number.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return 0.0;
    return percent ? v / 100.0 * reference : v * scale;
}

// p + ((light - p) x w) >> 15 for weights within 0..32768, so every result
// lies between the byte and the light. Four pixels at a time: the products
// in 32-bit lanes as d x (w - 16384) + d x 16384, both factors within 16
// bits; alpha takes a difference of 0. The rest pixel by pixel.
void blendRun(uint8_t* p, int32_t count, const int32_t* weights, const int32_t* lightRgb)
{
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i light = _mm_setr_epi16(int16_t(lightRgb[0]), int16_t(lightRgb[1]), int16_t(lightRgb[2]), 0,
                                         int16_t(lightRgb[0]), int16_t(lightRgb[1]), int16_t(lightRgb[2]), 0);
    const __m128i colour = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
    constexpr int32_t kHalf = 1 << (CSpotlightBase::kWeightShift - 1);
    const auto pair = [](int32_t w) {
        return _mm_set1_epi32(int32_t((uint32_t(kHalf) << 16) | uint16_t(int16_t(w - kHalf))));
    };
    // Two pixels in 16-bit lanes: the differences times their weights.
    const auto blendTwo = [&](__m128i bytes, int32_t w0, int32_t w1) {
        const __m128i d = _mm_and_si128(_mm_sub_epi16(light, bytes), colour);
        const __m128i first =
            _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(d, d), pair(w0)), CSpotlightBase::kWeightShift);
        const __m128i second =
            _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(d, d), pair(w1)), CSpotlightBase::kWeightShift);
        return _mm_add_epi16(bytes, _mm_packs_epi32(first, second));
    };
    for (; k + 4 <= count; k += 4) {
        auto* at = reinterpret_cast<__m128i*>(p + size_t(k) * 4);
        const __m128i px = _mm_loadu_si128(at);
        const __m128i low = blendTwo(_mm_unpacklo_epi8(px, zero), weights[k], weights[k + 1]);
        const __m128i high = blendTwo(_mm_unpackhi_epi8(px, zero), weights[k + 2], weights[k + 3]);
        _mm_storeu_si128(at, _mm_packus_epi16(low, high));
    }
#endif
    for (uint8_t* q = p + size_t(k) * 4; k < count; ++k, q += 4)
        for (int32_t c = 0; c < 3; ++c)
            q[c] = uint8_t(q[c] + (((lightRgb[c] - q[c]) * weights[k]) >> CSpotlightBase::kWeightShift));
}

// The weights of a run two pixels at a time, the same sums as one at a
// time (a distance past the table's end, or no number, takes the end);
// returns how many it wrote.
int32_t weighPairs(const double* table, int32_t* weights, int32_t count, int32_t x0, double centreX, double dy2,
                   double scale)
{
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128d end = _mm_set1_pd(double(CSpotlightBase::kTableSize));
    const __m128d scales = _mm_set1_pd(scale);
    const __m128d dy2s = _mm_set1_pd(dy2);
    const __m128d centres = _mm_set1_pd(centreX);
    for (; k + 2 <= count; k += 2) {
        const __m128d dx = _mm_sub_pd(_mm_setr_pd(double(x0 + k), double(x0 + k + 1)), centres);
        // min takes its second operand when the first is no number.
        const __m128d d = _mm_min_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(dx, dx), dy2s), scales), end);
        const __m128i index = _mm_cvttpd_epi32(d);
        const int32_t i0 = _mm_cvtsi128_si32(index);
        const int32_t i1 = _mm_cvtsi128_si32(_mm_srli_si128(index, 4));
        const __m128d below = _mm_setr_pd(table[i0], table[i1]);
        const __m128d above = _mm_setr_pd(table[i0 + 1], table[i1 + 1]);
        const __m128d w =
            _mm_add_pd(below, _mm_mul_pd(_mm_sub_pd(above, below), _mm_sub_pd(d, _mm_cvtepi32_pd(index))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(weights + k), _mm_cvttpd_epi32(w));
    }
#else
    (void)table, (void)weights, (void)count, (void)x0, (void)centreX, (void)dy2, (void)scale;
#endif
    return k;
}

} // namespace

CError* CSpotlightBase::init()
{
    if (CError* err = CView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    centreX_ = centreY_ = 0.5;
    geometryStale_ = true;
    amplitude_ = -1.0;
    brightness_ = getAttrDouble(CString("brightness"));
    useWindowSize_ = getAttrBool(CString("use-window-size-center"));
    return nullptr;
}

CError* CSpotlightBase::handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip)
{
    if (CError* err = CView::handleViewAreaUpdate(frame, clip))
        return CError::add(err, ZEL_HERE, getFullName());
    geometryStale_ = true;
    return nullptr;
}

void CSpotlightBase::updateGeometry()
{
    const CViewRect& own = getPlacedRect();
    const CView* root = getRootView();
    const CViewRect& reference = useWindowSize_ && root != nullptr ? root->getPlacedRect() : own;
    const double scale = getPixelScale();
    centreX_ = lengthFrom(getAttrString(CString("center-x")), reference.width, scale) +
               lengthFrom(getAttrString(CString("offset-x")), own.x, scale);
    centreY_ = lengthFrom(getAttrString(CString("center-y")), reference.height, scale) +
               lengthFrom(getAttrString(CString("offset-y")), own.y, scale);
    radius_ = lengthFrom(getAttrString(CString("radius")), std::max(own.width, own.height), scale);
}

void CSpotlightBase::buildTable(double amplitude)
{
    amplitude_ = amplitude;
    ++tableBuilds_;
    for (int32_t i = 0; i < kTableSize; ++i) {
        const double s = kFalloffStep * i;
        const double q = s * s;
        table_[i] = amplitude * (kFalloffC0 - s) / (kFalloffC0 + kFalloffK * i + (q + kFalloffC1) * q);
    }
    table_[kTableSize] = amplitude * kFalloffTail;
    table_[kTableSize + 1] = table_[kTableSize];
}

bool CSpotlightBase::prepareLayers(CTileContext&)
{
    if (geometryStale_) {
        geometryStale_ = false;
        updateGeometry();
    }
    const CColor* color = getColor(0);
    const double a = (color != nullptr ? color->opacity() : 1.0) * kFullAmplitude * brightness_;
    if (std::fabs(a - amplitude_) > kRelativeEpsilon * (std::fabs(a) + std::fabs(amplitude_)))
        buildTable(a);
    return true;
}

CColor::Shade CSpotlightBase::lightColor()
{
    const CColor* color = getColor(0);
    if (color == nullptr || color->shades() == nullptr)
        return CColor::Shade{255, 255, 255, 255};
    return color->shades()[kLightShade];
}

double CSpotlightBase::weightAt(double d) const
{
    if (!(d < double(kTableSize)))
        return table_[kTableSize];
    const auto i = int32_t(d);
    return table_[i] + (table_[i + 1] - table_[i]) * (d - i);
}

void CSpotlightBase::blendRect(CLinearBitmap& bitmap, const CPixelRect& rect, double centreX, double centreY,
                               double radius, const CColor::Shade& light) const
{
    if (!(radius != 0.0) || !std::isfinite(radius))
        return;
    const double spread = kSpread / radius;
    const double scale = spread * spread * kTableScale;
    const int32_t lightRgb[3] = {light.red, light.green, light.blue};
    if (amplitude_ >= 0.0 && amplitude_ <= kFullAmplitude) {
        // Weights within 0..32768: each result lies between the byte and
        // the light, so 32-bit arithmetic without a clamp serves.
        // Each row in runs: first the weights, then the blend.
        constexpr int32_t kRun = 256;
        int32_t weights[kRun];
        for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
            const double dy = y - centreY;
            const double dy2 = dy * dy;
            uint8_t* p = bitmap.pixelAt(rect.x, y);
            for (int32_t x0 = rect.x; x0 < rect.x + rect.width; x0 += kRun) {
                const int32_t count = std::min(kRun, rect.x + rect.width - x0);
                int32_t k = weighPairs(table_.data(), weights, count, x0, centreX, dy2, scale);
                for (; k < count; ++k) {
                    const double dx = x0 + k - centreX;
                    const double squared = (dx * dx + dy2) * scale;
                    // Past the end (or no number) the tail: entry 100 plus
                    // nothing.
                    const double d = squared < double(kTableSize) ? squared : double(kTableSize);
                    const auto i = int32_t(d);
                    weights[k] = int32_t(table_[i] + (table_[i + 1] - table_[i]) * (d - i));
                }
                blendRun(p, count, weights, lightRgb);
                p += size_t(count) * 4;
            }
        }
        return;
    }
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        const double dy = y - centreY;
        const double dy2 = dy * dy;
        uint8_t* p = bitmap.pixelAt(rect.x, y);
        for (int32_t x = rect.x; x < rect.x + rect.width; ++x, p += 4) {
            const double dx = x - centreX;
            // The clamp keeps the conversion defined for absurd brightness.
            const double w = weightAt((dx * dx + dy2) * scale);
            const auto weight = std::isnan(w) ? int64_t(0) : int64_t(std::clamp(w, -kWeightLimit, kWeightLimit));
            // A negative difference shifts arithmetically (defined since
            // C++20) and the sum is clamped, so no byte wraps round.
            for (int32_t c = 0; c < 3; ++c)
                p[c] = uint8_t(
                    std::clamp<int64_t>(p[c] + (((lightRgb[c] - p[c]) * weight) >> kWeightShift), 0, kMaxByte));
        }
    }
}

void CSpotlightBase::draw(CTileContext& tile)
{
    CPixelRect area;
    if (tile.bitmap == nullptr || !clipSlotToContext(0, tile, area))
        return;
    const CViewRect& own = getPlacedRect();
    blendRect(*tile.bitmap, area, own.x + centreX_ - tile.originX, own.y + centreY_ - tile.originY, radius_,
              lightColor());
}

} // namespace zel
