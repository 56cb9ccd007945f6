// The X11 backend's menus: while one is shown, the newest holds the pointer
// (an active grab with owner events, so that our own windows get their
// events as ever and everything else comes to it), and a press that comes
// to it outside its window ends the menus. The grab goes with the last menu
// (hidden, closed or destroyed).

#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11Input.h"
#include "Platform/X11/CX11PlatformUI.h"

#include <xcb/xcb.h>

namespace zel {

namespace {

constexpr uint16_t kMenuGrabEvents = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;

} // namespace

void CX11PlatformUI::updateMenuGrab()
{
    if (!connected())
        return;
    // The newest shown menu (handles only grow).
    const CWindow* newest = nullptr;
    for (const auto& [id, window] : windows_)
        if (window->menu && window->visible)
            newest = window.get();
    const ViewHandle holder = newest != nullptr ? newest->handle : kNoView;
    if (holder == menuGrab_)
        return;
    // A button held since a press in one of our windows keeps the implicit
    // grab it made (a drag from a drop-down's opener into its list): the
    // menu takes the pointer at the release.
    if (holder != kNoView && buttons_ != 0)
        return;
    menuGrab_ = holder;
    if (holder == kNoView) {
        xcb_ungrab_pointer(connection_->get(), XCB_CURRENT_TIME);
    } else {
        xcb_grab_pointer_cookie_t cookie =
            xcb_grab_pointer(connection_->get(), /*owner_events=*/1, newest->xid, kMenuGrabEvents,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
        // Refused (another program holds the pointer): the menu still works
        // inside our windows.
        xcb_discard_reply(connection_->get(), cookie.sequence);
    }
    flush();
}

bool CX11PlatformUI::takeMenuPress(CWindow& window, const void* raw, bool press)
{
    auto* e = static_cast<const xcb_button_press_event_t*>(raw);
    const uint32_t bit = 1u << (e->detail & 31u);
    // The release of a press taken here is taken too; a new press means
    // that release went elsewhere.
    const bool swallowed = (swallowedButtons_ & bit) != 0;
    swallowedButtons_ &= ~bit;
    if (!press && swallowed)
        return true;
    if (window.handle != menuGrab_ || !window.menu)
        return false;
    const bool inside = e->event_x >= 0 && e->event_y >= 0 && e->event_x < window.width && e->event_y < window.height;
    if (inside)
        return false;
    // Outside every window of ours: not ours to act on, except that a
    // button's press ends the menus (a wheel does not).
    const CX11Input::CButton button = CX11Input::button(e->detail);
    if (press && button.kind == CX11Input::CButton::Kind::Button) {
        swallowedButtons_ |= bit;
        if (window.client != nullptr)
            window.client->onPressOutside();
    }
    return true;
}

} // namespace zel
