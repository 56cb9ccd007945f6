#pragma once
// Main thread only (draw may run on a render worker and only reads).
//
// A three-stop vertical gradient over the view (tag "ui:gradient-base"). In
// multiply mode it scales the red, green and blue bytes already drawn
// beneath it by a factor that runs from "mult-top" over "mult-center" (at
// half height) to "mult-bottom", weighted by the view's drawing opacity; in
// RGB mode ("is-rgb-mode") it paints each row opaque in the colour between
// "color-top", "color-center" and "color-bottom" (0xRRGGBB). One factor or
// colour is computed per row; results are clamped to 0..255.
//
//   <ui:gradient-base mult-top="1.0" mult-center="1.2" mult-bottom="1.0"/>
//
// The attributes are read once, in init.

#include "UI/Views/CView.h"

#include <array>
#include <cstdint>

namespace zel {

class CGradientBase : public CView {
public:
    static constexpr char kTag[] = "ui:gradient-base";
    // Fixed point of the row factor: 1.0 is 65536.
    static constexpr int32_t kFactorShift = 16;
    static constexpr int64_t kFactorOne = int64_t(1) << kFactorShift;

    enum Stop : int32_t { kTop = 0, kCenter, kBottom, kStopCount };
    using CRgb = std::array<uint8_t, 3>;

    CGradientBase() = default;
    ~CGradientBase() override = default;

    static CObject* create() { return new CGradientBase(); }
    static void bindClass(CClassInfo& info) { CView::bindClass(info); }

    CError* init() override;
    void draw(CTileContext& tile) override;

    // --- the row arithmetic, also for the benchmark
    // The multiplier at t (0 top edge, 1 bottom edge) between the stops.
    static double multiplierAt(double t, const std::array<double, kStopCount>& mults);
    // trunc(((m - 1) x opacity x 65536) + 65536), kept inside a range whose
    // products with a byte fit 64 bits.
    static int64_t rowFactor(double multiplier, double opacity);
    // Scales the red, green and blue bytes of n pixels by the factor.
    static void multiplyRow(uint8_t* pixels, int32_t n, int64_t factor);
    // The RGB-mode colour at t, each channel rounded half away from zero.
    static CRgb colorAt(double t, const std::array<CRgb, kStopCount>& colors);

    bool isRgbMode() const { return rgbMode_; }

private:
    std::array<CRgb, kStopCount> colors_{};
    std::array<double, kStopCount> mults_{};
    bool rgbMode_ = false;
};

} // namespace zel
