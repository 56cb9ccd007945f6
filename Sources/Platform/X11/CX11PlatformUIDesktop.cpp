// The X11 backend's desktop services: the pointer, the cursor, the keys'
// focus, the screen and web addresses.

#include "Platform/CMainLoop.h"
#include "Platform/Portal/CLinkOpener.h"
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "Platform/X11/CX11Window.h"

#include <xcb/randr.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace zel {

namespace {

// The focus window value of GetInputFocus for PointerRoot.
constexpr uint32_t kPointerRootFocus = 1;

} // namespace

// --- pointer, keys and screens

void CX11PlatformUI::notePointer(int32_t rootX, int32_t rootY)
{
    pointerKnown_ = true;
    pointerRootX_ = rootX;
    pointerRootY_ = rootY;
}

CUIPoint CX11PlatformUI::pointerPosition() const
{
    if (!connected())
        return {};
    // The server reports each move within our windows: the latest one read
    // is where the pointer is.
    if (pointerKnown_)
        return CUIPoint{pointerRootX_ / pointerScale_, pointerRootY_ / pointerScale_};
    const xcb_window_t root = connection_->root();
    xcb_query_pointer_reply_t* p = connection_->roundTrip(
        [root](xcb_connection_t* c) { return xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr); });
    const_cast<CX11PlatformUI*>(this)->scheduleDrain();
    if (p == nullptr)
        return {};
    CUIPoint out{p->root_x / pointerScale_, p->root_y / pointerScale_};
    std::free(p);
    return out;
}

void CX11PlatformUI::warpPointer(const CUIPoint& where)
{
    if (!connected())
        return;
    const auto x = int16_t(std::lround(where.x * pointerScale_)), y = int16_t(std::lround(where.y * pointerScale_));
    xcb_warp_pointer(connection_->get(), XCB_NONE, connection_->root(), 0, 0, 0, 0, x, y);
    if (pointerKnown_)
        notePointer(x, y);
    flush();
}

bool CX11PlatformUI::canWarpPointer() const
{
    return connected() && connection_->canWarpPointer();
}

void CX11PlatformUI::hideCursor()
{
    if (hideDepth_++ == 0 && connected() && connection_->hasXFixes()) {
        xcb_xfixes_hide_cursor(connection_->get(), connection_->root());
        flush();
    }
}

void CX11PlatformUI::showCursor()
{
    if (hideDepth_ == 0)
        return;
    if (--hideDepth_ == 0 && connected() && connection_->hasXFixes()) {
        xcb_xfixes_show_cursor(connection_->get(), connection_->root());
        flush();
    }
}

void CX11PlatformUI::captureKeys(ViewHandle view)
{
    CWindow* window = find(view);
    captured_ = window != nullptr ? view : kNoView;
    if (!connected())
        return;
    if (window != nullptr)
        takeKeyFocus(*window);
    else
        giveKeyFocusBack();
    flush();
}

uint32_t CX11PlatformUI::inputFocus() const
{
    xcb_connection_t* c = connection_->get();
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const_cast<CX11PlatformUI*>(this)->scheduleDrain();
    const uint32_t focus = reply != nullptr ? reply->focus : uint32_t(XCB_NONE);
    std::free(reply);
    return focus;
}

void CX11PlatformUI::takeKeyFocus(const CWindow& window)
{
    // An XEmbed embedder is asked as well, so that it counts the view as
    // focused and says when its focus moves on (XEMBED_FOCUS_OUT). Its X
    // focus stays on its top-level (or, under a window manager, on a focus
    // window of the toolkit's beside ours), and it hands on only the keys
    // its own shortcuts leave: the window takes the X focus itself.
    if (window.embedder != 0)
        CX11Window::sendXEmbed(*connection_, window.embedder, XEmbedMessage::RequestFocus);
    const uint32_t focus = inputFocus();
    // Where the keyboard goes back to: where it is, unless this window holds
    // it for a capture already. A window that had the keyboard before keeps
    // it (a list chosen in, an edit box of a window the user is in).
    if (focusHolder_ != window.xid)
        focusReturn_ = focus;
    focusHolder_ = window.xid;
    focusHolderEmbedded_ = window.embedded;
    focusHost_ = hostParentOf(window);
    if (focus == window.xid)
        return;
    // CurrentTime, not the click's time: the host's toolkit may still be
    // setting the focus the window manager gave it with that click, and
    // that request must not win over the box the click opened.
    xcb_set_input_focus(connection_->get(), XCB_INPUT_FOCUS_PARENT, window.xid, XCB_CURRENT_TIME);
}

