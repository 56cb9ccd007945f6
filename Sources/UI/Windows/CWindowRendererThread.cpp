/*
 * Draws cells until the window's renderNextCell returns false, and settles who keeps a cell drawn
 * twice. beginCell sets the state to Rendering; finishCell and takeOver then compete to move it
 * on, and only the first succeeds.
 */
#include "UI/Windows/CWindowRendererThread.h"

#include "UI/Windows/CWindowRenderer.h"

namespace zel {

CError* CWindowRendererThread::run()
{
    while (window_->renderNextCell(this)) {
    }
    return nullptr;
}

void CWindowRendererThread::beginCell(CSectorMap::CCell* cell)
{
    cell_ = cell;
    cached_ = !cell->cachedList.isEmpty();
    // Relaxed order is enough because the render lock, held here, passes the cell fields to
    // cellInProgress.
    state_.store(CellState::Rendering, std::memory_order_relaxed);
}

bool CWindowRendererThread::finishCell()
{
    CellState expected = CellState::Rendering;
    return state_.compare_exchange_strong(expected, CellState::Rendered, std::memory_order_acq_rel);
}

CSectorMap::CCell* CWindowRendererThread::cellInProgress(bool& cached) const
{
    if (state_.load(std::memory_order_acquire) != CellState::Rendering)
        return nullptr;
    cached = cached_;
    return cell_;
}

bool CWindowRendererThread::takeOver()
{
    CellState expected = CellState::Rendering;
    return state_.compare_exchange_strong(expected, CellState::TakenOver, std::memory_order_acq_rel);
}

} // namespace zel
