// Where a window of its own is after the system moved it (a window manager,
// or the user through one), keeping a window that is placed wholly on the
// screen that holds most of its opener, the place chosen for a window
// before that clamp (what its stored position keeps), the end of a drag
// ("constrain-window") and its place after its scale changed.

#include "Core/CAttrValue.h"
#include "Platform/CPlatformUI.h"
#include "UI/Views/CLayoutEngine.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "UI/Windows/WindowPlacement.h"

#include <cmath>

namespace zel {

namespace {

// Closer than this (points) is the same place: positions are applied in
// whole points and read back from device pixels.
constexpr double kSamePlace = 1.0;

bool isSamePlace(const CUIPoint& a, const CUIPoint& b)
{
    return std::fabs(a.x - b.x) < kSamePlace && std::fabs(a.y - b.y) < kSamePlace;
}

} // namespace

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
        noteNativeFrame();
    }
    return nullptr;
}

CError* CWindowRenderer::onWindowHeld()
{
    // Chosen before the move: the user's place, or the placement's. Taken
    // from where the system last had the window, not from where it was read
    // to be meanwhile (a window manager taking a window in may show it at
    // its frame's first place for a moment).
    const CUIPoint chosen = chosenPositionAt(nativeFrameAt_);
    if (CError* err = onWindowMoved())
        return CError::add(err, ZEL_HERE, getFullName());
    if (!embedded_)
        notePlaced(CUIPoint{actualPosX_, actualPosY_}, chosen);
    return nullptr;
}

CError* CWindowRenderer::onConstrainWindow()
{
    // The end of a drag. One that moved the window: where it now stands,
    // kept on the screen, is the user's place. A press that moved nothing (a
    // click on the caption) keeps the place chosen before, away from which
    // a window manager may hold the window.
    const bool moved = !isSamePlace(CUIPoint{positionX_, positionY_}, placedAt_);
    if (CError* err = fitToScreen())
        return CError::add(err, ZEL_HERE, getFullName());
    if (moved) {
        const CUIPoint here{positionX_, positionY_};
        notePlaced(here, here);
    }
    return nullptr;
}

void CWindowRenderer::noteNativeFrame()
{
    if (contentView_ == kNoView)
        return;
    const CUIRect frame = CPlatformUI::instance().frame(contentView_);
    nativeFrameAt_ = CUIPoint{frame.x, frame.y};
}

std::vector<std::pair<CWindowRenderer*, CUIPoint>> CWindowRenderer::otherNativeFrames()
{
    std::vector<std::pair<CWindowRenderer*, CUIPoint>> frames;
    CWindowSharedData* shared = sharedData_.resolve();
    if (shared == nullptr)
        return frames;
    CPlatformUI& ui = CPlatformUI::instance();
    const CStringArray names = shared->getWindowList();
    for (int32_t i = 0; i < names.count(); ++i) {
        auto* other = dynamic_cast<CWindowRenderer*>(findObject(names[i]));
        if (other == nullptr || other == this || other->embedded_ || other->contentView_ == kNoView)
            continue;
        const CUIRect frame = ui.frame(other->contentView_);
        frames.emplace_back(other, CUIPoint{frame.x, frame.y});
    }
    return frames;
}

void CWindowRenderer::noteRides(const std::vector<std::pair<CWindowRenderer*, CUIPoint>>& before)
{
    CPlatformUI& ui = CPlatformUI::instance();
    for (const auto& [other, was] : before) {
        const CUIRect now = ui.frame(other->contentView_);
        other->nativeFrameAt_.x += now.x - was.x;
        other->nativeFrameAt_.y += now.y - was.y;
    }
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

void CWindowRenderer::notePlaced(const CUIPoint& placed, const CUIPoint& chosen)
{
    placedAt_ = placed;
    clampShift_ = CUIPoint{placed.x - chosen.x, placed.y - chosen.y};
    CWindowRenderer* parent = isWindowPositionStored_ ? getParentWindow() : nullptr;
    parentAtPlacement_ = parent != nullptr ? std::optional<CUIPoint>(parent->currentPlace()) : std::nullopt;
}

CUIPoint CWindowRenderer::parentPlaceFor(CWindowRenderer& parent, const CUIPoint& actual)
{
    if (parentAtPlacement_ && isSamePlace(actual, placedAt_))
        return *parentAtPlacement_;
    return parent.currentPlace();
}

CUIPoint CWindowRenderer::chosenPositionAt(const CUIPoint& actual) const
{
    if (!isSamePlace(actual, placedAt_))
        return actual; // moved since: the user's place
    // Not from where it stands: that is in whole points (at two pixels per
    // point, an odd pixel lies between two of them).
    return CUIPoint{placedAt_.x - clampShift_.x, placedAt_.y - clampShift_.y};
}

CUIPoint CWindowRenderer::currentPlace()
{
    CError::logAndRelease(updateActualPos(true));
    const CUIPoint actual{actualPosX_, actualPosY_};
    // A view in the host's window is where the host has it.
    return !embedded_ && isSamePlace(actual, placedAt_) ? placedAt_ : actual;
}

CError* CWindowRenderer::keepPlaceAcrossRescale()
{
    if (!open_ || embedded_ || contentView_ == kNoView)
        return nullptr;
    // Read before the actual position follows the backend.
    const bool asPlaced = isSamePlace(CUIPoint{actualPosX_, actualPosY_}, placedAt_);
    const CUIRect now = CPlatformUI::instance().frame(contentView_);
    CUIPoint to{now.x, now.y};
    if (asPlaced) {
        // The chosen place, carried as far as the backend moved the window
        // with the editor: not the frame, whose whole points would round
        // the place again at each change and let it creep.
        const CUIPoint chosen = chosenPositionAt(placedAt_); // it stands there
        to = CUIPoint{chosen.x + now.x - nativeFrameAt_.x, chosen.y + now.y - nativeFrameAt_.y};
    }
    nativeFrameAt_ = CUIPoint{now.x, now.y};
    if (CError* err = setPosition(PositionAxes::Both, to.x, to.y))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = keepOnOpenersScreen())
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CWindowRenderer::keepOnOpenersScreen()
{
    const CUIPoint chosen{positionX_, positionY_};
    notePlaced(chosen, chosen);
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
    notePlaced(to, chosen);
    return nullptr;
}

} // namespace zel
