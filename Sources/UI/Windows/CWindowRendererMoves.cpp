// Where a window of its own is after the system moved it (a window manager,
// or the user through one), and keeping a window that is placed wholly on
// the screen that holds most of its opener.

#include "Core/CAttrValue.h"
#include "Platform/CPlatformUI.h"
#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/WindowPlacement.h"

namespace zel {

CError* CWindowRenderer::onWindowMoved()
{
    // Pointer events, stored positions and drags start from where the
    // window is now; the native frame is there already, so nothing asks to
    // move it back.
    if (CError* err = updateActualPos(false))
        return CError::add(err, ZEL_HERE, getFullName());
    if (!embedded_) {
        appliedFrameX_ = roundToInt32(positionX_);
        appliedFrameY_ = roundToInt32(positionY_);
    }
    return nullptr;
}

CError* CWindowRenderer::setActualPosition(double x, double y)
{
    actualPosX_ = x;
    actualPosY_ = y;
    if (CError* err = setAttributeDouble(CString("actual-x"), x, false))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = setAttributeDouble(CString("actual-y"), y, false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::keepOnOpenersScreen()
{
    if (embedded_ || isMainWindow_)
        return nullptr;
    const CUISize size = getPointSize();
    if (size.width < 1.0 || size.height < 1.0)
        return nullptr;
    CPlatformUI& ui = CPlatformUI::instance();
    // The opener on the screen: the view that opened the window, else the
    // window it belongs to, else the window's own place.
    CUIRect opener{positionX_, positionY_, size.width, size.height};
    const CView* openerView = findOpenerView();
    const CWindowRenderer* openerWindow = openerView != nullptr ? findWindowOf(openerView) : getParentWindow();
    if (openerWindow != nullptr && openerWindow->contentView_ != kNoView) {
        opener = ui.rectOnScreen(openerWindow->contentView_);
        if (openerView != nullptr) {
            const CViewRect& o = openerView->getPlacedRect();
            const double inverse = 1.0 / openerWindow->getPixelRatio();
            opener = CUIRect{opener.x + o.x * inverse, opener.y + o.y * inverse, o.width * inverse,
                             o.height * inverse};
        }
    }
    const std::vector<CScreenInfo> screens = ui.screens();
    CScreenInfo screen;
    if (!CPlatformUI::screenHolding(screens, opener, screen)) {
        if (screens.empty())
            return nullptr;
        screen = screens.front();
    }
    const CUIPoint to = clampToVisibleFrame(screen.visibleFrame, size, CUIPoint{positionX_, positionY_});
    if (!CLayoutEngine::isChange(to.x, positionX_) && !CLayoutEngine::isChange(to.y, positionY_))
        return nullptr;
    if (CError* err = setPosition(PositionAxes::Both, to.x, to.y))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

} // namespace zel
