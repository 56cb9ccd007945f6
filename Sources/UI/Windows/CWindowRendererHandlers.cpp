// The handlers of the window's class binding and the operations its life
// cycle calls, in their neutral form: each area of the window (placement and
// scale, native window, render loop, input, activation, closing) replaces
// its own bodies here as it is built. Until then an event is accepted and
// does nothing.

#include "UI/Windows/CWindowRenderer.h"

namespace zel {

// render loop
CError* CWindowRenderer::onPaint(CAttrMap&)
{
    return nullptr;
}

} // namespace zel