void CX11PlatformUI::giveKeyFocusBack()
{
    const uint32_t holder = std::exchange(focusHolder_, 0);
    const uint32_t back = std::exchange(focusReturn_, uint32_t(XCB_NONE));
    const uint32_t host = std::exchange(focusHost_, 0);
    // Only while our window still has the focus: a focus that the user or
    // the window manager moved elsewhere stays where it went.
    if (holder == 0 || back == holder || inputFocus() != holder)
        return;
    // A focus that was on no window in particular (none, the pointer's root
    // or the root window: no window manager) goes to the top-level of the
    // host's window of the editor that took it; from a window of our own,
    // back to the pointer's root (the keys follow the pointer, into that
    // window too, as before).
    xcb_connection_t* c = connection_->get();
    const bool nowhere = back == XCB_NONE || back == kPointerRootFocus || back == connection_->root();
    if (nowhere && !focusHolderEmbedded_) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, kPointerRootFocus, XCB_CURRENT_TIME);
        return;
    }
    if (!nowhere) {
        xcb_generic_error_t* error =
            xcb_request_check(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, back, XCB_CURRENT_TIME));
        scheduleDrain();
        if (error == nullptr)
            return;
        std::free(error); // that window is gone
    }
    if (const uint32_t topLevel = hostTopLevel(host); topLevel != 0)
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, topLevel, XCB_CURRENT_TIME);
}

bool CX11PlatformUI::holdsKeyboard(const CWindow& window) const
{
    return !window.embedded && window.kind != WindowKind::Popup && inputFocus() == window.xid;
}

void CX11PlatformUI::handKeyboardOn(const CWindow& window)
{
    // The window manager (it framed the window) is asked, so that it counts
    // the window as focused and a toolkit's focus window takes the keys; it
    // may first have focused another by its own order after the window
    // went, and the request comes after that. Without one the server gives
    // the focus to the root, and the keys follow the pointer.
    const uint32_t heir = window.transientFor;
    if (heir == 0 || window.wmFrame == 0)
        return;
    xcb_get_window_attributes_reply_t* attributes = connection_->roundTrip([heir](xcb_connection_t* c) {
        return xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, heir), nullptr);
    });
    scheduleDrain();
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (viewable)
        CX11Window::activate(*connection_, heir);
}

std::vector<CScreenInfo> CX11PlatformUI::screens() const
{
    if (!connected())
        return {CScreenInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, pointerScale_}};
    if (!screen_.known)
        const_cast<CX11PlatformUI*>(this)->learnScreen();
    const double k = pointerScale_;
    CScreenInfo info;
    info.frame = CUIRect{0, 0, screen_.width / k, screen_.height / k};
    info.visibleFrame = info.frame;
    if (screen_.hasWorkarea)
        info.visibleFrame = CUIRect{screen_.workarea[0] / k, screen_.workarea[1] / k, screen_.workarea[2] / k,
                                    screen_.workarea[3] / k};
    info.backingScale = k;
    return {info};
}

void CX11PlatformUI::watchScreen()
{
    xcb_connection_t* c = connection_->get();
    const xcb_window_t root = connection_->root();
    // Our own event mask on the root: the work area's changes.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    if (connection_->randrFirstEvent() != 0)
        xcb_randr_select_input(c, root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE);
    const xcb_screen_t* s = connection_->screen();
    screen_ = CScreenFacts{};
    screen_.width = s->width_in_pixels;
    screen_.height = s->height_in_pixels;
}

void CX11PlatformUI::learnScreen()
{
    const xcb_window_t root = connection_->root();
    const xcb_atom_t workarea = connection_->atom(CX11Connection::Atom::NetWorkarea);
    xcb_get_property_reply_t* area = connection_->roundTrip([root, workarea](xcb_connection_t* c) {
        return xcb_get_property_reply(c, xcb_get_property(c, 0, root, workarea, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    });
    screen_.hasWorkarea = false;
    if (area != nullptr) {
        if (area->format == 32 && xcb_get_property_value_length(area) >= 16) {
            const uint32_t* v = static_cast<const uint32_t*>(xcb_get_property_value(area));
            std::copy(v, v + 4, screen_.workarea);
            screen_.hasWorkarea = true;
        }
        std::free(area);
    }
    screen_.known = connected();
    scheduleDrain();
}

bool CX11PlatformUI::onScreenEvent(const void* raw)
{
    auto* generic = static_cast<const xcb_generic_event_t*>(raw);
    const uint8_t type = generic->response_type & 0x7F;
    const uint8_t randr = connection_->randrFirstEvent();
    if (randr != 0 && type == uint8_t(randr + XCB_RANDR_SCREEN_CHANGE_NOTIFY)) {
        auto* e = static_cast<const xcb_randr_screen_change_notify_event_t*>(raw);
        if (e->root != connection_->root())
            return true;
        // The size as the root has it now (a rotation swaps the two).
        const bool turned =
            (e->rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270)) != 0;
        screen_.width = turned ? e->height : e->width;
        screen_.height = turned ? e->width : e->height;
        screen_.known = false;
        return true;
    }
    if (type == XCB_PROPERTY_NOTIFY) {
        auto* e = static_cast<const xcb_property_notify_event_t*>(raw);
        if (e->window != connection_->root())
            return false;
        if (e->atom == connection_->atom(CX11Connection::Atom::NetWorkarea))
            screen_.known = false;
        else if (e->atom == connection_->atom(CX11Connection::Atom::NetClientList))
            onClientListChanged();
        return true;
    }
    return false;
}

void CX11PlatformUI::openUrl(const std::string& url, UrlOpenDone done)
{
    if (linkOpener_ == nullptr)
        linkOpener_ = std::make_unique<CLinkOpener>(host_);
    linkOpener_->open(url, std::move(done));
}

} // namespace zel
