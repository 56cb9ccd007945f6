// The X11 backend's menus: while one is shown, the newest holds the pointer
// (an active grab with owner events, so that our own windows get their
// events as ever and everything else comes to it), and a press that comes
// to it outside its window ends the menus. A press in one of our windows
// meanwhile holds the pointer for that window until the release, as the
// press's own grab would have. The grab goes with the last menu (hidden,
// closed or destroyed), or at the release of a button held then.

#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11Input.h"
#include "Platform/X11/CX11PlatformUI.h"

#include <xcb/xcb.h>

namespace zel {

namespace {

constexpr uint16_t kMenuGrabEvents =
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION;
constexpr uint16_t kPressGrabEvents =
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;

} // namespace

void CX11PlatformUI::grabPointer(uint32_t xid, bool ownerEvents, uint16_t events)
{
    xcb_grab_pointer_cookie_t cookie =
        xcb_grab_pointer(connection_->get(), ownerEvents ? 1 : 0, xid, events, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
    // Refused (another program holds the pointer): the menu still works
    // inside our windows.
    xcb_discard_reply(connection_->get(), cookie.sequence);
    flush();
}

void CX11PlatformUI::updateMenuGrab()
{
    // A held button keeps the grab it has (the press's own, or ours for
    // the pressed window) until its release.
    if (!connected() || buttons_ != 0)
        return;
    // The newest shown menu (handles only grow).
    const CWindow* newest = nullptr;
    for (const auto& [id, window] : windows_)
        if (window->menu && window->visible)
            newest = window.get();
    const ViewHandle holder = newest != nullptr ? newest->handle : kNoView;
    if (holder == menuGrab_ && !pressGrab_)
        return;
    const bool held = menuGrab_ != kNoView || pressGrab_;
    menuGrab_ = holder;
    pressGrab_ = false;
    if (holder != kNoView)
        grabPointer(newest->xid, /*ownerEvents=*/true, kMenuGrabEvents);
    else if (held) {
        xcb_ungrab_pointer(connection_->get(), XCB_CURRENT_TIME);
        flush();
    }
}

bool CX11PlatformUI::takeMenuPress(CWindow& window, const void* raw, bool press)
{
    auto* e = static_cast<const xcb_button_press_event_t*>(raw);
    const uint32_t bit = 1u << (e->detail & 31u);
    // The release of a press taken here is taken too; a new press means
    // that release went elsewhere.
    const bool swallowed = (swallowedButtons_ & bit) != 0;
    swallowedButtons_ &= ~bit;
    if (!press || menuGrab_ == kNoView)
        return !press && swallowed;
    const bool inside = e->event_x >= 0 && e->event_y >= 0 && e->event_x < window.width && e->event_y < window.height;
    if (inside || pressGrab_ || window.handle != menuGrab_ || !window.menu) {
        // One of our windows pressed: it holds the pointer to the release.
        if (buttons_ == 0) {
            pressGrab_ = true;
            grabPointer(window.xid, /*ownerEvents=*/false, kPressGrabEvents);
        }
        return false;
    }
    // Outside every window of ours: not ours to act on, except that a
    // button's press ends the menus (a wheel does not).
    const CX11Input::CButton button = CX11Input::button(e->detail);
    if (button.kind == CX11Input::CButton::Kind::Button) {
        swallowedButtons_ |= bit;
        if (window.client != nullptr)
            window.client->onPressOutside();
    }
    return true;
}

} // namespace zel
