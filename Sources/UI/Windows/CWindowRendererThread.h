#pragma once
// A render worker of one paint: runs on a worker thread of the paint's pool
// and renders cells of its window's render list until none is left. It
// touches only the cells it takes; the window's main thread waits for it
// before the cells are copied to the screen.

#include "Core/CWorkerThread.h"

namespace zel {

class CWindowRenderer;

class CWindowRendererThread : public CWorkerThread {
public:
    // `window` is not owned and outlives the paint.
    explicit CWindowRendererThread(CWindowRenderer* window) : window_(window) {}

    CError* run() override;

private:
    CWindowRenderer* window_;
};

} // namespace zel
