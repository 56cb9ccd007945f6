/*
 * Draws a horizontal or vertical slider and turns pointer input on its handle into calls to the
 * parameter controller. The pointer methods do not set value_ themselves: onUIParamUpdate takes
 * over the parameter's normalised value, moves the handle and asks for a repaint.
 * handleViewAreaUpdate works out the geometry for a frame, and placeHandle derives handlePoint_
 * from it and value_. Hit test, drawing and the cursor's return after a drag all use that one
 * point, so it has to be current before any of them runs.
 */
#include "UI/Controls/CSimpleSlider.h"

#include "Graphics/RoundHalfAway.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Controls/ImageCompactSize.h"
#include "UI/Params/CParamBridge.h"
#include "UI/Params/CUIParam.h"
#include "UI/Views/CGlobalSettings.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"

#include <cmath>

namespace zel {

CSimpleSlider::CSimpleSlider() = default;

namespace {

// Relative change below which a new value counts as the same.
constexpr double kValueTolerance = 2.2204461e-16;
// The drag moves twice the precision factor per point.
constexpr double kDragScaleFactor = 2.0;

// The position in this table becomes the colour index in init, so the order has to agree with
// kTrackColor, kShadowColor and kHandleColor, which prepareLayers looks up.
constexpr const char* kColorNames[] = {"/CSSliderBarPit", "/Shadow", "/CSSliderBar"};

int32_t r(double v)
{
    return roundHalfAway(v);
}

} // namespace

CSimpleSlider::~CSimpleSlider()
{
    settings_.reset();
    multiChange_.reset();
}

CError* CSimpleSlider::init()
{
    // A drag keeps the pointer's moves even when it leaves the slider.
    if (!hasAttr(CString("is-intercepting")))
        CError::logAndRelease(setAttribute(CString("is-intercepting"), CString("true"), false));
    if (CError* err = CView::init())
        return CError::add(err, ZEL_HERE, getFullName());
    settings_.set(this, CString("ui.global-settings"), CString(), nullptr, CString());
    settings_.required = true;
    hovered_ = false;
    shadowHidden_ = getAttrBool(CString("ui-style-shadow-hidden"));
    vertical_ = getAttrBool(CString("is-vertical"));
    value_ = 0.0;
    for (int32_t& slot : trackSlots_)
        slot = addSlot();
    // The three looks resolve once into the colour table, in both colour
    // states; a preparation only reads the table.
    if (CViewColors* colors = getColors(); colors != nullptr && !isColorsShared()) {
        for (int32_t i = 0; i < int32_t(std::size(kColorNames)); ++i)
            colors->setColorName(i, CString(kColorNames[i]));
        selectColorState(CString(kHoverState));
        // The normal state is selected last so that the table is left in it.
        selectColorState(CString());
    }
    return nullptr;
}

CError* CSimpleSlider::initChilds()
{
    if (CError* err = CView::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    // A failed lookup of the controller ends the initialisation, whereas the multi-change display
    // is resolved at each use and may be absent.
    if (CError* err = findObjectChecked(controller_, CString(kControllerPath)))
        return CError::add(err, ZEL_HERE, getFullName());
    multiChange_.set(this, CString(), CString(), nullptr, CString("multichange-display"));
    return nullptr;
}

double CSimpleSlider::backingInverse() const
{
    const CLayoutScales* scales = getArea() != nullptr ? getArea()->getScales() : nullptr;
    // Falls back to 1.0 when there are no scales or the factor is not positive, so that the drag
    // scale multiplied by it is not turned into zero.
    return scales != nullptr && scales->backingFactorInverse > 0.0 ? scales->backingFactorInverse : 1.0;
}

bool CSimpleSlider::isDragging() const
{
    return controller_ != nullptr && controller_->getDragInfo().isActive();
}

bool CSimpleSlider::isMultiGroupParam() const
{
    CUIParam* param = controller_ != nullptr ? controller_->getUIParam() : nullptr;
    // A missing or inactive parameter, like a missing bridge below, counts as multi-group, so Alt
    // keeps its effect in a press.
    if (param == nullptr || !param->isActive())
        return true;
    CParamBridge* bridge = param->getBridge();
    return bridge == nullptr || !bridge->isSingleGroup();
}

bool CSimpleSlider::hitsHandle(double x, double y) const
{
    const CViewRect& frame = getPlacedRect();
    // The pointer is relative to the slider while handlePoint_ shares the frame's coordinates,
    // hence the subtraction: with the frame at 100 and the handle at 140, hx is 40. A half width
    // of 10 then accepts x from 30 to 50, both ends included.
    const double hx = handlePoint_.x - frame.x;
    const double hy = handlePoint_.y - frame.y;
    const double halfW = kHitHalfShare * handleWidth_;
    const double halfH = kHitHalfShare * handleHeight_;
    return hx - halfW <= x && x <= hx + halfW && hy - halfH <= y && y <= hy + halfH;
}

void CSimpleSlider::setHovered(bool hovered)
{
    // Pointer moves call this all the time; the test keeps them from repainting when nothing
    // changed.
    if (hovered == hovered_)
        return;
    hovered_ = hovered;
    invalidate();
}

// --- pointer

CError* CSimpleSlider::onMouseExit()
{
    setHovered(false);
    return nullptr;
}

CError* CSimpleSlider::onMouseMove(CAttrMap& args)
{
    setHovered(hitsHandle(args.readDouble("x"), args.readDouble("y")));
    if (controller_ != nullptr)
        controller_->applyDrag(args.readBool("is-shift"), /*invert=*/false, /*reanchor=*/true);
    if (CMultiChangeDisplay* display = multiChange_.resolve())
        if (CError* err = display->updateItems())
            return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSimpleSlider::onMousePress(CAttrMap& args)
{
    const bool isDoubleClick = args.readBool("is-double-click");
    const double x = args.readDouble("x");
    const double y = args.readDouble("y");
    // Alt changes every group only where the parameter has one value per
    // group.
    const bool isAlt = args.readBool("is-alt") && isMultiGroupParam();
    // A press beside the handle does nothing; the handle does not jump to the pointer.
    if (controller_ == nullptr || !hitsHandle(x, y))
        return nullptr;
    // A double click resets the parameter and returns before beginDrag, so it starts no drag of
    // its own.
    if (isDoubleClick) {
        controller_->resetToDefault(0, 1);
        return nullptr;
    }
    const CViewRect& frame = getPlacedRect();
    // The distance from the handle's centre to the pointer, kept for the release: a press at 43 on
    // a handle centred at 40 stores 3, and if the handle ends at 90 the cursor is put at 93.
    grab_ = CDragOffset{x - (handlePoint_.x - frame.x), y - (handlePoint_.y - frame.y)};
    controller_->beginDrag(CUIParamController::Mode::Shift, 0, 1, nullptr, /*useGivenAxis=*/false,
                           /*isVertical=*/false);
    // Set on the drag that beginDrag has just started. A drag factor of 0.5 and a backing inverse
    // of 0.5 give 2 x 0.5 x 0.5 = 0.5; without settings the drag keeps the scale it has.
    if (CGlobalSettings* settings = settings_.resolve())
        controller_->getDragInfo().scale = kDragScaleFactor * settings->dragFactor() * backingInverse();
    if (CMultiChangeDisplay* display = multiChange_.resolve()) {
        if (CError* err = display->show(isAlt))
            return CError::add(err, ZEL_HERE, getFullName());
        if (CError* err = display->updateItems())
            return CError::add(err, ZEL_HERE, getFullName());
    }
    invalidate();
    return nullptr;
}

CError* CSimpleSlider::onMouseRelease(CAttrMap&)
{
    // A release that ends no drag, such as one after a press beside the handle, must not move the
    // cursor.
    if (!isDragging())
        return nullptr;
    controller_->endDrag();
    if (CMultiChangeDisplay* display = multiChange_.resolve())
        if (CError* err = display->show(false))
            return CError::add(err, ZEL_HERE, getFullName());
    // The cursor reappears on the handle where it was grabbed.
    const CViewRect& frame = getPlacedRect();
    const CViewPoint point{handlePoint_.x + grab_.x - frame.x, handlePoint_.y + grab_.y - frame.y};
    moveMouseCursor(point);
    // Written directly instead of through setHovered, because the repaint is needed even when the
    // hover state stays the same: draw goes back from the dragged image to the normal one.
    hovered_ = hitsHandle(point.x, point.y);
    invalidate();
    return nullptr;
}

CError* CSimpleSlider::onMouseWheel(CAttrMap& args)
{
    // Unlike a press, the wheel needs no hit on the handle.
    if (controller_ != nullptr)
        controller_->applyWheel(0, 1, args.readBool("is-shift"), args.readDouble("delta"));
    return nullptr;
}

// --- parameter

void CSimpleSlider::onUIParamActivated(CUIParam*)
{
    // Activation takes the state from "is-disabled" instead of simply enabling the slider. The
    // callback returns void, so an error is released here.
    CError::release(setDisabled(getAttrBool(CString("is-disabled"))));
}

void CSimpleSlider::onUIParamDeactivated(CUIParam*)
{
    CError::release(setDisabled(true));
}

CError* CSimpleSlider::onUIParamUpdate(CUIParam* param, int32_t, int32_t)
{
    const double v = param->getNormValue(0)[0];
    // The limit grows with the two values. When both are 0 it is 0 as well, and <= still reports
    // no change; a step from 0 to 0.5 compares 0.5 with about 1.1e-16 and goes on.
    if (std::fabs(v - value_) <= (std::fabs(v) + std::fabs(value_)) * kValueTolerance)
        return nullptr;
    value_ = v;
    placeHandle();
    invalidate();
    return nullptr;
}

CError* CSimpleSlider::attrUiStyleShadowHidden(CAttrValue& value)
{
    shadowHidden_ = value.getBool(false);
    invalidate();
    return nullptr;
}

// --- geometry and drawing

CError* CSimpleSlider::handleViewAreaUpdate(const CViewRect& frame, const CViewRect& clip)
{
    if (CError* err = CView::handleViewAreaUpdate(frame, clip))
        return CError::add(err, ZEL_HERE, getFullName());
    const double W = frame.width;
    const double H = frame.height;
    getImageSize(kHandle, /*useRange=*/true, /*withPixelScale=*/true, handleWidth_, handleHeight_);
    // The way the handle's centre can go: a width of 200 with a handle of 20 leaves 180.
    travel_ = vertical_ ? H - handleHeight_ : W - handleWidth_;
    getAlignedImageCoords(kHandle, true, kAlignStart, kAlignStart, 1, handleOrigin_.x, handleOrigin_.y);
    handlePoint_ = handleOrigin_;
    if (vertical_)
        handlePoint_.x += r(W / 2.0);
    else
        handlePoint_.y += r(H / 2.0);
    double sW = 0.0, sH = 0.0, eW = 0.0, eH = 0.0;
    getImageSize(kTrackStart, true, true, sW, sH);
    getImageSize(kTrackEnd, true, true, eW, eH);
    // Copied while handlePoint_ still lies at the origin along the axis and at the middle across
    // it. After placeHandle the track would shift with the value.
    trackPoints_.fill(handlePoint_);
    if (vertical_) {
        // The end pieces keep their image size and the middle takes the rest: with H 200, sH 10
        // and eH 12 the slots start at 0, 10 and 188, and the middle one is 178 high. The end
        // piece's point moves by 194, the middle of its slot. The horizontal case does the same
        // along x.
        setSlotRect(trackSlots_[0], 0, 0, W, sH);
        setSlotRect(trackSlots_[1], 0, sH, W, H - sH - eH);
        setSlotRect(trackSlots_[2], 0, H - eH, W, eH);
        trackPoints_[0].y += r(sH / 2.0);
        trackPoints_[2].y += r(H - eH / 2.0);
    } else {
        setSlotRect(trackSlots_[0], 0, 0, sW, H);
        setSlotRect(trackSlots_[1], sW, 0, W - sW - eW, H);
        setSlotRect(trackSlots_[2], W - eW, 0, eW, H);
        trackPoints_[0].x += r(sW / 2.0);
        trackPoints_[2].x += r(W - eW / 2.0);
    }
    placeHandle();
    return nullptr;
}

// Computes the position from handleOrigin_ each time, so repeated calls do not add up. With a
// width of 20, a travel of 180 and a value of 0.25 the offset is r(10 + 45) = 55; the values 0 and
// 1 put the handle flush with the two ends.
void CSimpleSlider::placeHandle()
{
    if (vertical_)
        handlePoint_.y = handleOrigin_.y + r(handleHeight_ / 2.0 + value_ * travel_);
    else
        handlePoint_.x = handleOrigin_.x + r(handleWidth_ / 2.0 + value_ * travel_);
}

bool CSimpleSlider::prepareLayers(CTileContext&)
{
    placeHandle();
    // Track and shadow use the normal colours even under the pointer; the handle's colour, fetched
    // after the second selection, follows hovered_.
    selectColorState(CString());
    const CColor* track = getColor(kTrackColor);
    for (int32_t i = 0; i < kTrackPieces; ++i)
        prepareImageLayers(layers_[size_t(kTrackStartLayers + i)], kTrackStart + i, true, 0, track, 1.0);
    if (!shadowHidden_)
        prepareImageLayers(layers_[kShadowLayers], kShadow, true, 0, getColor(kShadowColor), 1.0);
    selectColorState(hovered_ ? CString(kHoverState) : CString());
    const CColor* handle = getColor(kHandleColor);
    prepareImageLayers(layers_[kHandleLayers], kHandle, true, 0, handle, 1.0);
    // Both handle images are prepared because draw picks one by the drag state at the time it
    // runs.
    prepareImageLayers(layers_[kHandleDraggedLayers], kHandleDragged, true, 0, handle, 1.0);
    return true;
}

void CSimpleSlider::draw(CTileContext& tile)
{
    for (int32_t i = 0; i < kTrackPieces; ++i)
        drawLayers(tile, layers_[size_t(kTrackStartLayers + i)], trackPoints_[size_t(i)].x, trackPoints_[size_t(i)].y,
                   trackSlots_[size_t(i)], CTiling{});
    // Read once so that shadow and handle agree: a dragged handle has its own image and no shadow.
    // The drawing order puts the track at the back and the handle on top.
    const bool dragging = isDragging();
    if (!shadowHidden_ && !dragging)
        drawLayers(tile, layers_[kShadowLayers], handlePoint_.x, handlePoint_.y, 1, CTiling{});
    drawLayers(tile, layers_[dragging ? kHandleDraggedLayers : kHandleLayers], handlePoint_.x, handlePoint_.y, 1,
               CTiling{});
}

CError* CSimpleSlider::measureContent()
{
    if (CError* err = updateCompactSize())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CSimpleSlider::updateCompactSize()
{
    // The handle image alone sets the compact size; the track pieces do not count.
    if (CError* err = setImageCompactSize(*this, kHandle))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
