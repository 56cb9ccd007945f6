#pragma once
// Main thread only.
//
// "ui:knob": the rotary control. It shows one element of a parameter
// through its UI parameter "ui-param" and hands every gesture to its child
// "ui-param-controller":
//
//   press in the inner circle    linear drag (the controller's shift mode)
//   press in the ring            the same, or with the global
//                                "radial-knob-mode" the value under the
//                                pointer's angle at once, following it
//   double-click                 reset of the element
//   wheel                        one wheel step (Ctrl: the linked knobs too)
//   Alt                          every active audio group moves by the same
//                                display difference (multi-change display)
//   Ctrl or the right button     the knobs named by "linked-knob" follow
//                                by the same display difference
//
// Geometry in pixels of the view: centre ("center-x" x width, "center-y" x
// height), inner and outer radius ("inner-radius", "outer-radius", both x
// width). Radial mapping of the angle fraction a = atan2(dy, dx) / 2 pi +
// 0.5 (growing clockwise, 0.5 to the right): the live arc runs from
// "zone-start" (value 0) clockwise to "zone-end" (value 1); the dead zone
// between them snaps to the nearer end.
//
// A whole drag, including what it changed in other groups and in linked
// knobs, is one undo step (the controller's change set).
//
// Hover: the glow level fades over 0.15 s towards hovered-and-not-over-the-
// read-out; a reversal continues from the current level. The knob listens
// to its window's "render" only while the fade runs. Labels ("is-knob-labels"
// with the global "show-knob-labels") exist only while the knob or its
// read-out is hovered.
//
// Without "ui.global-settings", "radial-knob-mode" and "show-knob-labels"
// read as off. Linked names are sibling wrapper views: "<name>" stands for
// the wrapper's sibling "<name>" and its knob "knob-base" in it.
//
// Destruction ends a linked gesture it runs (the linked knobs end theirs)
// and leaves no listen behind; a linked knob destroyed during a drag leaves
// its origin's change set first.

#include "Core/CArray.h"
#include "Core/CTarget.h"
#include "Graphics/CColor.h"
#include "UI/Params/CUIParam.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Views/CLiveToken.h"
#include "UI/Views/CView.h"

#include <cstdint>

namespace zel {

class CColorSwatch;
class CColor;
class CGlobalSettings;
class CKnobLabels;
class CMultiChangeDisplay;
class CParamBridge;
class CUIParamController;
class CValueList;

class CKnob : public CView, public CUIParamUpdateHandler {
public:
    static constexpr char kTag[] = "ui:knob";
    static constexpr char kUIParamName[] = "ui-param";
    static constexpr char kLabelsName[] = "knob-labels";
    // The name every knob has inside its wrapper view.
    static constexpr char kKnobName[] = "knob-base";
    static constexpr double kFadeSeconds = 0.15;

    enum class GestureMode { None = 0, Linear = 1, Radial = 2 };
    // How the knob's image set is laid out, by the names of its ranges:
    // "KnobTeeth" separate static, teeth, pointer and light frames; "BG"
    // background, rotation, LED and indicator frames; else one range of
    // whole knob frames.
    enum class ImageLayout { Frames = 1, Rotation = 2, Teeth = 4 };
    // The ranges the two named layouts read; an absent one is empty.
    struct CKnobRanges {
        CImageRange pointer, light, teeth, statics, staticColor;
        CImageRange base, indicator, led, color, colorHover, hairlines, hairlineZero;
    };
    // One prepared layer at its position in window pixels.
    struct CPlacedLayer {
        int32_t x = 0;
        int32_t y = 0;
        CWindowSharedData::CBlitRecord* record = nullptr;
    };

    // Colour slots of the knob's images.
    static constexpr int32_t kSlotIndicator = 1;
    static constexpr int32_t kSlotPointer = 2;
    static constexpr int32_t kSlotRulerText = 3;
    static constexpr int32_t kSlotHoverGlow = 4;

    CKnob();
    ~CKnob() override;

    // Attributes, targets, colour slots; the knob keeps its drags
    // ("is-intercepting" true unless the data says otherwise).
    CError* init() override;
    // Finds the controller (required), binds the multi-change display,
    // checks the activity.
    CError* initChilds() override;
    // Ends a linked gesture first; leaves an origin's change set.
    void uninit() override;

    // --- the update handler's operations
    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActivated(CUIParam* param) override;
    void onUIParamDeactivated(CUIParam* param) override;
    CError* onUIParamUpdate(CUIParam* param, int32_t elementOffset, int32_t elementCount) override;

    // --- virtual operations after those of CView, in this order
    virtual CError* attrElement(CAttrValue& value);
    virtual CError* onAdjustValue(CAttrMap& args);
    virtual CError* onKnobLabelValuesChange();
    virtual CError* onReadoutEnter();
    virtual CError* onReadoutExit();
    virtual CError* onWindowRender();

