#pragma once
// Main thread only (draw may run on a render worker and only reads).
//
// A radial light spot blended over what lies beneath the view (tag
// "ui:spotlight-base"), in shade 255 of the palette colour named by
// "color", with a bell-shaped falloff close to a x exp(-s). The falloff is
// tabulated once per amplitude (colour opacity x 32768 x "brightness"), so a
// pixel costs one multiplication, a truncation and one interpolation.
//
//   <ui:spotlight-base center-x="30%" center-y="20%" radius="320"
//                      brightness="1.0" use-window-size-center="true"
//                      color="SpotlightColor"/>
//
// "center-x"/"center-y": a percentage of the width/height of the window's
// root view ("use-window-size-center") or of the spotlight, else unscaled
// pixels; "offset-x"/"offset-y": a percentage of the view's x/y, else
// unscaled pixels; "radius": a percentage of the view's longer side, else
// unscaled pixels. The centre is measured from the view's top-left corner.
// A radius of 0 (or one that is no number) draws nothing.

#include "Graphics/CColor.h"
#include "UI/Controls/SpotlightRows.h"
#include "UI/Views/CView.h"

#include <array>
#include <cstdint>

namespace zel {

class CLinearBitmap;

class CSpotlightBase : public CView {
public:
    static constexpr char kTag[] = "ui:spotlight-base";
    static constexpr int32_t kTableSize = 100;
    // The blend weight's fixed point: a full-strength light is 32768.
    static constexpr int32_t kWeightShift = 15;
    static constexpr double kFullAmplitude = 32768.0;

    CSpotlightBase() = default;
    ~CSpotlightBase() override = default;

    static CObject* create() { return new CSpotlightBase(); }
    static void bindClass(CClassInfo& info) { CView::bindClass(info); }

    CError* init() override;
    // Marks the geometry stale.
    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override;
    // Updates a stale geometry and rebuilds the falloff table when the
    // amplitude changed; always true.
    bool prepareLayers(CTileContext& tile) override;
    void draw(CTileContext& tile) override;

    // --- virtual operations after those of CView
    // Centre and radius from their attributes.
    virtual void updateGeometry();

    // --- the falloff and the blend, also for tests and the benchmark
    // Rebuilds the table for amplitude a (the cache follows).
    void buildTable(double amplitude);
    double getTableEntry(int32_t i) const { return table_[i]; }
    double getTail() const { return table_[kTableSize]; }
    double getAmplitude() const { return amplitude_; }
    // How often the table was built (tests follow the caching by it).
    uint32_t getTableBuildCount() const { return tableBuilds_; }
    // Blends the light over the bitmap's rectangle, the centre and the
    // radius given in the bitmap's pixels.
    void blendRect(CLinearBitmap& bitmap, const CPixelRect& rect, double centreX, double centreY, double radius,
                   const CColor::Shade& light) const;
    // The same with a given row kernel (tests run every level by it).
    void blendRect(CLinearBitmap& bitmap, const CPixelRect& rect, double centreX, double centreY, double radius,
                   const CColor::Shade& light, SpotlightRowKernel kernel) const;

    double getCentreX() const { return centreX_; }
    double getCentreY() const { return centreY_; }
    double getRadius() const { return radius_; }
    bool isGeometryStale() const { return geometryStale_; }

private:
    // The weight at squared table distance d (0 and up).
    double weightAt(double d) const;
    // The light colour: shade 255 of the palette colour, else white.
    CColor::Shade lightColor();

    // Entries 0..99, the tail in place of entry 100 and once more after it,
    // so that a distance clamped to the table's end interpolates to the
    // tail without a branch.
    std::array<double, kTableSize + 2> table_{};
    // Each entry beside its step to the next (see CSpotlightRow::pairs).
    alignas(16) std::array<double, 2 * (kTableSize + 1)> pairs_{};
    double brightness_ = 0.0;
    double centreX_ = 0.5;
    double centreY_ = 0.5;
    double radius_ = 0.0;
    double amplitude_ = -1.0;
    uint32_t tableBuilds_ = 0;
    bool geometryStale_ = true;
    bool useWindowSize_ = false;
};

} // namespace zel
