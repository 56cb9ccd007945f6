/*
 * Blends a round light into a tile bitmap, weighting each pixel through a tabulated falloff. A
 * layout only marks the geometry stale; prepareLayers then recomputes centre and radius, and
 * rebuilds the table when the amplitude moved. draw works from those stored results, so a
 * preparation has to come before it. blendRect hands amplitudes of 0 to 32768 to a row kernel and
 * other amplitudes to a slower loop that clamps each byte.
 */
#include "UI/Controls/CSpotlightBase.h"

#include "UI/Controls/SpotlightRows.h"

#include "Graphics/CLinearBitmap.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CViewArea.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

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
constexpr double kSpotlightEpsilon = 2.2204461e-16;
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

} // namespace

CError* CSpotlightBase::init()
{
    if (CError* err = CView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    // The centre here is a placeholder: with the stale flag set, the next preparation replaces it
    // from the attributes.
    centreX_ = centreY_ = 0.5;
    geometryStale_ = true;
    // No amplitude of 0 or more matches -1, so the first preparation after init builds the table
    // even for a brightness of 0.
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
    // Without a root view the percentages fall back to the spotlight's own size.
    const CViewRect& reference = useWindowSize_ && root != nullptr ? root->getPlacedRect() : own;
    const double scale = getPixelScale();
    // The offset can turn a window position into a view-relative one: with a reference width of
    // 1000 and the view at x 200, a centre of "30%" and an offset of "-100%" give 300 - 200 = 100.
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
    // Entry 0 equals the amplitude, because s and q are both 0 there.
    for (int32_t i = 0; i < kTableSize; ++i) {
        const double s = kFalloffStep * i;
        const double q = s * s;
        table_[i] = amplitude * (kFalloffC0 - s) / (kFalloffC0 + kFalloffK * i + (q + kFalloffC1) * q);
    }
    table_[kTableSize] = amplitude * kFalloffTail;
    table_[kTableSize + 1] = table_[kTableSize];
    // Runs one past the regular entries: the last pair holds the tail and a step of 0, so
    // interpolating from it stays at the tail.
    for (int32_t i = 0; i <= kTableSize; ++i) {
        pairs_[2 * i] = table_[i];
        pairs_[2 * i + 1] = table_[i + 1] - table_[i];
    }
}

bool CSpotlightBase::prepareLayers(CTileContext&)
{
    if (geometryStale_) {
        geometryStale_ = false;
        updateGeometry();
    }
    // Opacity 0.5 at brightness 1 gives 16384; a missing colour counts as fully opaque.
    const CColor* color = getColor(0);
    const double a = (color != nullptr ? color->opacity() : 1.0) * kFullAmplitude * brightness_;
    // The tolerance is relative to both amplitudes, so rounding noise causes no rebuild, and two
    // zeros compare as equal.
    if (std::fabs(a - amplitude_) > kSpotlightEpsilon * (std::fabs(a) + std::fabs(amplitude_)))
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
    // Written as a negated comparison so that a NaN distance also takes the tail instead of
    // reaching the integer conversion below.
    if (!(d < double(kTableSize)))
        return table_[kTableSize];
    // A distance of 32.25 gives entry 32 plus a quarter of the step to entry 33.
    const auto i = int32_t(d);
    return table_[i] + (table_[i + 1] - table_[i]) * (d - i);
}

void CSpotlightBase::blendRect(CLinearBitmap& bitmap, const CPixelRect& rect, double centreX, double centreY,
                               double radius, const CColor::Shade& light) const
{
    blendRect(bitmap, rect, centreX, centreY, radius, light, spotlightRowKernel());
}

void CSpotlightBase::blendRect(CLinearBitmap& bitmap, const CPixelRect& rect, double centreX, double centreY,
                               double radius, const CColor::Shade& light, SpotlightRowKernel kernel) const
{
    if (!(radius != 0.0) || !std::isfinite(radius))
        return;
    // Only the square of the spread is used, so a negative radius acts like its positive. The
    // radius is no cut-off: a pixel exactly one radius away lands at 2.25 x 14.29, about 32 in the
    // table, and the tail starts near 1.76 radii.
    const double spread = kSpread / radius;
    const double scale = spread * spread * kTableScale;
    const int32_t lightRgb[3] = {light.red, light.green, light.blue};
    if (amplitude_ >= 0.0 && amplitude_ <= kFullAmplitude) {
        // Weights within 0..32768: each result lies between the byte and
        // the light, so the row kernels' 32-bit arithmetic without a clamp
        // serves.
        CSpotlightRow row;
        row.count = rect.width;
        row.x0 = rect.x;
        row.centreX = centreX;
        row.scale = scale;
        row.table = table_.data();
        row.pairs = pairs_.data();
        std::copy(std::begin(lightRgb), std::end(lightRgb), row.lightRgb);
        for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
            const double dy = y - centreY;
            // The vertical part is constant along a row, so it is computed once per row.
            row.dy2 = dy * dy;
            row.pixels = bitmap.pixelAt(rect.x, y);
            kernel(row);
        }
        return;
    }
    // Reached when the amplitude is negative or above 32768, for example 65536 at brightness 2
    // with an opaque colour.
    for (int32_t y = rect.y; y < rect.y + rect.height; ++y) {
        const double dy = y - centreY;
        const double dy2 = dy * dy;
        uint8_t* p = bitmap.pixelAt(rect.x, y);
        for (int32_t x = rect.x; x < rect.x + rect.width; ++x, p += 4) {
            const double dx = x - centreX;
            // The clamp keeps the conversion defined for absurd brightness.
            const double w = weightAt((dx * dx + dy2) * scale);
            // NaN becomes weight 0 and leaves the pixel unchanged. With weight 16384, a byte of
            // 100 under a light of 255 gains 155 x 16384 >> 15 = 77 and becomes 177.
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
    // The stored centre is relative to the view, while the blend wants bitmap pixels: a view at
    // 100 with its centre at 50, in a tile starting at 128, gives 22.
    blendRect(*tile.bitmap, area, own.x + centreX_ - tile.originX, own.y + centreY_ - tile.originY, radius_,
              lightColor());
}

} // namespace zel
