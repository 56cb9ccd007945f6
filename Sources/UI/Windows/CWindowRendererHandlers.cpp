// The handlers of the window's class binding and the operations its life
// cycle calls, in their neutral form: each area of the window (placement and
// scale, native window, render loop, input, activation, closing) replaces
// its own bodies here as it is built. Until then an event is accepted and
// does nothing.

#include "UI/Windows/CWindowRenderer.h"

namespace zel {

// placement and scale
CError* CWindowRenderer::attrIsRetinaMode(CAttrValue&)
{
    return nullptr;
}

// placement and scale: for now the window is where "x" and "y" say, once
// it is initialised
CError* CWindowRenderer::attrPos(CAttrValue&)
{
    if (getStage() < kStageChildrenInitialised)
        return nullptr;
    positionX_ = getAttrDouble(CString("x"));
    positionY_ = getAttrDouble(CString("y"));
    return nullptr;
}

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

// key dispatch
CError* CWindowRenderer::onChangeKeyFocus(CAttrMap&)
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

// native window
CError* CWindowRenderer::onContentReady()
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

// activation and popups
CError* CWindowRenderer::onMinimizeWindow()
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

// cursor and auto-click
CError* CWindowRenderer::onMoveMouseCursor(CAttrMap&)
{
    return nullptr;
}

// render loop
CError* CWindowRenderer::onPaint(CAttrMap&)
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

// render loop
CError* CWindowRenderer::onRenderTimer()
{
    return nullptr;
}

// cursor and auto-click
CError* CWindowRenderer::onResetAutoClick()
{
    return nullptr;
}

// placement and scale
CError* CWindowRenderer::onUpdateActualPosTimer()
{
    return nullptr;
}

// placement and scale
CError* CWindowRenderer::onUpdatePixelSize()
{
    return nullptr;
}

// placement and scale
CError* CWindowRenderer::onUpdateWindowBounds(CAttrMap&)
{
    return nullptr;
}

// placement and scale
CError* CWindowRenderer::updateActualPos(bool)
{
    return nullptr;
}

// placement and scale
CError* CWindowRenderer::onUpdateWindowOrigin()
{
    return nullptr;
}

// placement and scale
CError* CWindowRenderer::onUpdateWindowScale(CAttrMap&)
{
    return nullptr;
}

// cursor and auto-click
CError* CWindowRenderer::onWrapAroundMouseCursor()
{
    return nullptr;
}

CError* CWindowRenderer::updateScale(bool)
{
    return nullptr;
}

CError* CWindowRenderer::openNativeWindow()
{
    return nullptr;
}

// Nothing is open before the native window exists.
void CWindowRenderer::closeNativeWindow(bool)
{
}

// A window that never saw the pointer stores no position.
void CWindowRenderer::storeWindowPosition()
{
}

} // namespace zel
