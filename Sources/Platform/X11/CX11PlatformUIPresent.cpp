// The X11 backend's drawing: redraw requests, paints and presented cells.

#include "Platform/CCellCopy.h"
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "Platform/X11/CX11Presenter.h"
#include "Platform/X11/CX11Window.h"

namespace zel {

// --- present

void CX11PlatformUI::requestRedraw(ViewHandle view, const CUIRect& rect)
{
    CWindow* window = find(view);
    if (window == nullptr || rect.empty() || !connected())
        return;
    window->dirty = window->dirty.united(rect);
    if (window->exposeSent)
        return;
    // An exposure of our own: it comes back through the event queue, after
    // the events already there, and is painted with the others.
    window->exposeSent = true;
    CX11Window::sendExpose(*connection_, window->xid, window->width, window->height);
    flush();
}

void CX11PlatformUI::paintPending()
{
    std::vector<ViewHandle> order;
    for (auto& [id, window] : windows_)
        if (window->exposed)
            order.push_back(window->handle);
    for (ViewHandle view : order) {
        CWindow* window = find(view);
        if (window == nullptr)
            continue;
        window->exposed = false;
        CUIRect dirty = window->dirty;
        window->dirty = CUIRect{};
        if (dirty.empty() || window->client == nullptr || !connected())
            continue;
        paintClip_ = CCellCopy::intersect(CCellCopy::devicePixels(dirty, window->scale),
                                          CUIPixelRect{0, 0, window->width, window->height});
        painting_ = view;
        window->client->onPaint(dirty);
        painting_ = kNoView;
        if (CWindow* still = find(view); still != nullptr && connected())
            still->presenter->present(still->pixels.data(), still->width * 4, paintClip_);
    }
    flush();
}

void CX11PlatformUI::presentCell(ViewHandle view, const CCellPresentation& cell)
{
    CWindow* window = find(view);
    if (window == nullptr || view != painting_)
        return;
    CCellCopy::copy(cell, window->scale, paintClip_, window->pixels.data(), window->width, window->height);
}

} // namespace zel
