#pragma once
// Main thread only.
//
// The scroll bar of a scrolled view (tag "ui:scroller-bar"). The view is
// named by the bar's parent's "scrolled-view"; the bar shows the view's
// visible range as a thumb (offset and ratio as fractions of the track),
// writes the view's "offset-x"/"offset-y" and "ratio-x"/"ratio-y" when the
// thumb moves or is resized, mirrors both into the optional UI parameters
// ".ui-param-offset" and ".ui-param-ratio", and resynchronises whenever the
// view raises "update-scroller". A thumb shorter than 40 pixels (at the
// window's scale) is drawn at that length; "is-show-real-range" then marks
// the real range with a strip.
//
//   <ui:view scrolled-view="..list">
//     <ui:scroller-bar image-set="shared::is.scroller" is-vertical="true"/>
//   </ui:view>
//
// A bar that is not resizeable sets its parent's state "shown" while the
// view shows only part of its content; a resizeable one sets it once.
//
// Images of the set's range: 0 body (tiled along), 1 end cap, 2 start cap,
// 3 end handle and 4 start handle (resizeable bars); colour states "" and
// "Hilite" (hovered body), "Hover" (hovered handle); slot colours "" and
// "Edge".

#include "Core/CTarget.h"
#include "UI/Controls/CScrollerLayout.h"
#include "UI/Controls/CScrollerThumb.h"
#include "UI/Controls/CScrollerTimedScroll.h"
#include "UI/Params/CUIParamUpdateHandler.h"
#include "UI/Views/CDragInfo.h"
#include "UI/Views/CView.h"

#include <array>
#include <cstdint>

namespace zel {

class CGlobalSettings;
class CUpdateTimer;

class CScrollerBar : public CView, public CUIParamUpdateHandler {
public:
    static constexpr char kTag[] = "ui:scroller-bar";
    static constexpr char kOffsetParamPath[] = ".ui-param-offset";
    static constexpr char kRatioParamPath[] = ".ui-param-ratio";
    static constexpr char kShownState[] = "shown";
    // The parts of the bar, as hovered or dragged.
    static constexpr int32_t kNoPart = -1;

    using ResizeMode = CScrollerThumb::ResizeMode;

    CScrollerBar();
    ~CScrollerBar() override;

    static CObject* create() { return new CScrollerBar(); }
    static void bindClass(CClassInfo& info)
    {
        CView::bindClass(info);
        ZEL_BIND_ATTR(info, CScrollerBar, "scroll-step-size", attrScrollStepSize);
        ZEL_BIND_EVENT_ARGS(info, CScrollerBar, "change-ratio-by", onChangeRatioBy);
        ZEL_BIND_EVENT_ARGS(info, CScrollerBar, "scroll-start", onScrollStart);
        ZEL_BIND_EVENT(info, CScrollerBar, "scroll-stop", onScrollStop);
        ZEL_BIND_EVENT(info, CScrollerBar, "scroll-timer", onScrollTimer);
        ZEL_BIND_EVENT(info, CScrollerBar, "scrolled-view-changed", onScrolledViewChanged);
        ZEL_BIND_EVENT(info, CScrollerBar, "switch-snapshot", onSwitchSnapshot);
        ZEL_BIND_EVENT(info, CScrollerBar, "update-scroller", onUpdateScroller);
    }

    CError* init() override;
    // Pointer input: hovering the parts, dragging the thumb and the resize
    // handles, zooming with the right button, panning, paging while a press
    // beside the thumb is held, and the wheel.
    CError* onMouseExit() override;
    CError* onMouseMove(CAttrMap& args) override;
    CError* onMousePress(CAttrMap& args) override;
    CError* onMousePressR(CAttrMap& args) override;
    CError* onMouseRelease(CAttrMap& args) override;
    CError* onMouseReleaseR(CAttrMap& args) override;
    CError* onMouseWheel(CAttrMap& args) override;
    // The timer link of timed scrolling ("scroll-timer").
    CError* initChilds() override;
    CError* handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip) override;
    bool prepareLayers(CTileContext& tile) override;
    void draw(CTileContext& tile) override;

    // --- virtual operations after those of CView
    virtual CError* attrScrollStepSize(CAttrValue& value);
    // A resizeable bar zooms around the centre by "delta".
    virtual CError* onChangeRatioBy(CAttrMap& args);
    // Continuous step scrolling, forwards for a positive "delta".
    virtual CError* onScrollStart(CAttrMap& args);
    virtual CError* onScrollStop();
    // One timed-scroll repetition when due.
    virtual CError* onScrollTimer();
    virtual CError* onScrolledViewChanged();
    virtual CError* onSwitchSnapshot();
    // Resynchronises from the view unless a part is being dragged.
    virtual CError* onUpdateScroller();
    // Writes the parameters' ratio and offset to the view, then reads it
    // back; only for whole-parameter updates.
    virtual CError* applyParamUpdate(const CUIParamUpdate& update);

    CError* onUIParamUpdateById(const CUIParamUpdate& update) override;