    // --- view events
    CError* onMouseEnter() override;
    CError* onMouseExit() override;
    CError* onMouseMove(CAttrMap& args) override;
    CError* onMousePress(CAttrMap& args) override;
    CError* onMousePressR(CAttrMap& args) override;
    CError* onMouseRelease(CAttrMap& args) override;
    CError* onMouseReleaseR(CAttrMap& args) override;
    CError* onMouseWheel(CAttrMap& args) override;
    // Also the image position, the zero hairline, the layout and its ranges.
    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override;
    // The pointer ramp when its colour changed, then the layer list of the
    // layout for the cached value and hover level.
    bool prepareLayers(CTileContext& tile) override;
    // Blits the prepared layers in list order.
    void draw(CTileContext& tile) override;

    static CObject* create() { return new CKnob(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        ZEL_BIND_ATTR(info, CKnob, "element", attrElement);
        ZEL_BIND_EVENT_ARGS(info, CKnob, "adjust-value", onAdjustValue);
        ZEL_BIND_EVENT(info, CKnob, "knob-label-values-change", onKnobLabelValuesChange);
        ZEL_BIND_EVENT(info, CKnob, "readout-enter", onReadoutEnter);
        ZEL_BIND_EVENT(info, CKnob, "readout-exit", onReadoutExit);
        ZEL_BIND_EVENT(info, CKnob, "window-render", onWindowRender);
    }

    // The value of the radial mapping at the angle fraction a.
    static double radialValue(double a, double zoneStart, double zoneEnd);

    // --- queries
    int32_t getElement() const { return element_; }
    double getCachedValue() const { return cachedValue_; }
    GestureMode getGestureMode() const { return mode_; }
    bool isHovered() const { return isHovered_; }
    bool isLinkedGestureRunning() const { return isLinkedGesture_; }
    double getHoverLevel() const { return hoverLevel_; }
    double getFadeStart() const { return fadeStart_; }
    bool isFadeRunning() const { return isFadeRunning_; }
    bool isListeningForRender() const { return isTickingOnRender(RenderClient::Animation); }
    bool isLabelsShown() const { return isLabelsShown_; }
    double getCenterX() const { return centerX_; }
    double getCenterY() const { return centerY_; }
    double getInnerRadius() const { return innerRadius_; }
    double getOuterRadius() const { return outerRadius_; }
    CUIParam* getUIParam() const { return uiParam_; }
    CUIParamController* getController() const { return controller_; }
    ImageLayout getImageLayout() const { return layout_; }
    const CKnobRanges& getRanges() const { return ranges_; }
    // (0, 0): none.
    int32_t getHairlineX() const { return hairlineX_; }
    int32_t getHairlineY() const { return hairlineY_; }
    int32_t getImageX() const { return imageX_; }
    int32_t getImageY() const { return imageY_; }
    const CArray<CPlacedLayer, 8>& getPlacedLayers() const { return layers_; }
    // The image number of each prepared layer, in list order.
    const CArray<int32_t, 8>& getLayerImages() const { return layerImages_; }
    const CColor& getPointerRamp() const { return pointerRamp_; }
    // The frame indexes of the layouts for a value (exposed for their tests).
    static int32_t rotationAngle(double value);
    static int32_t rotationBaseFrame(const CImageRange& range, double value);
    static int32_t sweepFrame(const CImageRange& range, double fraction);
    static int32_t teethFrame(const CImageRange& teeth, const CImageRange& pointer, double value);
    // The zero hairline's offset from the image position for a display
    // range z0 .. z1 and an outer radius in pixels; false for none.
    static bool zeroHairlineOffset(double z0, double z1, double radius, int32_t& dx, int32_t& dy);

protected:
    // A press's gesture: reset on a double-click, else a linear or radial
    // drag. `origin` is the knob whose linked gesture starts this one.
    void beginGesture(bool isInner, bool isDoubleClick, bool isAllGroups, CKnob* origin, bool isFromMeter,
                      bool isMeterVertical, double x, double y);
    void endGesture();

private:
    struct CGroupRecord {
        CUIParam::CGroupList groups;
        CArray<double, 8> values;
    };
    // The shared press of both buttons.
    CError* press(CAttrMap& args, bool isRightButton);
    CError* release();
    // Starts or ends the linked gesture as the modifier asks.
    void linkedStep(bool isModifierHeld, bool isDoubleClick, bool isAllGroups, double x, double y);
    void endLinkedGestures();
    // The linked knobs that resolve now (built once from "linked-knob").
    void resolveLinkedKnobs();
    template<typename F> void forEachLinked(F&& f);
    // The start record: every active group when permitted and allowed by
    // the show-all-channels bridge, else the current group.
    void fillGroupRecord(bool isAllGroups);
    bool isAllChannelsAllowed();
    // Display value of the element in a group (the current one: negative).
    double displayValue(int32_t group);
    // The current group's display change since the record was filled.
    double displayDelta();
    // Writes record value + delta to every group of the record.
    void applyDelta(double delta);
    double mapRadial(double x, double y) const;
    double distanceSquared(double x, double y) const;
    void refreshValue();
    void checkActivity();
    bool isAltOnGroups(bool isAlt);
    bool isChainEnabled() const { return !isDisabledInTree(); }
    // The hover flag; on a change the redraw, fade and labels follow.
    CError* setHovered(bool isHovered);
    void updateFade();
    void stepFade();
    void listenForRender(bool listen);
    CError* updateLabels();
    // The labels child lays its captions out from the value list again.
    CError* rebuildLabels();
    CError* showMultiChange(bool isShown);
    CError* rebuildMultiChange();
    bool isMultiChangeShown() const;
    // Null without "ui.global-settings" (every switch then reads off).
    CGlobalSettings* settings();
    // --- drawing (CKnobDrawing.cpp)
    void updateImageGeometry();
    // The zero hairline's place: its image centred on the outer radius at
    // the display value 0, or (0, 0) for none.
    void placeZeroHairline();
    void updatePointerRamp();
    // Queues layer `layer` of image `number` at (x, y): its colour slot's
    // colour at the opacity; nothing for an image outside the set.
    void addLayer(int32_t number, int32_t layer, int32_t x, int32_t y, double opacity = 1.0);
    void addLayersTeeth();
    void addLayersRotation();
    void addLayersFrames();
    // An origin whose linked gesture this knob follows drops it: the
    // knob's parameter leaves the origin's change set.
    void leaveOrigin();

    CUIParam* uiParam_ = nullptr;            // not owned: the registered child
    CLiveToken::Ref uiParamAlive_;
    CUIParamController* controller_ = nullptr; // not owned: the child
    CLiveToken::Ref controllerAlive_;
    CTarget<CGlobalSettings*> settings_;
    CTarget<CColorSwatch*> swatch_;
    CTarget<CObject*> showAllChannels_;
    CTarget<CMultiChangeDisplay*> multiChange_;
    CTarget<CView*> labelMin_;
    CTarget<CView*> labelMax_;
    CTarget<CValueList*> labelValues_;
    CArray<CTarget<CKnob*>*, 4> linked_; // owned targets
    bool isLinkedResolved_ = false;
    CKnob* origin_ = nullptr; // not owned: the knob whose linked gesture this one follows
    CLiveToken::Ref originAlive_;
    CGroupRecord record_;
    CView* labels_ = nullptr; // owned as a child, created on demand
    CLiveToken::Ref labelsAlive_;

    ImageLayout layout_ = ImageLayout::Frames;
    CKnobRanges ranges_;
    CArray<CPlacedLayer, 8> layers_;
    CArray<int32_t, 8> layerImages_;
    CColor pointerRamp_;
    uint32_t rampSourceCount_ = 0;
    bool isRampBuilt_ = false;
    int32_t imageX_ = 0;
    int32_t imageY_ = 0;
    int32_t hairlineX_ = 0;
    int32_t hairlineY_ = 0;

    int32_t element_ = 0;
    double cachedValue_ = -1.0;
    double centerXFraction_ = 0.0;
    double centerYFraction_ = 0.0;
    double innerFraction_ = 0.0;
    double outerFraction_ = 0.0;
    double zoneStart_ = 0.0;
    double zoneEnd_ = 0.0;
    double centerX_ = 0.0;
    double centerY_ = 0.0;
    double innerRadius_ = 0.0;
    double outerRadius_ = 0.0;
    GestureMode mode_ = GestureMode::None;
    double pressViewX_ = 0.0;
    double pressViewY_ = 0.0;
    double hoverLevel_ = 0.0;
    double fadeStart_ = -1.0;
    int32_t colorIndex_ = 0;
    bool fadeTarget_ = false;
    bool isUsePointerColor_ = false;
    bool isLinkInversed_ = false;
    bool isKnobLabels_ = false;
    bool isHovered_ = false;
    bool isLabelsShown_ = false;
    bool isReadoutHovered_ = false;
    bool isCtrlAtPress_ = false;
    bool isLinkedGesture_ = false;
    bool lastInvert_ = false;
    bool isFadeRunning_ = false;
};

// The 256-shade pointer ramp of a colour (r, g, b in 0..1): black to the
// colour over-saturated up to 1.65 times below entry 193, then brightened
// up to 1.35 times by entry 242; alpha 255, opacity 1. Counts as a change
// of the ramp.
void buildKnobPointerRamp(CColor& ramp, double r, double g, double b);

} // namespace zel
