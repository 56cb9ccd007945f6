// CButton: the key focus. A button that can take it ("is-focusable") gets
// it from the keys of a window that answers them itself (CWindowKeyboard)
// and shows it as a ring inside its edge.

#include "UI/Controls/CButton.h"

#include "Graphics/CColor.h"
#include "Graphics/CLinearBitmapDC.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CViewSlot.h"
#include "UI/Windows/CWindowRenderer.h"

#include <algorithm>
#include <cmath>

namespace zel {

namespace {

// Points between the button's edge and the ring.
constexpr double kFocusRingInset = 2.0;
// The caption every button carries (the shared button body), where the
// frame names none of its own.
constexpr char kLabelPath[] = ".label";

} // namespace

CError* CButton::onFocus(CAttrMap& args)
{
    if (CError* err = CFrame::onFocus(args))
        return CError::add(err, ZEL_HERE, getFullName());
    keyFocused_ = true;
    invalidate();
    return nullptr;
}

CError* CButton::onBlur()
{
    if (CError* err = CFrame::onBlur())
        return CError::add(err, ZEL_HERE, getFullName());
    keyFocused_ = false;
    invalidate();
    return nullptr;
}

void CButton::drawFocusRing(CTileContext& tile)
{
    // The caption's text colour stands out from the button's face in every
    // colour scheme.
    CView* caption = caption_.resolve();
    if (caption == nullptr)
        caption = dynamic_cast<CView*>(findObject(CString(kLabelPath)));
    const CColor* color = caption != nullptr ? caption->getSlotColor(0) : nullptr;
    CWindowRenderer* window = getWindow();
    if (tile.bitmap == nullptr || color == nullptr || window == nullptr || getSlotCount() < 2)
        return;
    const double ratio = window->getPixelRatio();
    const int32_t inset = std::max(1, int32_t(std::lround(kFocusRingInset * ratio)));
    const int32_t width = std::max(1, int32_t(std::lround(ratio)));
    const CPixelRect frame = getSlot(1)->baseRect;
    const CPixelRect ring{frame.x + inset, frame.y + inset, frame.width - 2 * inset, frame.height - 2 * inset};
    if (ring.width <= 2 * width || ring.height <= 2 * width)
        return;
    const CPixelRect edges[] = {{ring.x, ring.y, ring.width, width},
                                {ring.x, ring.bottom() - width, ring.width, width},
                                {ring.x, ring.y + width, width, ring.height - 2 * width},
                                {ring.right() - width, ring.y + width, width, ring.height - 2 * width}};
    const CPixelRect clip = tile.windowClip();
    for (const CPixelRect& edge : edges) {
        const CPixelRect part = edge.intersect(clip);
        if (part.isEmpty())
            continue;
        const CPixelRect local{part.x - tile.originX, part.y - tile.originY, part.width, part.height};
        CLinearBitmapDC::fillRect(*tile.bitmap, local, *color, CColor::kShadeCount - 1, getCumulativeDrawOpacity());
    }
}

} // namespace zel
