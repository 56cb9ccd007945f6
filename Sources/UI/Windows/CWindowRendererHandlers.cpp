// The handlers of the window's class binding and the operations its life
// cycle calls, in their neutral form: each area of the window (placement and
// scale, native window, render loop, input, activation, closing) replaces
// its own bodies here as it is built. Until then an event is accepted and
// does nothing.

#include "UI/Windows/CWindowRenderer.h"

namespace zel {

// activation and popups
CError* CWindowRenderer::onActivateWindow()
{
    return nullptr;
}

// cursor and auto-click
CError* CWindowRenderer::onAutoClickTimer()
{
    return nullptr;
}

// closing
CError* CWindowRenderer::onCloseApp()
{
    return nullptr;
}

// closing
CError* CWindowRenderer::onCloseWindow()
{
    return nullptr;
}

// activation and popups
CError* CWindowRenderer::onConstrainWindow()
{
    return nullptr;
}

// activation and popups
CError* CWindowRenderer::onDeactivateTimer()
{
    return nullptr;
}

// activation and popups
CError* CWindowRenderer::onDeactivateWindow()
{
    return nullptr;
}

// cursor and auto-click
CError* CWindowRenderer::onDropFiles(CAttrMap&)
{
    return nullptr;
}

// activation and popups
CError* CWindowRenderer::onMinimizeWindow()
{
    return nullptr;
}

// cursor and auto-click
CError* CWindowRenderer::onMoveMouseCursor(CAttrMap&)
{
    return nullptr;
}

// closing
CError* CWindowRenderer::onPerformCloseWindow()
{
    return nullptr;
}

// activation and popups
CError* CWindowRenderer::onPopupChanged(CAttrMap&)
{
    return nullptr;
}

// activation and popups
CError* CWindowRenderer::onPopupClose()
{
    return nullptr;
}

// activation and popups
CError* CWindowRenderer::onPopupPositionTimer()
{
    return nullptr;
}

// cursor and auto-click
CError* CWindowRenderer::onResetAutoClick()
{
    return nullptr;
}

// cursor and auto-click
CError* CWindowRenderer::onWrapAroundMouseCursor()
{
    return nullptr;
}

} // namespace zel
