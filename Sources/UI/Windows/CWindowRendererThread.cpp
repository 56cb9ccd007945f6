#include "UI/Windows/CWindowRendererThread.h"

#include "UI/Windows/CWindowRenderer.h"

namespace zel {

CError* CWindowRendererThread::run()
{
    while (window_->renderNextCell()) {
    }
    return nullptr;
}

} // namespace zel
