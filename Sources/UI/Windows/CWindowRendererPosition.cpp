// Stored window positions: a window whose root view has
// "is-window-position-stored" writes where it stands when it goes away (and
// before the user-interface scale changes) and goes back there when it
// opens (and after the scale changed), kept on the visible part of its
// screen. A window with a parent window stores its offset from the parent
// divided by the parent's visual scale, so that it comes back beside the
// parent wherever that is and whatever the scale. What is stored is the
// place chosen for the window (by the user, or its placement), without the
// clamp that kept it on the screen.

#include "Core/CAppData.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"
#include "UI/Windows/WindowPlacement.h"
#include "UI/Windows/WindowPositionRecord.h"

namespace zel {

namespace {

const CString& positionIdOf(CView* rootView)
{
    return rootView->getAttrString(CString("window-position-id"));
}

} // namespace

void CWindowRenderer::storeWindowPosition()
{
    if (!isWindowPositionStored_ || !pointerSeen_)
        return;
    // Stored as it hid with the host's window.
    if (CWindowSharedData* shared = sharedData_.resolve();
        shared != nullptr && shared->getHostFollow().holdsHidden(*this))
        return;
    CWindowRenderer* parent = getParentWindow();
    const CString name = windowPositionRecordName(parent != nullptr ? &positionIdOf(parent->rootView_) : nullptr,
                                                  positionIdOf(rootView_));
    CError::logAndRelease(updateActualPos(true));
    // Where the user left it, or where it opened for them: not where the
    // screen's edge pushed it (beside an editor in the screen's middle that
    // would put it over the host's window).
    const CUIPoint actual{actualPosX_, actualPosY_};
    CUIPoint p = chosenPositionAt(actual);
    if (parent != nullptr) {
        // Beside the parent as it stood when the window was placed, while
        // the window stands there: the host's window moved, or pushed back
        // onto the screen by a window manager as it grew with the content
        // scale, leaves the window where it was and its record as it was.
        const CUIPoint base = parentPlaceFor(*parent, actual);
        const double visualScale = parent->getVisualScale();
        p = CUIPoint{(p.x - base.x) / visualScale, (p.y - base.y) / visualScale};
    }
    CAppData* store = isWindowPositionStoredGlobally_ ? CAppData::global() : CAppData::local();
    CAppData::writeString(store, name, formatWindowPosition(p), this);
}

CError* CWindowRenderer::restoreWindowPosition()
{
    if (!isWindowPositionStored_ || !rootView_->getAttrBool(CString("is-window-position-storing-enabled")))
        return nullptr;
    CWindowRenderer* parent = getParentWindow();
    if (parent != nullptr && positionIdOf(parent->rootView_).isEmpty()) {
        logWithName("Parent window position ID is empty.");
        return nullptr;
    }
    const CString& ownId = positionIdOf(rootView_);
    if (ownId.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CWindowRenderer_restoreWindowPosition_NoWinPosId Window position ID is empty.");
    const CString name =
        windowPositionRecordName(parent != nullptr ? &positionIdOf(parent->rootView_) : nullptr, ownId);
    CAppData* store = isWindowPositionStoredGlobally_ ? CAppData::global() : CAppData::local();
    const CString text = CAppData::readString(store, name, CString());
    if (text.isEmpty())
        return nullptr;

    CUIRect vis;
    CUIPoint base;
    if (parent != nullptr) {
        base = parent->currentPlace();
        // A child comes back on its parent's screen.
        if (!getMonitorRect(base, vis))
            return nullptr;
    }
    std::optional<CUIPoint> p = parseWindowPosition(text);
    if (!p)
        return nullptr;
    if (parent != nullptr) {
        const double visualScale = parent->getVisualScale();
        p = CUIPoint{p->x * visualScale + base.x, p->y * visualScale + base.y};
    } else if (!getMonitorRect(*p, vis)) {
        return nullptr; // on no screen
    }
    const CUIPoint to = clampToVisibleFrame(vis, getPointSize(), *p);
    // "y" runs the handler, which moves the window once.
    if (CError* err = setAttributeDouble(CString("x"), to.x, false))
        return CError::add(err, ZEL_HERE, getFullName());
    if (CError* err = setAttributeDouble(CString("y"), to.y, true))
        return CError::add(err, ZEL_HERE, getFullName());
    notePlaced(to, *p);
    return nullptr;
}

} // namespace zel
