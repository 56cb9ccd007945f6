// The X11 backend and the windows around its views: whether an embedded
// view can be seen (its host's windows up to the root all mapped; a host
// that closes its plug-in window may only unmap or iconify it), told to the
// view's client as that changes, and a window of our own brought forward
// or found covered.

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
    if (window->kind == WindowKind::Popup)
        CX11Window::raise(*connection_, window->xid); // never the keyboard's: only to the front
    else
        CX11Window::activate(*connection_, window->xid);
    flush();
}

bool CX11PlatformUI::isObscured(ViewHandle view) const
{
    const CWindow* window = find(view);
    if (window == nullptr || window->embedded || !window->visible || !connected())
        return false;
    // The root's children bottom first: the one that holds the window (a
    // window manager's frame, or the window itself) and those above it.
    const uint32_t root = connection_->root();
    uint32_t top = window->wmFrame != 0 ? window->wmFrame : window->xid;
    auto tree = [this](uint32_t xid) {
        return connection_->roundTrip([xid](xcb_connection_t* c) {
            return xcb_query_tree_reply(c, xcb_query_tree(c, xid), nullptr);
        });
    };
    auto geometry = [this](uint32_t xid) {
        return connection_->roundTrip([xid](xcb_connection_t* c) {
            return xcb_get_geometry_reply(c, xcb_get_geometry(c, xid), nullptr);
        });
    };
    for (xcb_query_tree_reply_t* up = tree(top); up != nullptr; up = tree(top)) {
        const uint32_t parent = up->parent;
        std::free(up);
        if (parent == root || parent == XCB_NONE)
            break;
        top = parent;
    }
    xcb_query_tree_reply_t* children = tree(root);
    xcb_get_geometry_reply_t* own = geometry(top);
    bool obscured = false;
    if (children != nullptr && own != nullptr) {
        const xcb_window_t* list = xcb_query_tree_children(children);
        const int count = xcb_query_tree_children_length(children);
        int i = 0;
        while (i < count && list[i] != top)
            ++i;
        for (++i; i < count && !obscured; ++i) {
            const uint32_t xid = list[i];
            xcb_get_window_attributes_reply_t* attributes = connection_->roundTrip([xid](xcb_connection_t* c) {
                return xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, xid), nullptr);
            });
            const bool shown = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
            std::free(attributes);
            xcb_get_geometry_reply_t* g = shown ? geometry(xid) : nullptr;
            if (g != nullptr) {
                const int32_t w = g->width + 2 * g->border_width, h = g->height + 2 * g->border_width;
                const int32_t ow = own->width + 2 * own->border_width, oh = own->height + 2 * own->border_width;
                obscured = g->x < own->x + ow && own->x < g->x + w && g->y < own->y + oh && own->y < g->y + h;
            }
            std::free(g);
        }
    }
    std::free(children);
    std::free(own);
    const_cast<CX11PlatformUI*>(this)->scheduleDrain();
    return obscured;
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
        if (!viewable)
            endFileDialogsOf(view);
        if (window->client != nullptr)
            window->client->onHostVisibility(viewable);
    }
}

} // namespace zel
