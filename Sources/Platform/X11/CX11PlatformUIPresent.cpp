// The X11 backend's drawing: redraw requests, paints and presented cells.

#include "Platform/CCellCopy.h"
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "Platform/X11/CX11Presenter.h"
#include "Platform/X11/CX11Window.h"

#include <algorithm>

namespace zel {

// --- present

void CX11PlatformUI::requestRedraw(ViewHandle view, const CUIRect& rect)
{
    CWindow* window = find(view);
    if (window == nullptr || rect.empty() || !connected())
        return;
    window->dirty = window->dirty.united(rect);
    window->exposed = true;
    // Painted after the events being handled, or from the main loop: a
    // frame's tick asks from inside the loop's dispatch, which runs the
    // paint before it returns, so the frame costs the host no other
    // wake-up and nothing goes to the server and back first. A request made
    // by a paint itself waits for the next one.
    if (!handlingEvents_ || painting_ != kNoView)
        postOnce(paintPosted_, &CX11PlatformUI::paintPending);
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
        if (CWindow* still = find(view); still != nullptr && connected()) {
            still->presenter->present(still->pixels.data(), still->width * 4, paintClip_);
            presentedPixels_ += uint64_t(std::max(0, paintClip_.width)) * uint64_t(std::max(0, paintClip_.height));
        }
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
