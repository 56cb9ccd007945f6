// The X11 backend's knowledge of where its windows are and at which scale:
// the screen position kept from the server's structure events (a window
// manager's moves included), the content scales of the attached views and
// of the windows they own, and what a window manager reads of our windows.

#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "Platform/X11/CX11Window.h"

#include <algorithm>
#include <cmath>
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
        for (uint32_t at = window.parentNow; at != 0 && window.ancestors.size() < 64;) {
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

void CX11PlatformUI::onConfigureNotify(const void* raw)
{
    auto* e = static_cast<const xcb_configure_notify_event_t*>(raw);
    forgetScreenPositions(e->window, false);
    CWindow* window = findWindow(e->window);
    if (window == nullptr || window->embedded || !connected())
        return;
    const bool sent = (e->response_type & 0x80) != 0;
    // A request of ours that a later one replaced (a rescale's move, then
    // the place the editor chose at the new scale) is answered on the way:
    // no one moved the window, and the later answer is still awaited.
    if (sent || window->wmFrame == 0) {
        if (answersReplacedRequest(*window, e->x, e->y))
            return;
        followScreenPosition(*window, e->x, e->y);
    } else {
        // Relative to the manager's frame: where that is on the root is asked.
        learnScreenPosition(*window);
        if (window->screenKnown && answersReplacedRequest(*window, window->screenX, window->screenY)) {
            window->screenKnown = false;
            return;
        }
        if (window->screenKnown)
            followScreenPosition(*window, window->screenX, window->screenY);
    }
    // The client may have closed it.
    if (CWindow* still = findWindow(e->window))
        still->awaitingConfigure = false;
}

void CX11PlatformUI::onMapNotify(const void* raw)
{
    auto* e = static_cast<const xcb_map_notify_event_t*>(raw);
    CWindow* window = findWindow(e->window);
    if (window == nullptr || window->embedded)
        return;
    // A question or message takes the keyboard as it shows, whatever a
    // window manager's rules of focus for new windows decide (one that keeps
    // it on the window the user pressed last, another editor's), unless an
    // edit box of another window holds the keys (what is typed stays the
    // box's). Its own default button took the key focus as it opened,
    // before it could be focused.
    const bool keysElsewhere = focusHolder_ != 0 && focusHolder_ != window->xid;
    if (window->awaitingMap && window->kind == WindowKind::Modal && window->activates && window->wmFrame != 0 &&
        !keysElsewhere && connected()) {
        CX11Window::activate(*connection_, window->xid);
        flush();
    }
    window->awaitingMap = false;
}

void CX11PlatformUI::onReparentNotify(const void* raw)
{
    auto* e = static_cast<const xcb_reparent_notify_event_t*>(raw);
    forgetScreenPositions(e->window, true);
    CWindow* window = findWindow(e->window);
    if (window != nullptr && window->embedded && window->parentNow != e->parent) {
        window->parentNow = e->parent; // the host moved the view into another of its windows
        window->hostMoved = true;
    }
    if (window == nullptr || window->embedded || !connected())
        return;
    window->wmFrame = e->parent == connection_->root() ? 0 : e->parent;
}

bool CX11PlatformUI::answersReplacedRequest(CWindow& window, int32_t x, int32_t y)
{
    std::vector<std::pair<int32_t, int32_t>>& asked = window.requestedPlaces;
    const auto at = std::find(asked.begin(), asked.end(), std::pair{x, y});
    if (at == asked.end() || at + 1 == asked.end()) {
        asked.clear(); // the latest answered, or a place of someone else's
        return false;
    }
    asked.erase(asked.begin(), at + 1);
    return true;
}

void CX11PlatformUI::followScreenPosition(CWindow& window, int32_t x, int32_t y)
{
    // Away from where it was asked to be, or from where it was last seen (a
    // window manager may show it elsewhere for a moment while it takes it).
    const bool seenElsewhere = window.screenKnown && (window.screenX != x || window.screenY != y);
    window.screenX = x;
    window.screenY = y;
    window.screenKnown = true;
    const bool moved = seenElsewhere || std::lround(window.frame.x * window.scale) != x ||
        std::lround(window.frame.y * window.scale) != y;
    if (!moved)
        return;
    window.frame.x = x / window.scale;
    window.frame.y = y / window.scale;
    // Imposed: in answer to our map or configure request, or back where we
    // asked it to be after a window manager showed it elsewhere.
    const bool putBack = window.placeAsked && x == window.askedX && y == window.askedY;
    const MoveCause cause =
        window.awaitingMap || window.awaitingConfigure || putBack ? MoveCause::System : MoveCause::User;
    if (cause == MoveCause::User)
        window.placeAsked = false;
    if (window.client != nullptr)
        window.client->onMoved(CUIPoint{window.frame.x, window.frame.y}, cause);
}

void CX11PlatformUI::setWindowNames(ViewHandle view, const CWindowNames& names)
{
    const CWindow* window = find(view);
    if (window == nullptr || window->embedded || !connected())
        return;
    CX11Window::setNames(*connection_, window->xid, names.title, names.className);
    flush();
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
    // The attached view stays at its pixels in the host's window, so its
    // place in points changes with the scale; the windows it owns keep
    // their offset in points from it (a window beside the editor stays
    // beside it, as one opened afresh at the new scale would be).
    const CUIRect before = rectOnScreen(attached);
    rescale(attached, scale);
    const CUIRect after = rectOnScreen(attached);
    std::vector<ViewHandle> owned;
    for (auto& [id, window] : windows_)
        if (window->owner == attached && window->scale != scale) {
            window->frame.x += after.x - before.x;
            window->frame.y += after.y - before.y;
            owned.push_back(window->handle);
        }
    for (ViewHandle view : owned)
        rescale(view, scale);
}

} // namespace zel
