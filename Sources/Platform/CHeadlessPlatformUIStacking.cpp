// The headless desktop's stacking (a window manager's part, when switched
// on), activation, and the host windows' visibility told to their views.

#include "Platform/CHeadlessPlatformUI.h"

#include <algorithm>

namespace zel {

ViewHandle CHeadlessPlatformUI::transientFor(ViewHandle view) const
{
    const CWindow* window = find(view);
    if (window == nullptr)
        return kNoView;
    return window->parent != kNoView ? window->parent : window->owner;
}

void CHeadlessPlatformUI::raise(ViewHandle view)
{
    if (find(view) == nullptr)
        return;
    // What goes up with it: the views attached to it and, under a window
    // manager's stacking, the windows transient for it at any depth.
    std::vector<ViewHandle> lifted{view};
    for (size_t i = 0; i < lifted.size(); ++i)
        for (ViewHandle other : zOrder_) {
            const CWindow* w = find(other);
            if (w == nullptr || std::find(lifted.begin(), lifted.end(), other) != lifted.end())
                continue;
            if (w->host == lifted[i] || (wmStacking_ && transientFor(other) == lifted[i]))
                lifted.push_back(other);
        }
    // Above everything else: the window itself, then the rest in the order
    // they had.
    std::vector<ViewHandle> order;
    order.reserve(zOrder_.size());
    for (ViewHandle other : zOrder_)
        if (std::find(lifted.begin(), lifted.end(), other) == lifted.end())
            order.push_back(other);
    order.push_back(view);
    for (ViewHandle other : zOrder_)
        if (other != view && std::find(lifted.begin(), lifted.end(), other) != lifted.end())
            order.push_back(other);
    zOrder_ = std::move(order);
}

void CHeadlessPlatformUI::activate(ViewHandle view)
{
    CWindow* window = find(view);
    if (window == nullptr || window->host != kNoView || !window->visible || window->minimised)
        return;
    raise(view);
    if (window->kind != WindowKind::Popup && window->client != nullptr)
        keyView_ = view;
    updateHover();
}

bool CHeadlessPlatformUI::isObscured(ViewHandle view) const
{
    const CWindow* window = find(view);
    if (window == nullptr || window->host != kNoView || !window->visible || window->minimised)
        return false;
    const CUIRect& f = window->frame;
    auto it = std::find(zOrder_.begin(), zOrder_.end(), view);
    for (it = it == zOrder_.end() ? it : it + 1; it != zOrder_.end(); ++it) {
        const CWindow* above = find(*it);
        if (above == nullptr || !above->visible || above->minimised)
            continue;
        const CUIRect& a = above->frame;
        if (a.x < f.x + f.width && f.x < a.x + a.width && a.y < f.y + f.height && f.y < a.y + a.height)
            return true;
    }
    return false;
}

void CHeadlessPlatformUI::tellAttachedViews(ViewHandle host, bool viewable)
{
    std::vector<ViewHandle> attached;
    for (auto& [id, other] : windows_)
        if (other->host == host) {
            other->visible = viewable;
            attached.push_back(other->handle);
        }
    // A client told may close windows.
    for (ViewHandle view : attached)
        if (CWindow* window = find(view); window != nullptr && window->client != nullptr)
            window->client->onHostVisibility(viewable);
}

} // namespace zel
