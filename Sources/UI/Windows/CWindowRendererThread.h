#pragma once
// A render worker of one paint: runs on a worker thread of the paint's pool
// and renders cells of its window's render list until none is left. It
// touches only the cells it takes. The main thread does not wait for it:
// once the list is empty, a cell the worker is still drawing is drawn by the
// main thread too, into memory of its own (CCellTakeover), and whichever
// finishes first is kept.

#include "Core/CWorkerThread.h"
#include "UI/Views/CSectorMap.h"

#include <atomic>
#include <cstdint>

namespace zel {

class CWindowRenderer;

class CWindowRendererThread : public CWorkerThread {
public:
    enum class CellState : uint8_t { None, Rendering, Rendered, TakenOver };

    // `window` is not owned and outlives the paint.
    explicit CWindowRendererThread(CWindowRenderer* window) : window_(window) {}

    CError* run() override;

    // The worker's side, under the grid's render lock: it takes `cell`.
    void beginCell(CSectorMap::CCell* cell);
    // The worker's side: its cell is drawn; false when the main thread had
    // taken it over first (this drawing is then dropped).
    bool finishCell();
    // The main thread's side, under the render lock: the cell being drawn
    // (null: none), and whether its cache held its views when taken.
    CSectorMap::CCell* cellInProgress(bool& cached) const;
    // The main thread's side: it has drawn the cell itself; false when the
    // worker finished first (the main thread's drawing is then dropped).
    bool takeOver();

private:
    CWindowRenderer* window_;
    CSectorMap::CCell* cell_ = nullptr; // under the render lock
    bool cached_ = false;               // under the render lock
    std::atomic<CellState> state_{CellState::None};
};

} // namespace zel
