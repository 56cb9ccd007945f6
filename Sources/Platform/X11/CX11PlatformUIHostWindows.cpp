// The X11 backend and the host's windows around a view: the host's
// top-level that holds it (found up the window tree, as the window
// manager's client where there is one), which our own windows are made
// transient for, and followed when the host moves the view into another
// window.

#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11PlatformUI.h"

#include <algorithm>
#include <cstdlib>

namespace zel {

uint32_t CX11PlatformUI::hostTopLevel(uint32_t window) const
{
    // Walk up until the parent is the root: that child of the root is the
    // host's top-level (or the frame the window manager put around it).
    const_cast<CX11PlatformUI*>(this)->scheduleDrain();
    for (int depth = 0; window != 0 && depth < 64; ++depth) {
        xcb_query_tree_reply_t* tree = connection_->roundTrip(
            [window](xcb_connection_t* c) { return xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr); });
        if (tree == nullptr)
            return 0;
        uint32_t parent = tree->parent;
        uint32_t root = tree->root;
        std::free(tree);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
    return 0;
}

uint32_t CX11PlatformUI::hostParentOf(const CWindow& window) const
{
    if (window.embedded)
        return window.parentNow;
    const CWindow* owner = find(window.owner);
    if (owner != nullptr)
        return owner->embedded ? owner->parentNow : 0;
    // A window that follows no attached view belongs to the host's window
    // when only one view is attached; with several it is nobody's.
    const CWindow* only = nullptr;
    for (const auto& entry : windows_) {
        if (!entry.second->embedded)
            continue;
        if (only != nullptr)
            return 0;
        only = entry.second.get();
    }
    return only != nullptr ? only->parentNow : 0;
}

// X has no child top-levels: the window manager keeps a transient window
// above the one it is transient for. An embedded parent stands for the
// host's top-level, for which every own window is transient already.
void CX11PlatformUI::attachChildWindow(ViewHandle child, ViewHandle parent)
{
    CWindow* window = find(child);
    const CWindow* owner = find(parent);
    if (window == nullptr || owner == nullptr || window == owner || window->embedded || owner->embedded ||
        !connected())
        return;
    const uint32_t ownerId = owner->xid;
    window->transientFor = ownerId;
    xcb_change_property(connection_->get(), XCB_PROP_MODE_REPLACE, window->xid, XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 1, &ownerId);
    flush();
}

bool CX11PlatformUI::followHostsTopLevel(CWindow& window)
{
    // A window of our own opener stays its.
    if (window.transientFor != 0 && findWindow(window.transientFor) != nullptr)
        return true;
    // The host may have moved the view into a window it made anew since the
    // window was made: a window manager reads whose it is as it maps it.
    const uint32_t parent = hostParentOf(window);
    bool managed = parent == 0; // no host's window to follow
    const uint32_t host = hostClientWindow(parent, &managed);
    if (host == window.transientFor)
        return managed;
    window.transientFor = host;
    xcb_connection_t* c = connection_->get();
    if (host != 0)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window.xid, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &host);
    else
        xcb_delete_property(c, window.xid, XCB_ATOM_WM_TRANSIENT_FOR);
    return managed;
}

uint32_t CX11PlatformUI::hostClientWindow(uint32_t host, bool* managed) const
{
    // Up from the host's window to the root: the highest window there that
    // carries WM_STATE is the host's top-level as a client; without a window
    // manager none does and the root's child is.
    if (host == 0 || !connected())
        return 0;
    const xcb_atom_t wmState = connection_->atom(CX11Connection::Atom::WmState);
    uint32_t client = 0, topLevel = 0;
    constexpr int kMaxDepth = 64;
    uint32_t at = host;
    for (int depth = 0; at != 0 && at != connection_->root() && depth < kMaxDepth; ++depth) {
        xcb_get_property_reply_t* state = connection_->roundTrip([&](xcb_connection_t* c) {
            return xcb_get_property_reply(c, xcb_get_property(c, 0, at, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
                                          nullptr);
        });
        if (state != nullptr && state->type != XCB_NONE)
            client = at;
        std::free(state);
        xcb_query_tree_reply_t* tree = connection_->roundTrip(
                [at](xcb_connection_t* c) { return xcb_query_tree_reply(c, xcb_query_tree(c, at), nullptr); });
        if (tree == nullptr)
            break;
        topLevel = at;
        at = tree->parent;
        std::free(tree);
    }
    const_cast<CX11PlatformUI*>(this)->scheduleDrain();
    if (managed != nullptr)
        *managed = client != 0;
    return client != 0 ? client : topLevel;
}

void CX11PlatformUI::followMovedHosts()
{
    if (std::none_of(windows_.begin(), windows_.end(), [](const auto& w) { return w.second->hostMoved; }))
        return;
    bool followed = true;
    for (auto& [id, window] : windows_)
        if (!window->embedded && window->visible && window->shownBefore && window->kind != WindowKind::Popup)
            followed = followHostsTopLevel(*window) && followed;
    flush();
    // Every shown window follows a top-level the window manager holds: the
    // next changes of its clients are other programs' (a window shown again
    // later asks anew as it maps).
    if (followed)
        for (auto& [id, window] : windows_)
            window->hostMoved = false;
}

} // namespace zel
