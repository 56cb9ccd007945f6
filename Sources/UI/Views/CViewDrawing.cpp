// CView: drawing slots, colour lookups and the plain slot drawing.

#include "Graphics/CLinearBitmapDC.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Views/CViewColors.h"
#include "UI/Views/CViewSlot.h"
#include "UI/Windows/CWindowRenderer.h"

#include <cmath>

namespace zel {

namespace {

// The highlight's XOR value, bytes in memory order.
constexpr uint8_t kHighlightR = 0xFF, kHighlightG = 0xFF, kHighlightB = 0x40, kHighlightA = 0xFF;
// Narrower than this, an opaque rectangle counts as none.
constexpr double kMinOpaqueSide = 1e-5;
// The gradient animation: 0.5 sin(t w - pi/2) + 0.5, a period of about
// 0.987 s starting at phase 0.
constexpr double kGradientRate = 6.366197723675814;
constexpr double kQuarterTurn = 1.5707963267948966;
constexpr char kGradientAttr[] = "is-gradient-animated";

} // namespace

// The rectangle is relative to the view's placed rectangle, so its snapped origin is added after
// both have been snapped separately. Slots 0 and 1 are refused because updateSlots owns them.
void CView::setSlotRect(int32_t i, double x, double y, double width, double height)
{
    if (i < 2 || i >= slots_.count())
        return;
    const CPixelRect origin = CViewSlot::snap(getPlacedRect());
    CPixelRect r = CViewSlot::snap(CViewRect{x, y, width, height});
    r.x += origin.x;
    r.y += origin.y;
    CViewSlot* slot = slots_[i];
    slot->baseRect = r;
    slot->clipToParent();
}

// Slot 0 takes the clip directly and slot 1 the frame. Slots from 2 on are only clipped again:
// their base rectangles hold window positions from setSlotRect, which must run again when the view
// moves.
void CView::updateSlots(const CViewRect& frame, const CViewRect& clip)
{
    if (slots_.count() < 2)
        return;
    CViewSlot* clipSlot = slots_[0];
    clipSlot->baseRect = clipSlot->rect = CViewSlot::snap(clip);
    CViewSlot* frameSlot = slots_[1];
    frameSlot->baseRect = CViewSlot::snap(frame);
    frameSlot->clipToParent();

    // Cleared first, so that a rectangle from an earlier layout does not survive once the area
    // stops being opaque or is clipped away.
    frameSlot->hasOpaqueRect = false;
    CViewArea* area = getArea();
    if (area != nullptr && area->isOpaque()) {
        CViewRect inner = frame;
        area->getOpaqueRect(inner);
        // Intersects the opaque part with the clip. Disjoint rectangles give a negative side,
        // which the size test rejects: an inner part from 0 to 10 and a clip starting at 20 give
        // left 20 and width -10.
        const double left = std::max(inner.x, clip.x), top = std::max(inner.y, clip.y);
        const double width = std::min(inner.x + inner.width, clip.x + clip.width) - left;
        const double height = std::min(inner.y + inner.height, clip.y + clip.height) - top;
        if (width >= kMinOpaqueSide && height >= kMinOpaqueSide) {
            frameSlot->opaqueRect = CPixelRect{int32_t(std::floor(left)), int32_t(std::floor(top)),
                                               int32_t(std::ceil(width)), int32_t(std::ceil(height))};
            frameSlot->hasOpaqueRect = true;
        }
    }
    for (int32_t i = 2; i < slots_.count(); ++i) {
        slots_[i]->clipToParent();
    }
}

// Converts from window to tile bitmap coordinates: with originX 100, a common part at x 120 comes
// out at 20. A bad index leaves out untouched, while an empty intersection still writes it and
// returns false.
bool CView::clipSlotToContext(int32_t i, const CTileContext& tile, CPixelRect& out) const
{
    if (i < 0 || i >= slots_.count())
        return false;
    const CPixelRect common = slots_[i]->rect.intersect(tile.windowClip());
    out = CPixelRect{common.x - tile.originX, common.y - tile.originY, common.width, common.height};
    return !out.isEmpty();
}

// Unlike clipSlotToContext, this only shifts the rectangle and does not cut it to the tile, so out
// may reach beyond the bitmap.
bool CView::getOpaqueRect(int32_t i, const CTileContext& tile, CPixelRect& out) const
{
    if (i < 0 || i >= slots_.count() || !slots_[i]->hasOpaqueRect)
        return false;
    const CPixelRect& r = slots_[i]->opaqueRect;
    out = CPixelRect{r.x - tile.originX, r.y - tile.originY, r.width, r.height};
    return true;
}

void CView::fillSlot(CTileContext& tile, int32_t i, const CColor* color, uint32_t shadeIndex)
{
    if (tile.bitmap == nullptr)
        return;
    CPixelRect area;
    // The frame slot is bounded by the tile's clip alone; its own rectangle is not consulted.
    if (i == 1)
        area = tile.clip;
    else if (!clipSlotToContext(i, tile, area))
        return;
    if (area.isEmpty())
        return;
    // This comes before the null test, so a disabled view fills even a slot that has no colour of
    // its own, provided a disabled colour exists.
    if (drawDisabled_ && colors_ != nullptr)
        if (const CColor* disabled = colors_->getDisabledColor())
            color = disabled;
    if (color == nullptr)
        return;
    CLinearBitmapDC::fillRect(*tile.bitmap, area, *color, shadeIndex, getCumulativeDrawOpacity());
}

void CView::drawSlotHighlight(CTileContext& tile, int32_t i)
{
    CPixelRect area;
    if (tile.bitmap == nullptr || !clipSlotToContext(i, tile, area))
        return;
    tile.bitmap->xorRect(area, kHighlightA, kHighlightR, kHighlightG, kHighlightB);
}

const CColor* CView::getColor(int32_t i)
{
    return colors_ != nullptr ? colors_->getColor(i) : nullptr;
}

const CColor* CView::getSlotColor(int32_t i)
{
    return colors_ != nullptr ? colors_->getSlotColor(i) : nullptr;
}

int32_t CView::selectColorState(const CString& state)
{
    return colors_ != nullptr ? colors_->selectColorState(state) : 0;
}

// During a morph the target look's state is selected, although the current look is still being
// blended out.
void CView::selectShownLookColorState()
{
    const CStateData* states = getStateData();
    if (states == nullptr || isColorsShared())
        return;
    selectColorState(states->isLookMorphing ? states->targetLook.colorState : states->currentLook.colorState);
}

// --- gradient animation

CError* CView::attrIsGradientAnimated(CAttrValue& value)
{
    const bool animated = value.getBool(false);
    // Setting the same value again must not restart a running animation at phase 0.
    if (animated == isGradientAnimated_)
        return nullptr;
    isGradientAnimated_ = animated;
    // Switching off does not stop the ticks here: the next onGradientTimer resets the phase first
    // and then stops them.
    if (animated) {
        gradientStart_ = getCurrentTime();
        tickOnRender(RenderClient::Gradient);
    }
    for (CObject* child : getChildren())
        if (dynamic_cast<CView*>(child) != nullptr)
            if (CError* err = child->setAttributeInt(CString(kGradientAttr), animated ? 1 : 0))
                return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CView::onGradientTimer()
{
    if (isGradientAnimated_) {
        // The quarter turn starts the sine at its minimum: at 0 s the phase is 0, after about 0.25
        // s it is 0.5 and after about 0.49 s it is 1.
        const double phase = 0.5 * std::sin((getCurrentTime() - gradientStart_) * kGradientRate - kQuarterTurn) + 0.5;
        if (colors_ != nullptr)
            colors_->setGradientPhase(phase);
    } else {
        // The last tick puts the gradient back to its resting phase, and the invalidate below gets
        // that state painted.
        if (colors_ != nullptr)
            colors_->setGradientPhase(0.0);
        stopTickOnRender(RenderClient::Gradient);
    }
    invalidate();
    return nullptr;
}

} // namespace zel
