// CWindowRenderer: the cell work of a paint. The preparation chooses, on the
// main thread, which views draw into a cell and where; the rendering draws
// them into the cell's tile, keeping the pixels of the static views below
// the first dynamic view in the cell's static cache and leaving out what
// later opaque views cover.

#include "Graphics/CLinearBitmapDC.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CTileContext.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CCellTarget.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowRendererThread.h"
#include "UI/Windows/WindowPlacement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace zel {

namespace {

// Views below this opacity, or not larger than this many pixels each way,
// are not drawn.
constexpr double kMinDrawnOpacity = 0.005;
constexpr double kMinDrawnSide = 0.1;
// A view hides what lies below its opaque rectangle only when it and its
// drawing are at least this opaque.
constexpr double kOpaqueAt = 0.99;

// The cell's dirty rectangle grown to whole pixels, relative to the cell and
// cut to it (width and height 0 when nothing is left). Cut while still in
// doubles, so that no far-off rectangle overflows a pixel coordinate.
CPixelRect dirtyClip(const CSectorMap::CCell& cell)
{
    const CViewRect& dirty = cell.dirtyRect;
    const CPixelRect& bounds = cell.localRect;
    const double originX = cell.windowRect.x, originY = cell.windowRect.y;
    const double left = std::max(std::floor(dirty.x) - originX, double(bounds.x));
    const double top = std::max(std::floor(dirty.y) - originY, double(bounds.y));
    const double right = std::min(std::ceil(dirty.x + dirty.width) - originX, double(bounds.right()));
    const double bottom = std::min(std::ceil(dirty.y + dirty.height) - originY, double(bounds.bottom()));
    if (!(right > left) || !(bottom > top))
        return CPixelRect{};
    return CPixelRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

// A tile context drawing into the target's tile, placed as the cell, within
// the clip.
CTileContext cellContext(const CSectorMap::CCell& cell, const CCellTarget& target, const CPixelRect& clip)
{
    CTileContext tile;
    tile.bitmap = target.tile;
    tile.originX = cell.windowRect.x;
    tile.originY = cell.windowRect.y;
    tile.clip = clip;
    for (int32_t i = 0; i < CTileContext::kScratchCount; ++i)
        tile.scratch[i] = &target.scratch[i];
    return tile;
}

bool isDrawable(const CView& view)
{
    if (!view.isEffectivelyVisible() || !(view.getCumulativeOpacity() >= kMinDrawnOpacity))
        return false;
    const CViewRect& placed = view.getPlacedRect();
    return placed.width > kMinDrawnSide && placed.height > kMinDrawnSide;
}

// Draws entry i of the draw list once for each part of its draw rectangle
// that no later opaque view covers (up to the first dynamic view, which
// may change what lies above it).
void renderUncovered(const CSectorMap::CCell& cell, const CCellTarget& target, CTileContext& tile, int32_t i)
{
    CPixelRectList* left = &target.occlusionRects[0];
    CPixelRectList* next = &target.occlusionRects[1];
    left->clear();
    left->add(cell.drawRects[i]);
    for (int32_t j = i + 1; j < cell.drawViews.count() && !cell.drawViews[j]->isDynamic(); ++j) {
        const CPixelRect& opaque = cell.drawOpaqueRects[j];
        if (opaque.isEmpty())
            continue;
        next->clear();
        for (const CPixelRect& r : *left)
            subtractRect(r, opaque, *next);
        std::swap(left, next);
        if (left->isEmpty())
            return;
    }
    for (const CPixelRect& r : *left) {
        tile.clip = r;
        cell.drawViews[i]->renderInto(tile);
    }
}

// Clears rect of the tile to transparent black. A cell drawn without its
// cache starts from nothing: where no view draws, neither fresh memory nor
// an earlier paint (at another scale, before a view moved away) may show.
void clearRegion(CLinearBitmap& tile, const CPixelRect& rect)
{
    const CPixelRect r = rect.intersect(tile.bounds());
    if (tile.isEmpty() || r.isEmpty())
        return;
    tile.forEachSpan(r, [&tile](int32_t x, int32_t y, int32_t n) {
        std::memset(tile.pixelAt(x, y), 0, size_t(n) * CLinearBitmap::kBytesPerPixel);
    });
}

} // namespace

void CWindowRenderer::prepareCell(CSectorMap::CCell& cell)
{
    cell.renderRegion = cell.cachedList.isEmpty() ? cell.localRect : dirtyClip(cell);
    cell.drawViews.clear();
    cell.drawRects.clear();
    cell.drawOpaqueRects.clear();
    CTileContext tile = cellContext(cell, CCellTarget::ofCell(cell), cell.renderRegion);
    uint64_t pixels = 0;
    for (auto& level : cell.views) {
        for (CView* view : level.value) {
            if (!isDrawable(*view))
                continue;
            CPixelRect drawRect;
            if (!view->clipSlotToContext(1, tile, drawRect))
                continue;
            if (view->getLayersStamp() < paintCount_) {
                // Invalidations while the view prepares are part of this paint.
                view->setLayersStamp(-1);
                view->setDrawDisabled(view->isDisabledInTree());
                view->selectShownLookColorState();
                view->setHasContent(view->prepareLayers(tile));
                view->setLayersStamp(paintCount_);
            }
            if (!view->hasContent())
                continue;
            CPixelRect opaque;
            const bool hides = view->getCumulativeOpacity() >= kOpaqueAt &&
                               view->getCumulativeDrawOpacity() >= kOpaqueAt && view->getOpaqueRect(1, tile, opaque) &&
                               view->getOpaqueness() >= kOpaqueAt;
            // The view covers no more than it draws.
            opaque = hides ? opaque.intersect(drawRect) : CPixelRect{};
            if (opaque.isEmpty())
                opaque = CPixelRect{};
            pixels += uint64_t(drawRect.width) * uint64_t(drawRect.height);
            cell.drawViews.add(view);
            cell.drawRects.add(drawRect);
            cell.drawOpaqueRects.add(opaque);
        }
    }
    if (sectorMap_ != nullptr)
        sectorMap_->pixelTotal() += pixels;
}

void CWindowRenderer::renderCell(CSectorMap::CCell& cell)
{
    renderCellInto(cell, CCellTarget::ofCell(cell));
    cell.dirtyRect = CViewRect{};
}

void CWindowRenderer::renderCellInto(const CSectorMap::CCell& cell, const CCellTarget& target)
{
    CTileContext tile = cellContext(cell, target, cell.renderRegion);
    CLinearBitmapDC& bitmap = *target.tile;
    const bool cached = target.cached;
    bool saved = cached;
    bool skipping = cached;
    if (cached)
        bitmap.blit(*target.staticCache, 0, 0, cell.renderRegion);
    else
        clearRegion(bitmap, cell.renderRegion);
    const int32_t count = cell.drawViews.count();
    for (int32_t i = 0; i < count; ++i) {
        CView* view = cell.drawViews[i];
        if (view->isDynamic()) {
            if (!saved) {
                target.staticCache->copyFrom(bitmap);
                saved = true;
            }
            tile.clip = cell.drawRects[i];
            view->renderInto(tile);
            skipping = false;
            continue;
        }
        // Skipping only while cached: the cached list is the cell's own.
        if (skipping && cell.cachedListHolds(view))
            continue;
        // A view the cache lacks may cover cached views above it: those are
        // drawn again.
        skipping = false;
        if (!saved)
            target.cachedList->add(view);
        renderUncovered(cell, target, tile, i);
    }
    if (!saved && !target.cachedList->isEmpty())
        target.staticCache->copyFrom(bitmap);
}

bool CWindowRenderer::renderNextCell()
{
    return renderNextCell(nullptr);
}

bool CWindowRenderer::renderNextCell(CWindowRendererThread* worker)
{
    if (sectorMap_ == nullptr)
        return false;
    CSectorMap::CCell* cell = nullptr;
    bool more = false;
    {
        std::lock_guard<CShortLock> guard(sectorMap_->renderLock());
        CArray<CSectorMap::CCell*, 8>& waiting = sectorMap_->renderList();
        if (waiting.isEmpty())
            return false;
        more = waiting.count() >= 2;
        cell = waiting[waiting.count() - 1];
        waiting.removeAt(waiting.count() - 1);
        sectorMap_->renderedList().add(cell);
        if (worker != nullptr)
            worker->beginCell(cell);
    }
    renderCell(*cell);
    if (worker != nullptr)
        worker->finishCell();
    return more;
}

} // namespace zel
