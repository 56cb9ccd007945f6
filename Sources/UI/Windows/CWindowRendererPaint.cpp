// The paint: every dirty cell of the tile grid prepared, rendered (on the
// main thread alone or with render workers when the work is large) and
// copied into the content view.

#include "Core/CLateWork.h"
#include "Core/CLoadTime.h"
#include "UI/CPlatformViewPresenter.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CCellTakeover.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowRendererThread.h"
#include "UI/Windows/CWindowSharedData.h"
#include "UI/Windows/RenderLoopMath.h"

#include <cmath>
#include <cstdio>

namespace zel {

namespace {

// A rectangle narrower or lower than this covers no cell.
constexpr double kMinCoveredSide = 0.00001;

// The smallest rectangle holding both; an empty one adds nothing.
CPixelRect unite(const CPixelRect& a, const CPixelRect& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const int32_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    return CPixelRect{left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

} // namespace

CError* CWindowRenderer::onPaint(CAttrMap& args)
{
    const uint64_t startNanos = monotonicNanos();
    // A worker of an earlier paint may still read the views this paint
    // changes.
    CLateWork::settleAll();
    if (CError* err = beginPaint())
        return CError::add(err, ZEL_HERE, getFullName());
    if (sectorMap_ == nullptr)
        return nullptr;
    collectDirtyCells();
    if (CError* err = renderCells())
        return CError::add(err, ZEL_HERE, getFullName());
    blitCells(CUIRect{args.readFinite("x"), args.readFinite("y"), args.readFinite("width"),
                      args.readFinite("height")});
    if (paintCount_ == 1) {
        char line[160];
        std::snprintf(line, sizeof line, "First render time: %.4f s @ %.4f s",
                      double(monotonicNanos() - startNanos) * 1e-9, secondsSinceLoad());
        logWithName(line);
    }
    // Making the view layer-backed has no counterpart here: the flag is only
    // consumed.
    layerSwitch_ = 0;
    return nullptr;
}

CError* CWindowRenderer::beginPaint()
{
    if (CWindowSharedData* shared = getSharedData()) {
        shared->updateCurrentTime();
        shared->setLatestPaintTime(shared->getCurrentTime());
        CHIDInfo& input = shared->getHIDInfo();
        input.paintPointerX = input.pointerX;
        input.paintPointerY = input.pointerY;
    }
    if (++paintCount_ == 1) {
        // Nothing was scaled from the real backing factor before.
        if (CError* err = updateScale(false, RescalePlace::Restore))
            return CError::add(err, ZEL_HERE, getFullName());
        if (CError* err = raiseEvent(CString(kRenderEvent)))
            return CError::add(err, ZEL_HERE, getFullName());
    }
    if (CError* err = processViewAreaUpdates())
        return CError::add(err, ZEL_HERE, getFullName());
    if (paintCount_ == 1)
        CError::logAndRelease(applyNativeFrame());
    return nullptr;
}

void CWindowRenderer::collectDirtyCells()
{
    CLateWork::settleAll();
    CSectorMap& grid = *sectorMap_;
    grid.renderList().clear();
    grid.renderedList().clear();
    grid.pixelTotal() = 0;
    grid.viewDrawTotal() = 0;
    // Ascending keys: the top row first, each row from the left.
    for (auto& entry : grid.dirtyCells()) {
        CSectorMap::CCell* cell = grid.getCell(entry.key & 0xFFFF, entry.key >> 16);
        if (cell == nullptr)
            continue;
        prepareCell(*cell);
        // A cell nothing draws into any more is rendered too: cleared, and
        // its dirty rectangle with it.
        grid.renderList().add(cell);
        grid.viewDrawTotal() += cell->drawViews.count();
    }
    grid.dirtyCells().clear();
}

CError* CWindowRenderer::renderCells()
{
    CSectorMap& grid = *sectorMap_;
    if (cellTakeover_ != nullptr)
        cellTakeover_->beginPaint();
    if (grid.renderList().isEmpty())
        return nullptr;
    const uint32_t processors = RenderLoopMath::processorCount();
    const int32_t maxExtra = RenderLoopMath::maxExtraThreads(processors);
    CError* err = finishLayerPreparations(maxExtra);
    if (err == nullptr) {
        const int32_t threads = RenderLoopMath::extraThreads(grid.viewDrawTotal(), grid.pixelTotal(), processors);
        grid.pixelTotal() = uint64_t(grid.viewDrawTotal()) * RenderLoopMath::kWorkPerViewDraw + grid.pixelTotal();
        if (threads > 0) {
            if (cellTakeover_ == nullptr)
                cellTakeover_ = std::make_unique<CCellTakeover>(*this);
            err = cellTakeover_->render(threads);
        } else {
            // Cells are taken from the end: the bottom-right one first.
            while (renderNextCell()) {
            }
        }
    }
    if (err != nullptr) {
        // The dirty set is empty by now: what was not rendered is drawn at
        // the next tick instead of staying stale.
        std::lock_guard<CShortLock> guard(grid.renderLock());
        for (CSectorMap::CCell* cell : grid.renderList())
            grid.dirtyCells().findOrInsert(cell->key())->value = 1;
        grid.renderList().clear();
        return CError::add(err, ZEL_HERE, getFullName());
    }
    return nullptr;
}

void CWindowRenderer::blitCells(const CUIRect& paintRect)
{
    CSectorMap& grid = *sectorMap_;
    const double ratio = getPixelRatio();
    const CViewRect scaled{paintRect.x * ratio, paintRect.y * ratio, paintRect.width * ratio,
                           paintRect.height * ratio};
    const CPixelRect asked{int32_t(std::round(scaled.x)), int32_t(std::round(scaled.y)),
                           int32_t(std::round(scaled.width)), int32_t(std::round(scaled.height))};
    const CPixelRect rendered = RenderLoopMath::snappedDirtyRect(grid);
    const CPixelRect area = unite(asked, rendered);
    grid.dirtyRect() = CViewRect{};
    // The platform shows only the part it asked for (an exposure of what
    // another window uncovered, say), while the cells rendered now hold
    // every repaint request taken since the last frame: what lies outside
    // reaches the screen with the next paint, as the frame tick would have
    // asked, or it would stay stale.
    if (!rendered.isEmpty() && !asked.contains(rendered))
        invalidateNativeRect(rendered, 1.0, 1.0);
    if (contentView_ == kNoView || !(scaled.width >= kMinCoveredSide) || !(scaled.height >= kMinCoveredSide))
        return;
    CPlatformViewPresenter presenter(contentView_);
    const CSectorMap::CCellRange range = grid.getCellRange(scaled);
    for (int32_t row = range.firstRow; row <= range.lastRow; ++row) {
        for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column) {
            CSectorMap::CCell* cell = grid.getCell(column, row);
            if (cell == nullptr)
                continue;
            const CPixelRect part = area.intersect(cell->windowRect);
            if (part.isEmpty())
                continue;
            CLinearBitmapDC& tile = cellTakeover_ != nullptr ? cellTakeover_->shownTile(*cell) : cell->tile;
            tile.drawToView(&presenter, part);
        }
    }
}

CError* CWindowRenderer::finishLayerPreparations(int32_t maxExtraThreads)
{
    if (CWindowSharedData* shared = getSharedData())
        shared->prepareQueuedLayers(maxExtraThreads);
    return nullptr;
}

} // namespace zel