    // --- the model
    // Moves the offset (kept inside [0, 1 - ratio]); with `notify` the view
    // and the offset parameter follow; with `moveDisplay` the drawn thumb.
    CError* setOffset(bool notify, bool moveDisplay, double offset);
    // Changes the ratio (clamped to [the view's minimum ratio, 1]) keeping
    // the edge of `mode`.
    CError* setRatio(ResizeMode mode, bool notify, double ratio);
    // Copies the view's offset and ratio without notifying anyone.
    CError* syncFromScrolledView();
    // Slots, hit zones and image positions from the drawn thumb.
    void layoutParts();
    // Starts paging (towards the track fraction `target`) or step
    // scrolling; nothing without a timer or without a whole step.
    CError* startTimedScroll(bool paging, double direction, double target);
    void stopTimedScroll() { timed_.stop(); }
    // Grabs the part under (x, y) (the body wherever it is with `pan`);
    // with `mayPage`, a left press beside the thumb starts paging.
    CError* beginPartDrag(bool right, bool pan, bool mayPage, double x, double y);
    // Stores the view's range in the current snapshot and shows the other.
    CError* switchSnapshot();

    // --- state for tests and the input handling
    const CScrollerThumb& getThumb() const { return thumb_; }
    const CScrollerLayout& getLayout() const { return layout_; }
    bool isVertical() const { return isVertical_; }
    bool isResizeable() const { return isResizeable_; }
    double getStepSize() const { return stepSize_; }
    int32_t getHoveredPart() const { return hoveredPart_; }
    int32_t getActivePart() const { return activePart_; }
    // The laid-out length along the axis and the thickness across it.
    double getLength() const { return isVertical_ ? frame_.height : frame_.width; }
    double getThickness() const { return isVertical_ ? frame_.width : frame_.height; }
    CView* getScrolledView() { return scrolledView_.resolve(); }
    const CScrollerTimedScroll& getTimedScroll() const { return timed_; }
    int32_t getCurrentSnapshot() const { return currentSnapshot_; }

protected:
    // The clock of timed scrolling: seconds on the raw monotonic clock.
    virtual double getScrollClock() const;

private:
    // Which part of the bar a point (bar coordinates) lies in, by zone.
    bool isInZone(int32_t zone, double x, double y) const;
    CViewRect zoneRect(int32_t zone) const;
    // Ends a drag begun by moving over the bar with the button held.
    void endPassOverDrag();
    // One drag step of the active part.
    CError* dragActivePart(CAttrMap& args, double at);
    void setHoveredPart(int32_t part);
    // The offset a wheel notch moves a fixed bar by: the global settings'
    // scroll in points (the default's without them) in the scrolled view's
    // pixels, over its content, and at most the page it shows; 0 for a view
    // laid out shorter than the minimum length.
    double wheelStep(CView* scrolled);
    // A stored view position.
    struct CSnapshot {
        double offset = 0.0;
        double ratio = 1.0;
    };

    struct CTiming {
        double fastFps = 0.0;
        double frameSize = 0.0;
        double holdTime = 0.0;
        double screensPerSecond = 0.0;
    };

    // The view's offset and ratio along the bar's axis: 0 and 1 for a view
    // that is not scrollable.
    static void readScrollValues(CView* view, bool vertical, double& offset, double& ratio);
    const char* offsetAttr() const { return isVertical_ ? "offset-y" : "offset-x"; }
    const char* ratioAttr() const { return isVertical_ ? "ratio-y" : "ratio-x"; }
    double minimumThumb() const;
    // Whether the registered parameter can be read and written now.
    CUIParam* availableParam(int32_t id) const;
    void writeParam(int32_t id, double value);
    // The parent's "shown" follows the ratio (bars that are not resizeable).
    CError* updateShownState();
    // Places slot `slot` at a span along the axis, across the whole bar
    // (or the part of the thickness given).
    void placeSlot(int32_t slot, const CScrollerLayout::CSpan& span, double acrossStart, double acrossSize);
    void repaint(CView* scrolled);

    CScrollerThumb thumb_;
    CScrollerLayout layout_;
    CViewRect frame_;
    CTarget<CView*> scrolledView_;
    int32_t offsetParamId_ = -1;
    int32_t ratioParamId_ = -1;
    bool isResizeable_ = false;
    bool isShowRealRange_ = false;
    bool isSnapshotsEnabled_ = false;
    bool isVertical_ = false;
    double stepSize_ = 0.0;
    CTiming timing_;
    double initTime_ = 0.0;
    std::array<int32_t, CScrollerLayout::kImageCount> imageSlots_{};
    int32_t realRangeSlot_ = -1;
    std::array<CLayerList, CScrollerLayout::kImageCount> layers_{};
    std::array<int32_t, CScrollerLayout::kImageCount> imageX_{};
    std::array<int32_t, CScrollerLayout::kImageCount> imageY_{};
    int32_t hoveredPart_ = kNoPart;
    int32_t activePart_ = kNoPart;
    // Set while the bar writes one of its parameters itself.
    bool writingParam_ = false;
    bool pressed_ = false;
    bool passOverDrag_ = false;
    bool pointerHandling_ = false;
    uint32_t panCounter_ = 0;
    CDragInfo drag_;
    CTarget<CUpdateTimer*> timer_;
    CTarget<CGlobalSettings*> globalSettings_;
    CScrollerTimedScroll timed_;
    std::array<CSnapshot, 2> snapshots_{};
    int32_t currentSnapshot_ = 0;
};

} // namespace zel
