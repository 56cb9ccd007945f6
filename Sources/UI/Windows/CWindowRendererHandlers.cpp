// The handlers of the window's class binding and the operations its life
// cycle calls, in their neutral form: each area of the window (placement and
// scale, native window, render loop, input, activation, closing) replaces
// its own bodies here as it is built. Until then an event is accepted and
// does nothing.

#include "UI/Windows/CWindowRenderer.h"

namespace zel {

// key dispatch
CError* CWindowRenderer::onChangeKeyFocus(CAttrMap&)
{
    return nullptr;
}

// key dispatch
CError* CWindowRenderer::onFocusLost()
{
    return nullptr;
}

// key dispatch
CError* CWindowRenderer::onKeyPress(CAttrMap&)
{
    return nullptr;
}

// key dispatch
CError* CWindowRenderer::onKeyRelease(CAttrMap&)
{
    return nullptr;
}

// mouse dispatch
CError* CWindowRenderer::onMouseButton(CAttrMap&)
{
    return nullptr;
}

// mouse dispatch
CError* CWindowRenderer::onMouseExit()
{
    return nullptr;
}

// mouse dispatch
CError* CWindowRenderer::onMouseMove(CAttrMap&)
{
    return nullptr;
}

// mouse dispatch
CError* CWindowRenderer::onMouseWheel(CAttrMap&)
{
    return nullptr;
}

// mouse dispatch
CError* CWindowRenderer::onMouseXButton(CAttrMap&)
{
    return nullptr;
}

// render loop
CError* CWindowRenderer::onPaint(CAttrMap&)
{
    return nullptr;
}

// render loop
CError* CWindowRenderer::onRenderTimer()
{
    return nullptr;
}

} // namespace zel
