// The X11 backend and the windows around its views: whether an embedded
// view can be seen (its host's windows up to the root all mapped; a host
// that closes its plug-in window may only unmap or iconify it), told to the
// view's client as that changes, and a window of our own brought forward.

#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "Platform/X11/CX11Window.h"

#include <algorithm>
#include <cstdlib>

namespace zel {

void CX11PlatformUI::activate(ViewHandle view)
{
    CWindow* window = find(view);
    if (window == nullptr || window->embedded || !window->visible || !connected())
        return;
    if (window->kind == WindowKind::Popup) {
        // Never the keyboard's: only to the front.
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_->get(), window->xid, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    } else {
        CX11Window::activate(*connection_, window->xid);
    }
    flush();
}

std::vector<ViewHandle> CX11PlatformUI::viewsInside(uint32_t xid) const
{
    std::vector<ViewHandle> out;
    for (const auto& [id, window] : windows_)
        if (window->embedded &&
            (window->xid == xid ||
             std::find(window->ancestors.begin(), window->ancestors.end(), xid) != window->ancestors.end()))
            out.push_back(window->handle);
    return out;
}

void CX11PlatformUI::followHostViewable(const std::vector<ViewHandle>& views)
{
    for (ViewHandle view : views) {
        // A client told may close windows, this one too.
        CWindow* window = find(view);
        if (window == nullptr || !window->embedded || !window->visible || !connected())
            continue;
        // Selected before the question, so that no later change goes unseen.
        if (window->ancestors.empty())
            learnScreenPosition(*window);
        const uint32_t xid = window->xid;
        xcb_get_window_attributes_reply_t* attributes = connection_->roundTrip([xid](xcb_connection_t* c) {
            return xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xid), nullptr);
        });
        scheduleDrain();
        if (attributes == nullptr)
            continue;
        const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (viewable == window->hostViewable)
            continue;
        window->hostViewable = viewable;
        if (window->client != nullptr)
            window->client->onHostVisibility(viewable);
    }
}

} // namespace zel
