// The headless desktop's content scale: every window takes it in place of
// its screen's factor, and, as on an X server, host windows may keep their
// device pixels through a change, the windows of the views attached there
// keeping their offset in points from them.

#include "Platform/CHeadlessPlatformUI.h"

#include <algorithm>
#include <map>

namespace zel {

void CHeadlessPlatformUI::setContentScale(double scale)
{
    if (!(scale > 0.0) || scale == contentScale_)
        return;
    std::map<uint64_t, double> before;
    for (auto& [id, window] : windows_)
        before[id] = window->scale;
    contentScale_ = scale;
    if (hostsKeepPixels_)
        keepHostPixels(before, scale);
    std::vector<ViewHandle> changed;
    for (auto& [id, window] : windows_) {
        layOut(*window);
        if (window->scale != before[id] && window->client != nullptr)
            changed.push_back(window->handle);
    }
    for (ViewHandle view : changed)
        if (CWindow* window = find(view); window != nullptr && window->client != nullptr)
            window->client->onBackingScaleChanged(scale);
}

void CHeadlessPlatformUI::keepHostPixels(const std::map<uint64_t, double>& before, double scale)
{
    std::vector<ViewHandle> hosts;
    for (auto& [id, window] : windows_)
        if (window->isHost)
            hosts.push_back(window->handle);
    for (ViewHandle host : hosts) {
        const CWindow* window = find(host);
        const double ratio = before.at(uint64_t(host)) / scale;
        const CUIRect was = window->frame;
        // Its views move with it.
        setFrame(host, CUIRect{was.x * ratio, was.y * ratio, was.width, was.height});
        const double dx = window->frame.x - was.x, dy = window->frame.y - was.y;
        const auto isOwned = [this, host](ViewHandle view) {
            const CWindow* w = find(view);
            const CWindow* owner = w != nullptr ? find(w->owner) : nullptr;
            return owner != nullptr && owner->host == host;
        };
        // Each once: a child window of an owned window rides on it (a window
        // owned at any depth below another owned one moves with that one).
        std::vector<ViewHandle> owned;
        for (auto& [id, other] : windows_) {
            if (!isOwned(other->handle))
                continue;
            bool rides = false;
            for (ViewHandle up = other->parent; up != kNoView && !rides; up = parentWindowOf(up))
                rides = isOwned(up);
            if (!rides)
                owned.push_back(other->handle);
        }
        for (ViewHandle view : owned) {
            const CUIRect f = find(view)->frame;
            setFrame(view, CUIRect{f.x + dx, f.y + dy, f.width, f.height});
        }
    }
}

double CHeadlessPlatformUI::largestBackingScale() const
{
    double largest = 1.0;
    for (const CScreenInfo& screen : screens_)
        largest = std::max(largest, screen.backingScale);
    return largest;
}

} // namespace zel
