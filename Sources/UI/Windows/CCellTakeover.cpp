/*
 * Renders a window's cells on the calling thread and on pool workers, then draws again, into spare
 * memory, the cells whose workers have not finished. `render` queues the workers, helps to empty
 * the shared list and passes to `takeOverUnfinished`, which notes each cell won in `taken_`;
 * `shownTile` reads that list to choose the tile to show. `late_` carries a still busy pool over
 * to the next `settleLateWork`, which has to run before the pool is given new tasks.
 */
#include "UI/Windows/CCellTakeover.h"

#include "Core/CWorkerThreadPool.h"
#include "UI/Windows/CCellTarget.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowRendererThread.h"
#include "UI/Windows/WindowPlacement.h"

#include <mutex>

namespace zel {

CCellTakeover::CCellTakeover(CWindowRenderer& window) : window_(window), pool_(std::make_unique<CWorkerThreadPool>())
{
}

CCellTakeover::~CCellTakeover()
{
    settleLateWork();
    for (CSpare* spare : spares_)
        delete spare;
}

void CCellTakeover::beginPaint()
{
    // Emptying the list is also what frees the spares: `freeSpare` counts a spare as in use while
    // an entry here names it.
    taken_.clear();
}

CError* CCellTakeover::render(int32_t threads)
{
    settleLateWork();
    if (renderedBefore_)
        makeSpares(threads);
    renderedBefore_ = true;
    CError* err = nullptr;
    for (int32_t i = 0; i < threads && err == nullptr; ++i)
        err = pool_->addTask(new CWindowRendererThread(&window_));
    if (err != nullptr) {
        pool_->finish();
        return CError::add(err, ZEL_HERE);
    }
    pool_->startTasks();
    while (window_.renderNextCell()) {
    }
    // Every cell is taken: a worker not awake yet would find none.
    pool_->withdrawUnbegun();
    takeOverUnfinished();
    if (pool_->hasBusyWorkers()) {
        // An overtaken worker still draws: settled before anything changes
        // what it reads.
        late_ = true;
        CLateWork::add(this);
        return nullptr;
    }
    err = pool_->run(/*returnErrors=*/true);
    pool_->finish();
    return err != nullptr ? CError::add(err, ZEL_HERE) : nullptr;
}

void CCellTakeover::takeOverUnfinished()
{
    CSectorMap* grid = window_.getSectorMap();
    for (int32_t i = 0; i < pool_->count(); ++i) {
        CPersistentThread* thread = pool_->thread(i);
        // The cast holds because `render` adds no other kind of task to this pool.
        auto* worker = static_cast<CWindowRendererThread*>(thread->task);
        bool cached = false;
        CSectorMap::CCell* cell = nullptr;
        {
            // The cell and its `cached` flag are read under one lock, so they belong together; the
            // lock is let go before the long drawing below.
            std::lock_guard<CShortLock> guard(grid->renderLock());
            cell = worker->cellInProgress(cached);
        }
        if (cell == nullptr)
            continue;
        CSpare* spare = freeSpare();
        CCellTarget target;
        target.tile = &spare->tile;
        target.scratch = spare->layers;
        target.occlusionRects = spare->occlusionRects;
        target.cached = cached;
        // A cached cell's cache is only read; an uncached one builds its own.
        if (cached) {
            target.staticCache = &cell->staticCache;
            target.cachedList = &cell->cachedList;
        } else {
            spare->cachedList.clear();
            target.staticCache = &spare->staticCache;
            target.cachedList = &spare->cachedList;
        }
        // What lies outside the region drawn is the cell's as it stands:
        // pixels the worker does not write.
        CError::release(
            spare->tile.resize(cell->tile.width(), cell->tile.height(), CLinearBitmap::NewPixels::Uncleared));
        // Shown in the cell's place.
        spare->tile.tile = cell->tile.tile;
        spare->tile.scale = cell->tile.scale;
        spare->tile.gridUnit = cell->tile.gridUnit;
        CPixelRectList outside;
        // The resized tile holds undefined pixels, so all that the drawing leaves out must be
        // copied. With a 100 by 100 tile and a region over its left 60 columns, the right 40 are
        // copied.
        subtractRect(spare->tile.bounds(), cell->renderRegion, outside);
        for (const CPixelRect& r : outside)
            spare->tile.blit(cell->tile, 0, 0, r);
        window_.renderCellInto(*cell, target);
        // False means the worker finished first: the spare stays unlisted, and the next cell may
        // use it.
        if (worker->takeOver())
            taken_.add(CTaken{cell, spare});
    }
}

CCellTakeover::CSpare* CCellTakeover::freeSpare()
{
    for (CSpare* spare : spares_) {
        bool inUse = false;
        for (const CTaken& taken : taken_)
            inUse = inUse || taken.spare == spare;
        if (!inUse)
            return spare;
    }
    // Spares are held by pointer, so adding one does not move those `taken_` points to.
    auto* spare = new CSpare;
    spares_.add(spare);
    return spare;
}

void CCellTakeover::makeSpares(int32_t count)
{
    while (spares_.count() < count)
        spares_.add(new CSpare);
    const CSectorMap* grid = window_.getSectorMap();
    for (CSpare* spare : spares_) {
        // A failed resize is dropped here, as `takeOverUnfinished` sizes the tile again before
        // drawing.
        CError::release(spare->tile.resize(grid->getCellWidth(), grid->getCellHeight(),
                                           CLinearBitmap::NewPixels::Uncleared));
        CError::release(spare->staticCache.resize(grid->getCellWidth(), grid->getCellHeight(),
                                                  CLinearBitmap::NewPixels::Uncleared));
    }
}

CLinearBitmapDC& CCellTakeover::shownTile(CSectorMap::CCell& cell)
{
    // A spare's tile stands for the cell only until `beginPaint`; after that it may be drawn over
    // with another cell.
    for (const CTaken& taken : taken_)
        if (taken.cell == &cell)
            return taken.spare->tile;
    return cell.tile;
}

void CCellTakeover::settleLateWork()
{
    if (!late_)
        return;
    late_ = false;
    // The pool's end waits for the overtaken workers: their cells then hold
    // the same drawing as the one shown.
    pool_->finish();
    CLateWork::remove(this);
}

} // namespace zel
