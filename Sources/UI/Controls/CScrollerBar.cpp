/*
 * Keeps a thumb model, a scrolled view and two optional parameters in step, then lays out and
 * draws the thumb. Values read from the view enter through syncFromScrolledView with notify off,
 * so they change the thumb alone. With notify on, setOffset and setRatio also write the view's
 * attribute and then the matching parameter. A parameter update is written to the view first and
 * read back from there. Accepted changes lead to layoutParts, whose slots and image positions draw
 * uses together with the layers from prepareLayers. init has to come first: it registers the
 * parameters, adds the slots and links the view.
 */
#include "UI/Controls/CScrollerBar.h"

#include "UI/Params/CUIParam.h"
#include "UI/Params/CUIParamValue.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"

namespace zel {

CScrollerBar::CScrollerBar() = default;

namespace {

// A state change within this time of init applies at once: the bar's first
// reading of the view is no change the user should see animate.
constexpr double kShownTransitionDelay = 1.0;

} // namespace

CScrollerBar::~CScrollerBar()
{
    // Lets go of the timer first, then the view, then the settings. Left to the members' own
    // destructors, the order would be the reverse of their declaration: settings, timer, view.
    timer_.reset();
    scrolledView_.reset();
    globalSettings_.reset();
}

CError* CScrollerBar::init()
{
    if (CError* err = CView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    // A bar without parameters scrolls all the same.
    disableWhenAbsent_ = false;
    offsetParamId_ = registerUIParam(CString(kOffsetParamPath), true);
    ratioParamId_ = registerUIParam(CString(kRatioParamPath), true);

    // These attributes are read once here. Of them, this class binds a handler for later changes
    // only to "scroll-step-size".
    isVertical_ = getAttrBool(CString("is-vertical"));
    isResizeable_ = getAttrBool(CString("is-resizeable"));
    isShowRealRange_ = getAttrBool(CString("is-show-real-range"));
    isSnapshotsEnabled_ = getAttrBool(CString("is-snapshots-enabled"));
    stepSize_ = getAttrDouble(CString("scroll-step-size"));
    timing_.fastFps = getAttrDouble(CString("scroll-fast-fps"));
    timing_.frameSize = getAttrDouble(CString("scroll-frame-size"));
    timing_.holdTime = getAttrDouble(CString("scroll-hold-time"));
    timing_.screensPerSecond = getAttrDouble(CString("scroll-screens-per-second"));
    // Taken before the view is linked below, because a sync can reach updateShownState, which
    // measures from this time.
    initTime_ = getCurrentTime();
    // Without the settings (a bar outside the editor's tree) the wheel
    // scrolls by the default precision's step.
    globalSettings_.set(this, CString(CGlobalSettings::kPath), CString(), nullptr, CString());

    for (int32_t& slot : imageSlots_)
        slot = addSlot();
    // Without the option the slot stays -1, the value layoutParts and draw test before touching
    // the strip.
    if (isShowRealRange_)
        realRangeSlot_ = addSlot();

    CViewColors* colors = getColors();
    if (colors != nullptr) {
        colors->setSlotColorName(0, CString::empty());
        colors->setSlotColorName(1, CString("Edge"));
    }

    // The parent's attribute names the scrolled view. Without a parent, init still succeeds, but
    // no view is linked, and setOffset, setRatio and the sync return without doing anything.
    CView* parent = getParentView();
    if (parent == nullptr)
        return nullptr;
    // Done once here because setRatio skips updateShownState for resizeable bars.
    if (isResizeable_) {
        if (CError* err = parent->setState(CString(kShownState), /*immediate=*/true))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    scrolledView_.set(parent, CString(), CString("scrolled-view-changed"), this, CString("scrolled-view"));
    // The path is expanded from the parent, not from the bar. An empty one adds no listener.
    const CString& path = parent->getAttrString(CString("scrolled-view"));
    if (!path.isEmpty())
        listenObject(parent->expandPath(path), CString("update-scroller"), CString("update-scroller"));
    return nullptr;
}

CError* CScrollerBar::attrScrollStepSize(CAttrValue& value)
{
    stepSize_ = value.getDouble(0.0);
    return nullptr;
}

void CScrollerBar::readScrollValues(CView* view, bool vertical, double& offset, double& ratio)
{
    // Set before the checks, so a view without a scrollable area reads as fully visible: offset 0,
    // ratio 1.
    offset = 0.0;
    ratio = 1.0;
    CViewArea* area = view->getArea();
    if (area == nullptr || !area->isScrollable())
        return;
    using Var = CViewArea::Var;
    offset = area->value(vertical ? Var::scrollOffsetY : Var::scrollOffsetX);
    ratio = area->value(vertical ? Var::scrollRatioY : Var::scrollRatioX);
}

double CScrollerBar::minimumThumb() const
{
    return CScrollerThumb::minimumThumb(getLength(), getPixelScale());
}

CUIParam* CScrollerBar::availableParam(int32_t id) const
{
    // Null here means "do not mirror now": writeParam skips the write and applyParamUpdate leaves
    // the view alone.
    if (!isIdMode() || !isUIParamActive())
        return nullptr;
    return getRegisteredUIParam(id);
}

void CScrollerBar::writeParam(int32_t id, double value)
{
    CUIParam* param = availableParam(id);
    if (param == nullptr)
        return;
    // The change comes back as a parameter update; applying it would write
    // the other, not yet updated parameter's old value to the view.
    writingParam_ = true;
    // The flag covers updates delivered during this call, which onUIParamUpdateById drops. When a
    // zoom from ratio 0.5 to 0.25 also moves the offset, the offset is written first, while the
    // ratio parameter still holds 0.5.
    param->setNormValue(0, CUIParam::kCurrentGroup, CUIParamValue::of(value));
    writingParam_ = false;
}

void CScrollerBar::repaint(CView* scrolled)
{
    invalidate();
    if (scrolled != nullptr)
        scrolled->invalidate();
}

CError* CScrollerBar::setOffset(bool notify, bool moveDisplay, double offset)
{
    CView* scrolled = scrolledView_.resolve();
    if (scrolled == nullptr)
        return nullptr;
    // False ends the call before anything is written, laid out or repainted.
    if (!thumb_.setOffset(offset, moveDisplay))
        return nullptr;
    if (notify) {
        // Writes the offset the thumb accepted, not the argument: with ratio 0.25 the limit is
        // 0.75, so a request for 0.9 sends 0.75 to the view and the parameter. An error from the
        // view returns before the parameter is written.
        if (CError* err = scrolled->setAttributeDouble(CString(offsetAttr()), thumb_.getOffset()))
            return CError::add(err, ZEL_HERE, getFullName());
        writeParam(offsetParamId_, thumb_.getOffset());
    }
    layoutParts();
    repaint(scrolled);
    return nullptr;
}

CError* CScrollerBar::setRatio(ResizeMode mode, bool notify, double ratio)
{
    CView* scrolled = scrolledView_.resolve();
    if (scrolled == nullptr || getLength() < CScrollerLayout::kMinLength)
        return nullptr;
    // Used when the view has no area; otherwise the area's own minimum for the bar's axis applies.
    double minRatio = CViewArea::kInitialMinRatio;
    if (CViewArea* area = scrolled->getArea())
        minRatio = isVertical_ ? area->getMinRatioY() : area->getMinRatioX();
    const CScrollerThumb::CResize resize = thumb_.beginResize(mode, ratio, minRatio);
    if (!resize.changed)
        return nullptr;
    // The resize has two halves, with the offset that keeps the edge or centre of the mode applied
    // between them. The display is not moved here, as finishResize still has to settle the thumb
    // with its minimum length. With notify on, the view therefore receives the offset before the
    // ratio.
    if (resize.hasOffsetRequest) {
        if (CError* err = setOffset(notify, /*moveDisplay=*/false, resize.offsetRequest))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    thumb_.finishResize(mode, minimumThumb());
    if (notify) {
        if (CError* err = scrolled->setAttributeDouble(CString(ratioAttr()), thumb_.getRatio()))
            return CError::add(err, ZEL_HERE, getFullName());
        writeParam(ratioParamId_, thumb_.getRatio());
    }
    if (!isResizeable_) {
        if (CError* err = updateShownState())
            return CError::add(err, ZEL_HERE, getFullName());
    }
    layoutParts();
    repaint(scrolled);
    return nullptr;
}

CError* CScrollerBar::updateShownState()
{
    CView* parent = getParentView();
    if (parent == nullptr)
        return nullptr;
    // With init at 10.0, a change at 10.6 applies at once, while one at 11.0 does not, since 1.0
    // is not below the limit.
    const bool immediate = getCurrentTime() - initTime_ < kShownTransitionDelay;
    // A ratio of 1 means the whole content is visible, so there is nothing to scroll and the state
    // is removed.
    if (CScrollerThumb::isUnchanged(1.0, thumb_.getRatio()))
        return parent->unsetState(CString(kShownState), immediate);
    return parent->setState(CString(kShownState), immediate);
}

CError* CScrollerBar::syncFromScrolledView()
{
    CView* scrolled = scrolledView_.resolve();
    if (scrolled == nullptr)
        return nullptr;
    double offset = 0.0, ratio = 1.0;
    readScrollValues(scrolled, isVertical_, offset, ratio);
    // This first call is still limited by the old ratio. If the thumb has ratio 0.8 and the view
    // now reports offset 0.5 and ratio 0.25, the offset stops at 0.2 here; once the ratio is 0.25
    // the limit is 0.75 and the last call reaches 0.5.
    CError* err = setOffset(false, true, offset);
    if (err == nullptr)
        err = setRatio(ResizeMode::KeepCentre, false, ratio);
    // The ratio change may have moved the offset to keep the centre.
    if (err == nullptr)
        err = setOffset(false, true, offset);
    if (err != nullptr)
        return CError::add(err, ZEL_HERE, getFullName());
    // The setters return early when nothing changed, so the layout is refreshed here in any case.
    layoutParts();
    return nullptr;
}

CError* CScrollerBar::onUpdateScroller()
{
    // While a part is held the bar is the source of the values, and a sync would move the drawn
    // thumb to the view's offset in mid-drag.
    if (activePart_ != kNoPart)
        return nullptr;
    if (CError* err = syncFromScrolledView())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CScrollerBar::onChangeRatioBy(CAttrMap& args)
{
    if (!isResizeable_)
        return nullptr;
    // A negative delta zooms in: ratio 0.5 with -0.1 asks for 0.4. setRatio applies the limits, so
    // the sum may fall outside them.
    if (CError* err = setRatio(ResizeMode::KeepCentre, true, thumb_.getRatio() + args.readFinite("delta")))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CScrollerBar::applyParamUpdate(const CUIParamUpdate& update)
{
    if (update.elementCount != 0)
        return nullptr;
    CView* scrolled = scrolledView_.resolve();
    CUIParam* offsetParam = availableParam(offsetParamId_);
    CUIParam* ratioParam = availableParam(ratioParamId_);
    // Both parameters are needed; one alone does not drive the view.
    if (scrolled == nullptr || offsetParam == nullptr || ratioParam == nullptr)
        return nullptr;
    // Both values are read before the view is touched, so nothing set off by the first write can
    // alter the second.
    const double ratio = ratioParam->getNormValue(0, CUIParam::kCurrentGroup).v[0];
    const double offset = offsetParam->getNormValue(0, CUIParam::kCurrentGroup).v[0];
    if (CError* err = scrolled->setAttributeDouble(CString(ratioAttr()), ratio))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = scrolled->setAttributeDouble(CString(offsetAttr()), offset))
        return CError::add(err, ZEL_HERE, getFullName());
    // Reading back makes the thumb show what the view actually holds, which may differ from what
    // was asked for.
    if (CError* err = syncFromScrolledView())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CScrollerBar::onUIParamUpdateById(const CUIParamUpdate& update)
{
    if (writingParam_)
        return nullptr;
    return applyParamUpdate(update);
}

CError* CScrollerBar::onScrolledViewChanged()
{
    if (scrolledView_.resolve() == nullptr)
        return nullptr;
    // When both parameters are available, their position is imposed on the newly linked view.
    if (availableParam(offsetParamId_) != nullptr && availableParam(ratioParamId_) != nullptr) {
        if (CError* err = applyParamUpdate(CUIParamUpdate{}))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    // This is the bar's own area, not the scrolled view's. Without an area or an engine nothing is
    // queued.
    CViewArea* area = getArea();
    if (area != nullptr && area->getEngine() != nullptr) {
        area->setForceReport(true);
        area->getEngine()->queueAreaUpdate(area);
    }
    return nullptr;
}

CError* CScrollerBar::handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip)
{
    if (CError* err = CView::handleViewAreaUpdate(frame, clip))
        return CError::add(err, ZEL_HERE, getFullName());
    // Must be stored before the layout, because getLength and getThickness read it.
    frame_ = frame;
    layoutParts();
    return nullptr;
}

void CScrollerBar::placeSlot(int32_t slot, const CScrollerLayout::CSpan& span, double acrossStart,
                             double acrossSize)
{
    // Swaps the axes: a span from 10 of length 40, across 0 to 12, becomes (0, 10, 12, 40) on a
    // vertical bar and (10, 0, 40, 12) on a horizontal one.
    if (isVertical_)
        setSlotRect(slot, acrossStart, span.start, acrossSize, span.length);
    else
        setSlotRect(slot, span.start, acrossStart, span.length, acrossSize);
}

void CScrollerBar::layoutParts()
{
    CScrollerLayout::CInput in;
    in.length = getLength();
    in.displayedOffset = thumb_.getDisplayedOffset();
    in.displayedLength = thumb_.getDisplayedLength();
    in.offset = thumb_.getOffset();
    in.ratio = thumb_.getRatio();
    in.isResizeable = isResizeable_;
    for (int32_t i = 0; i < CScrollerLayout::kImageCount; ++i) {
        double width = 0.0, height = 0.0;
        getImageSize(i, /*useRange=*/true, /*withPixelScale=*/true, width, height);
        in.imageLengths[size_t(i)] = isVertical_ ? height : width;
    }
    // When compute fails, the slots and image positions keep their previous values.
    if (!layout_.compute(in))
        return;
    const double thickness = getThickness();
    for (int32_t i = 0; i < CScrollerLayout::kImageCount; ++i)
        placeSlot(imageSlots_[size_t(i)], layout_.slots[size_t(i)], 0.0, thickness);
    if (realRangeSlot_ >= 0)
        placeSlot(realRangeSlot_, layout_.realRange, CScrollerLayout::kRealRangeStart * thickness,
                  CScrollerLayout::kRealRangeSize * thickness);
    for (int32_t i = 0; i < CScrollerLayout::kImageCount; ++i) {
        // The end handle sits against the far end of its slot, the other images against the near
        // end; across the bar all are centred.
        const int32_t along = i == CScrollerLayout::kEndHandle ? kAlignEnd : kAlignStart;
        const int32_t alignX = isVertical_ ? kAlignCenter : along;
        const int32_t alignY = isVertical_ ? along : kAlignCenter;
        getAlignedImageCoords(i, /*useRange=*/true, alignX, alignY, imageSlots_[size_t(i)], imageX_[size_t(i)],
                              imageY_[size_t(i)]);
    }
}

bool CScrollerBar::prepareLayers(CTileContext&)
{
    static const CString kNormal;
    static const CString kHilite("Hilite");
    static const CString kHover("Hover");
    // hoveredPart_ holds a zone, while layers_ is indexed by image. Both caps take the body's
    // state, so hovering the body highlights all three. The state has to be selected before the
    // layers it applies to are prepared.
    selectColorState(hoveredPart_ == CScrollerLayout::kBodyZone ? kHilite : kNormal);
    for (int32_t i : {CScrollerLayout::kBody, CScrollerLayout::kEndCap, CScrollerLayout::kStartCap})
        prepareImageLayers(layers_[size_t(i)], i, /*useRange=*/true, 0, nullptr, 1.0);
    // draw makes the same test, so handle layers that were not prepared are not drawn.
    if (isResizeable_) {
        selectColorState(hoveredPart_ == CScrollerLayout::kEndZone ? kHover : kNormal);
        prepareImageLayers(layers_[CScrollerLayout::kEndHandle], CScrollerLayout::kEndHandle, true, 0, nullptr, 1.0);
        selectColorState(hoveredPart_ == CScrollerLayout::kStartZone ? kHover : kNormal);
        prepareImageLayers(layers_[CScrollerLayout::kStartHandle], CScrollerLayout::kStartHandle, true, 0, nullptr,
                           1.0);
    }
    return true;
}

void CScrollerBar::draw(CTileContext& tile)
{
    const auto drawPart = [&](int32_t i, CTiling tiling) {
        drawLayers(tile, layers_[size_t(i)], imageX_[size_t(i)], imageY_[size_t(i)], imageSlots_[size_t(i)], tiling);
    };
    // Later parts paint over earlier ones: body, caps, handles, then the strip. The body is tiled
    // along the bar's axis only, {false, true} when vertical.
    drawPart(CScrollerLayout::kBody, CTiling{!isVertical_, isVertical_});
    drawPart(CScrollerLayout::kEndCap, CTiling{});
    drawPart(CScrollerLayout::kStartCap, CTiling{});
    if (isResizeable_) {
        drawPart(CScrollerLayout::kEndHandle, CTiling{});
        drawPart(CScrollerLayout::kStartHandle, CTiling{});
    }
    if (realRangeSlot_ >= 0)
        drawSlotHighlight(tile, realRangeSlot_);
}

} // namespace zel
