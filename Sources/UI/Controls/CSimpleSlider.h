#pragma once
// Main thread only.
//
// "ui:simple-slider": a linear slider drawn from its image set's range
// (images 0 handle, 1 handle while dragging, 2/3/4 track start, middle and
// end, 5 the handle's shadow). It shows the normalised value of its child
// UI parameter and hands every gesture to its child controller
// ".ui-param-controller": a drag on the handle (Shift: fine), a
// double-click on the handle (reset), the wheel anywhere over the slider.
// The handle's hit box is 0.8 of its image around the handle point; a press
// on the track beside it does nothing. A drag moves the value by twice the
// drag-precision factor per point (the controller's sensitivity does not
// apply); with Alt held at the press the multi-change display named by
// "multichange-display" is shown until the release, after which the cursor
// is put back on the handle where it was grabbed. The five mouse handlers
// replace the view's own: commands attached to those events do not run.
// Colours: the track in "CSSliderBarPit", the shadow in "Shadow", the
// handle in "CSSliderBar" (colour state "Hover" while hovered), resolved
// once into the view's colour table and read from it at every preparation.
//
//   <ui:simple-slider image-set="shared::is.csurface" image-set-range="HSlider"
//       multichange-display=".multichange-display">
//     <ui:ui-param name="ui-param" bridge="..."/>
//     <ui:ui-param-controller name="ui-param-controller" ui-param="^ui-param"
//         active-audio-groups="^multichange-display.active-audio-groups"/>
//   </ui:simple-slider>

#include "Core/CTarget.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Views/CView.h"

#include <array>
#include <cstdint>

namespace zel {

class CGlobalSettings;
class CMultiChangeDisplay;
class CUIParamController;

class CSimpleSlider : public CView, public CUIParamUpdateHandler {
public:
    static constexpr char kTag[] = "ui:simple-slider";
    static constexpr char kControllerPath[] = ".ui-param-controller";

    // Image offsets in the range in effect.
    enum Image : int32_t { kHandle = 0, kHandleDragged, kTrackStart, kTrackMiddle, kTrackEnd, kShadow };
    // The track's three pieces.
    static constexpr int32_t kTrackPieces = 3;
    // The hit box's half extent, as a share of the handle image.
    static constexpr double kHitHalfShare = 0.4;
    // Colour-table entries of the three looks.
    enum ColorEntry : int32_t { kTrackColor = 0, kShadowColor, kHandleColor };
    static constexpr char kHoverState[] = "Hover";

    CSimpleSlider();
    ~CSimpleSlider() override;

    static CObject* create() { return new CSimpleSlider(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        ZEL_BIND_ATTR(info, CSimpleSlider, "ui-style-shadow-hidden", attrUiStyleShadowHidden);
    }

    // The view's init (intercepting unless the data says otherwise), the
    // settings, "is-vertical", the track slots, the colour table.
    CError* init() override;
    // The controller and the multi-change display.
    CError* initChilds() override;
    CError* onMouseExit() override;
    CError* onMouseMove(CAttrMap& args) override;
    CError* onMousePress(CAttrMap& args) override;
    CError* onMouseRelease(CAttrMap& args) override;
    CError* onMouseWheel(CAttrMap& args) override;
    // The handle's size, travel and origin, the track's slots and points.
    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override;
    void draw(CTileContext& tile) override;
    // The handle's place for the value and the six layer lists; always true.
    bool prepareLayers(CTileContext& tile) override;
    // The layout asks for the content size: the compact size.
    CError* measureContent() override;

    // --- the update handler's entries
    // Activation applies the view's own "is-disabled"; deactivation
    // disables the view.
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    // A new value repaints only when it moved beyond the relative tolerance.
    CError* onUIParamUpdate(CUIParam* param, int32_t elementOffset, int32_t elementCount) override;

    // --- virtual operations after those of CView, in this order
    virtual CError* attrUiStyleShadowHidden(CAttrValue& value);
    // "compact-width" / "compact-height": the handle image's unscaled size.
    virtual CError* updateCompactSize();

    // Whether a view-relative point is on the handle.
    bool hitsHandle(double x, double y) const;

    // --- state for tests
    struct CPoint {
        int32_t x = 0;
        int32_t y = 0;
        bool operator==(const CPoint&) const = default;
    };
    const CPoint& getHandlePoint() const { return handlePoint_; }
    const CPoint& getHandleOrigin() const { return handleOrigin_; }
    const CPoint& getTrackPoint(int32_t piece) const { return trackPoints_[size_t(piece)]; }
    int32_t getTrackSlot(int32_t piece) const { return trackSlots_[size_t(piece)]; }
    double getTravel() const { return travel_; }
    double getValue() const { return value_; }
    bool isHovered() const { return hovered_; }
    bool isShadowHidden() const { return shadowHidden_; }
    bool isVertical() const { return vertical_; }
    bool isDragging() const;
    CUIParamController* getController() const { return controller_; }

private:
    // The handle point along the axis for the current value.
    void placeHandle();
    void setHovered(bool hovered);
    // The window's backing factor inverse (1 without scales).
    double backingInverse() const;
    // Whether Alt may show the display: the parameter is bound, active and
    // kept per group.
    bool isMultiGroupParam() const;

    struct CDragOffset {
        double x = 0.0;
        double y = 0.0;
    };
    enum Layers : int32_t {
        kTrackStartLayers = 0,
        kTrackMiddleLayers,
        kTrackEndLayers,
        kShadowLayers,
        kHandleLayers,
        kHandleDraggedLayers,
        kLayerCount
    };

    CDragOffset grab_;
    CPoint handlePoint_;
    CPoint handleOrigin_;
    double handleWidth_ = 0.0;
    double handleHeight_ = 0.0;
    double travel_ = 0.0;
    std::array<CPoint, kTrackPieces> trackPoints_{};
    std::array<int32_t, kTrackPieces> trackSlots_{};
    std::array<CLayerList, kLayerCount> layers_;
    CTarget<CGlobalSettings*> settings_;
    bool hovered_ = false;
    bool shadowHidden_ = false;
    bool vertical_ = false;
    CTarget<CMultiChangeDisplay*> multiChange_;
    double value_ = 0.0;
    CUIParamController* controller_ = nullptr; // not owned: a child
};

} // namespace zel
