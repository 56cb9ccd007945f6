// The cell work of a paint: which views draw into a dirty cell, drawing
// them into the cell's tile, and the render list the main thread and the
// render workers share. Every visible view of a cell is drawn whole, in
// z-order, with no cache of the cell's static views and no occlusion.

#include "UI/Views/CTileContext.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "UI/Windows/CWindowRenderer.h"

#include <mutex>

namespace zel {

namespace {

// Views below this opacity, or not larger than this many pixels each way,
// are not drawn.
constexpr double kMinDrawOpacity = 0.005;
constexpr double kMinDrawSide = 0.1;
// The draw rectangle of a view: its frame clipped to its clip rectangle.
constexpr int32_t kFrameSlot = 1;

// A context drawing into the cell's tile, clipped to `clip` (relative to
// the cell).
CTileContext cellContext(CSectorMap::CCell& cell, const CPixelRect& clip)
{
    CTileContext tile;
    tile.bitmap = &cell.tile;
    tile.originX = cell.windowRect.x;
    tile.originY = cell.windowRect.y;
    tile.clip = clip;
    for (int32_t i = 0; i < CTileContext::kScratchCount; ++i)
        tile.scratch[i] = &cell.layers[i];
    return tile;
}

bool isDrawable(const CView& view)
{
    if (!view.isEffectivelyVisible() || !(view.getCumulativeOpacity() >= kMinDrawOpacity))
        return false;
    const CViewRect& placed = view.getPlacedRect();
    return placed.width > kMinDrawSide && placed.height > kMinDrawSide;
}

} // namespace

void CWindowRenderer::prepareCell(CSectorMap::CCell& cell)
{
    cell.renderRegion = cell.localRect;
    cell.drawViews.clear();
    cell.drawRects.clear();
    cell.drawOpaqueRects.clear();
    CTileContext tile = cellContext(cell, cell.renderRegion);
    for (auto& list : cell.views) {
        for (CView* view : list.value) {
            CPixelRect drawRect;
            if (!isDrawable(*view) || !view->clipSlotToContext(kFrameSlot, tile, drawRect))
                continue;
            // A view prepares its layers once per paint, whatever the number
            // of cells it covers.
            if (view->getLayersStamp() < paintCount_) {
                view->setLayersStamp(-1);
                view->setDrawDisabled(view->isDisabledInTree());
                const bool hasContent = view->prepareLayers(tile);
                view->setLayersStamp(paintCount_);
                if (!hasContent)
                    continue;
            }
            sectorMap_->pixelTotal() += uint64_t(drawRect.width) * uint64_t(drawRect.height);
            cell.drawViews.add(view);
            cell.drawRects.add(drawRect);
            cell.drawOpaqueRects.add(CPixelRect{});
        }
    }
}

void CWindowRenderer::renderCell(CSectorMap::CCell& cell)
{
    CTileContext tile = cellContext(cell, cell.renderRegion);
    for (int32_t i = 0; i < cell.drawViews.count(); ++i) {
        tile.clip = cell.drawRects[i];
        cell.drawViews[i]->renderInto(tile);
    }
    cell.dirtyRect = CViewRect{};
}

bool CWindowRenderer::renderNextCell()
{
    CSectorMap::CCell* cell = nullptr;
    bool more = false;
    {
        std::lock_guard<CSpinLock> guard(sectorMap_->renderLock());
        CArray<CSectorMap::CCell*, 8>& waiting = sectorMap_->renderList();
        if (waiting.isEmpty())
            return false;
        cell = waiting[waiting.count() - 1];
        waiting.resize(waiting.count() - 1);
        sectorMap_->renderedList().add(cell);
        more = !waiting.isEmpty();
    }
    renderCell(*cell);
    return more;
}

} // namespace zel
