// CView: rendering a view into a tile, with its opacity and the cross-fade
// of a look morph.

#include "Graphics/CLinearBitmapDC.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewColors.h"

namespace zel {

namespace {

// Below this a view is drawn aside and blended; a look weighing no more
// than this is not drawn.
constexpr double kOpaqueOpacity = 0.99;
constexpr double kMinLookWeight = 0.01;
// The scratch bitmaps of a tile context.
constexpr int32_t kTranslucentScratch = 0;
constexpr int32_t kCurrentLookScratch = 1;
constexpr int32_t kTargetLookScratch = 2;

} // namespace

void CView::drawLook(CTileContext& tile, const CStateLook* look)
{
    tile.imageSetRange = look != nullptr ? look->imageSetRange : CString::empty();
    CViewColors* colors = !isColorsShared() ? getColors() : nullptr;
    if (colors == nullptr) {
        draw(tile);
        return;
    }
    // The look's colour state for this thread only: another worker may be
    // painting another look of this view meanwhile.
    const CViewColors::CPaintingState painting(
        colors, colors->stateIndex(look != nullptr ? look->colorState : CString::empty()));
    draw(tile);
}

void CView::blendLook(CTileContext& tile, int32_t scratch, const CStateLook& look, double weight)
{
    CLinearBitmapDC* target = tile.bitmap;
    CLinearBitmapDC* aside = tile.scratch[scratch];
    if (aside == nullptr)
        return;
    tile.imageSetRange = look.imageSetRange;
    if (weight <= kMinLookWeight)
        return;
    aside->copyRect(*target, tile.clip);
    tile.bitmap = aside;
    drawLook(tile, &look);
    tile.bitmap = target;
    target->blendFrom(*aside, tile.clip, weight);
}

void CView::renderInto(CTileContext& tile)
{
    CLinearBitmapDC* const ground = tile.bitmap;
    if (ground == nullptr)
        return;
    const double opacity = getCumulativeOpacity();
    CLinearBitmapDC* translucent = opacity < kOpaqueOpacity ? tile.scratch[kTranslucentScratch] : nullptr;
    if (translucent != nullptr) {
        translucent->copyRect(*ground, tile.clip);
        tile.bitmap = translucent;
    }

    const CStateData* data = getStateData();
    if (data == nullptr || !data->isLookMorphing) {
        drawLook(tile, data != nullptr ? &data->currentLook : nullptr);
    } else {
        const double position = data->morphPosition;
        blendLook(tile, kCurrentLookScratch, data->currentLook, 1.0 - position);
        blendLook(tile, kTargetLookScratch, data->targetLook, position);
    }
    tile.bitmap = ground;

    if (isDebugArea())
        drawSlotHighlight(tile, 1);
    if (translucent != nullptr)
        ground->blendFrom(*translucent, tile.clip, opacity);
}

} // namespace zel
