#include "UI/Windows/CWindowsFollowHost.h"

#include "Platform/CPlatformUI.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowRenderer.h"
#include "UI/Windows/CWindowSharedData.h"

namespace zel {

namespace {

// A window of the editor's own that shows on the screen by itself.
bool followsHost(const CWindowRenderer* window)
{
    return window != nullptr && !window->isMainWindow() && !window->isEmbedded() && !window->isClosing() &&
        window->getNativeWindow() != kNoView;
}

} // namespace

void CWindowsFollowHost::setHostViewable(CWindowSharedData& shared, bool viewable)
{
    if (viewable == isHostViewable())
        return;
    hostHidden_ = viewable ? 0 : 1;
    // Unseen, the editor draws nothing (its render ticks wait) and wakes
    // the host's loop only a few times a second.
    shared.slowTimerGroups(!viewable);
    CPlatformUI& ui = CPlatformUI::instance();
    if (viewable) {
        const CStringArray hidden = hidden_;
        hidden_.clear();
        for (const CString& name : hidden) {
            auto* window = dynamic_cast<CWindowRenderer*>(shared.findObject(name));
            if (followsHost(window))
                ui.show(window->getNativeWindow());
        }
        return;
    }
    // A popup list belongs to the moment it opened in.
    if (CView* popup = shared.getPopupRootView())
        CError::logAndRelease(popup->runEvent(CString("close-window")));
    const CStringArray windows = shared.getWindowList();
    for (const CString& name : windows) {
        auto* window = dynamic_cast<CWindowRenderer*>(shared.findObject(name));
        if (!followsHost(window) || window->isMenuWindow())
            continue;
        // Where the user left it beside the editor, while the editor is
        // still where the user saw it.
        window->storeWindowPosition();
        ui.hide(window->getNativeWindow());
        hidden_.add(name);
    }
}

bool CWindowsFollowHost::mayShow(const CWindowRenderer& window)
{
    if (isHostViewable())
        return true;
    if (hidden_.indexOf(window.getFullName()) < 0)
        hidden_.add(window.getFullName());
    return false;
}

bool CWindowsFollowHost::holdsHidden(const CWindowRenderer& window) const
{
    return !isHostViewable() && hidden_.indexOf(window.getFullName()) >= 0;
}

} // namespace zel
