#pragma once
// Main thread only (the editor's), but for the render workers it starts.
//
// The render workers of a window's paints. The main thread renders cells of
// the render list beside them and, once the list is empty, does not wait for
// a worker still drawing a cell (one off the processor on a busy machine may
// not run again for many milliseconds): it draws that cell too, into memory
// of its own, and the first to finish is kept. The main thread's drawing
// shows in this paint; a worker that finished first leaves its cell as
// shown. A worker overtaken still finishes its cell, in the cell's own
// memory, from the same views: until it has (CLateWork settles it before
// anything changes them) the cell and its views are left as they are.

#include "Core/CArray.h"
#include "Core/CError.h"
#include "Core/CLateWork.h"
#include "Core/CMemPool.h"
#include "Graphics/CLinearBitmapDC.h"
#include "UI/Views/CSectorMap.h"
#include "UI/Views/CTileContext.h"

#include <memory>

namespace zel {

class CWindowRenderer;
class CWorkerThreadPool;

class CCellTakeover : public CLateWork {
public:
    // `window` (not owned) outlives this object.
    explicit CCellTakeover(CWindowRenderer& window);
    // Settles: waits for a worker still drawing.
    ~CCellTakeover() override;
    CCellTakeover(const CCellTakeover&) = delete;
    CCellTakeover& operator=(const CCellTakeover&) = delete;

    // A new paint: forgets the cells the last one took over.
    void beginPaint();
    // Renders the window grid's render list on this thread and on `threads`
    // workers, and returns once every cell is drawn, without waiting for a
    // worker. An error: no worker could be started (the list keeps what was
    // not rendered).
    CError* render(int32_t threads);
    // The tile that shows the cell in this paint: this thread's drawing of a
    // cell it took over, else the cell's own.
    CLinearBitmapDC& shownTile(CSectorMap::CCell& cell);
    // Cells this paint took over from a worker that had not finished them.
    int32_t takenOverCount() const { return taken_.count(); }

    // Waits for the workers of the last paint.
    void settleLateWork() override;

private:
    // A cell drawn by this thread: the tile and the working storage; the
    // static cache and cached list of a cell whose cache did not hold its
    // views.
    struct CSpare : public CZelMemAllocator {
        CLinearBitmapDC tile;
        CLinearBitmap staticCache;
        CSectorMap::CViewList cachedList;
        CLinearBitmapDC layers[CTileContext::kScratchCount];
        CArray<CPixelRect, 4> occlusionRects[2];
    };
    struct CTaken {
        CSectorMap::CCell* cell = nullptr;
        CSpare* spare = nullptr;
    };

    // Draws every cell a worker is still drawing, unless the worker
    // finishes first.
    void takeOverUnfinished();
    CSpare* freeSpare();
    // One spare for each worker of a paint, its tile and cache of the
    // grid's cell size: made by the paints after the first (which keeps to
    // its own work), so that a warm paint's takeover takes nothing from the
    // heap.
    void makeSpares(int32_t count);

    CWindowRenderer& window_;
    // Lent workers only during a paint, and while one runs late.
    std::unique_ptr<CWorkerThreadPool> pool_;
    bool late_ = false;
    bool renderedBefore_ = false;
    CArray<CTaken, 4> taken_;
    CArray<CSpare*, 4> spares_; // owned
};

} // namespace zel
