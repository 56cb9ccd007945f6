// The X11 backend's knowledge of where its windows are and at which scale:
// the screen position kept from the server's structure events, and the
// content scales of the attached views and of the windows they own.

#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11PlatformUI.h"

#include <algorithm>
#include <cstdlib>

namespace zel {

CUIRect CX11PlatformUI::rectOnScreen(ViewHandle view) const
{
    auto* self = const_cast<CX11PlatformUI*>(this);
    CWindow* window = self->find(view);
    if (window == nullptr)
        return {};
    CUIRect out = window->frame;
    if (!connected())
        return out;
    if (!window->screenKnown)
        self->learnScreenPosition(*window);
    if (window->screenKnown) {
        out.x = window->screenX / window->scale;
        out.y = window->screenY / window->scale;
    }
    return out;
}

void CX11PlatformUI::learnScreenPosition(CWindow& window)
{
    if (window.embedded && window.ancestors.empty()) {
        // Moves of the host's windows move ours without telling it.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        for (uint32_t at = window.hostParent; at != 0 && window.ancestors.size() < 64;) {
            xcb_query_tree_reply_t* tree = connection_->roundTrip(
                [at](xcb_connection_t* c) { return xcb_query_tree_reply(c, xcb_query_tree(c, at), nullptr); });
            if (tree == nullptr)
                break;
            const uint32_t parent = tree->parent;
            const uint32_t root = tree->root;
            std::free(tree);
            xcb_change_window_attributes(connection_->get(), at, XCB_CW_EVENT_MASK, &mask);
            window.ancestors.push_back(at);
            if (parent == root)
                break;
            at = parent;
        }
    }
    ++positionQueries_;
    const uint32_t xid = window.xid;
    const xcb_window_t root = connection_->root();
    xcb_translate_coordinates_reply_t* at = connection_->roundTrip([xid, root](xcb_connection_t* c) {
        return xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, xid, root, 0, 0), nullptr);
    });
    if (at != nullptr) {
        window.screenX = at->dst_x;
        window.screenY = at->dst_y;
        window.screenKnown = true;
        std::free(at);
    }
    scheduleDrain();
}

void CX11PlatformUI::forgetScreenPositions(uint32_t xid, bool reparented)
{
    for (auto& [id, window] : windows_) {
        const bool below = window->xid == xid ||
            std::find(window->ancestors.begin(), window->ancestors.end(), xid) != window->ancestors.end();
        if (!below)
            continue;
        window->screenKnown = false;
        if (reparented)
            window->ancestors.clear();
    }
}

double CX11PlatformUI::scaleForParent(uint32_t hostParent) const
{
    auto it = parentScales_.find(hostParent);
    return it != parentScales_.end() ? it->second : contentScale_;
}

void CX11PlatformUI::rescale(ViewHandle view, double scale)
{
    CWindow* window = find(view);
    if (window == nullptr || window->scale == scale)
        return;
    window->scale = scale;
    setFrame(view, window->frame);
    if (CWindow* still = find(view); still != nullptr && still->client != nullptr)
        still->client->onBackingScaleChanged(scale);
}

void CX11PlatformUI::setContentScale(double scale)
{
    if (!(scale > 0) || scale == contentScale_)
        return;
    contentScale_ = scale;
    pointerScale_ = scale;
    parentScales_.clear();
    std::vector<ViewHandle> all;
    for (auto& [id, window] : windows_)
        all.push_back(window->handle);
    for (ViewHandle view : all)
        rescale(view, scale);
}

void CX11PlatformUI::setContentScaleFor(uint64_t hostParent, double scale)
{
    if (!(scale > 0) || hostParent == 0 || hostParent > UINT32_MAX)
        return;
    parentScales_[uint32_t(hostParent)] = scale;
    pointerScale_ = scale;
    // The view attached there, then the windows it owns.
    ViewHandle attached = kNoView;
    for (auto& [id, window] : windows_)
        if (window->embedded && window->hostParent == uint32_t(hostParent))
            attached = window->handle;
    if (attached == kNoView)
        return;
    std::vector<ViewHandle> all{attached};
    for (auto& [id, window] : windows_)
        if (window->owner == attached)
            all.push_back(window->handle);
    for (ViewHandle view : all)
        rescale(view, scale);
}

} // namespace zel
