#include "UI/Controls/CGradientBase.h"

#include "Graphics/CLinearBitmap.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CViewArea.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

constexpr const char* kColorAttrs[CGradientBase::kStopCount] = {"color-top", "color-center", "color-bottom"};
constexpr const char* kMultAttrs[CGradientBase::kStopCount] = {"mult-top", "mult-center", "mult-bottom"};
constexpr int32_t kMaxByte = 255;
// Factors at most this large multiply a byte inside 32 bits.
constexpr int64_t kFastFactorLimit = int64_t(1) << 23;
// Beyond this every byte but 0 saturates anyway; keeps byte x factor in 64 bits.
constexpr double kFactorLimit = 1e15;

CGradientBase::CRgb rgbOf(int32_t value)
{
    const auto v = uint32_t(value);
    return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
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
