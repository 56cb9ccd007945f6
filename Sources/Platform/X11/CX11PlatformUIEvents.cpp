// The X11 backend's event handling: pointer, keys, exposures, drops.

#include "Platform/CMainLoop.h"
#include "Platform/Portal/CFileUri.h"
#include "Platform/X11/CX11Clipboard.h"
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "Platform/X11/CX11Window.h"
#include "Platform/X11/X11Send.h"

#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <sstream>

namespace zel {

namespace {

using Atom = CX11Connection::Atom;

constexpr uint8_t kSentBit = 0x80;          // the event came from SendEvent
// SendEvent sets the top bit of the type: a sent client message arrives as 0xA1 (161), and 161 &
// 0x7F gives 33, XCB_CLIENT_MESSAGE. Unmasked, it would match no case of a switch.
constexpr uint8_t kResponseTypeMask = 0x7F; // without the "sent" bit
constexpr uint32_t kXdndVersion = 5;

// The paths of the file URIs in a text/uri-list (comments and other URIs
// are skipped).
std::vector<std::string> filePaths(const std::string& uriList)
{
    std::vector<std::string> out;
    std::istringstream lines(uriList);
    std::string line;
    while (std::getline(lines, line)) {
        // The lines of a uri-list end in CR LF and getline removes only the LF. A CR left on would
        // become the last character of the path, and an empty line would not count as empty.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string path;
        if (!line.empty() && line[0] != '#' && CFileUri::toPath(line, path))
            out.push_back(std::move(path));
    }
    return out;
}

} // namespace

void CX11PlatformUI::scheduleDrain()
{
    // A reply waited for may have pulled events into xcb's queue without the
    // descriptor showing them: handle them from the main loop.
    postOnce(drainPosted_, &CX11PlatformUI::onReadable);
}

// Runs a method once from the main loop, however often it is asked for meanwhile: the flag stays
// set from the post until the run. The flag is captured by reference, so it has to be a member
// that lives as long as this object.
void CX11PlatformUI::postOnce(bool& posted, void (CX11PlatformUI::*run)())
{
    if (posted || !connected())
        return;
    posted = true;
    std::weak_ptr<bool> alive = alive_;
    CMainLoop::instance().post([this, alive, &posted, run] {
        // The posted call can outlive this object. The weak pointer is tested before the flag or
        // the object is touched, since both are gone once it has expired.
        if (alive.expired())
            return;
        // Cleared before the run, so that the method can post itself again while it works, as
        // handling a drop does through scheduleDrain.
        posted = false;
        (this->*run)();
    });
}

// Handles what has arrived, in this order: events in queued_, those the clipboard deferred, then
// xcb's own queue. Dialog search replies and painting follow once the queues are empty. A handler
// can drop the connection, so connection_ is tested again after each event, before anything else
// uses it.
void CX11PlatformUI::onReadable()
{
    if (connection_ == nullptr)
        return;
    CNoSigPipe quiet; // what the clients do for the events writes too
    // Redraws asked for meanwhile are painted at the end, with the exposures.
    const bool outer = !handlingEvents_;
    // A client may get back in here from a handler. The inner call finds the flag set, so its
    // outer is false and it leaves the flag alone; the outermost call clears it, on whichever
    // return it takes.
    handlingEvents_ = true;
    struct CEndHandling {
        bool& flag;
        bool outer;
        ~CEndHandling()
        {
            if (outer)
                flag = false;
        }
    } endHandling{handlingEvents_, outer};
    if (!connection_->check()) {
        onConnectionLost();
        return;
    }
    xcb_connection_t* c = connection_->get();
    while (!queued_.empty()) {
        void* event = queued_.front();
        // Taken off the queue before it is handled: a nested onReadable then goes on with the next
        // event and neither handles nor frees this one a second time.
        queued_.pop_front();
        handleEvent(event);
        std::free(event);
        if (connection_ == nullptr)
            return;
    }
    while (xcb_generic_event_t* event = clipboard_ != nullptr ? clipboard_->takeDeferred() : nullptr) {
        handleEvent(event);
        std::free(event);
        if (connection_ == nullptr)
            return;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        handleEvent(event);
        std::free(event);
        if (connection_ == nullptr)
            return; // a client closed the last window
    }
    // xcb_poll_for_event returns null for an empty queue and for a broken connection alike, so the
    // check tells them apart. After a failure the nested call reaches the check at the top, which
    // leads to onConnectionLost.
    if (!connection_->check()) {
        onReadable();
        return;
    }
    followFileDialogSearch();
    paintPending();
}

// Offers an event to the clipboard, then to the screen handling, and only then to a window. The
// first switch finds the window's id, which sits in a different field for different events, or
// deals at once with events about the window hierarchy and the keyboard. The second switch acts on
// the window found. The caller keeps ownership of the event and frees it.
void CX11PlatformUI::handleEvent(const void* raw)
{
    auto* generic = static_cast<const xcb_generic_event_t*>(raw);
    uint8_t type = generic->response_type & kResponseTypeMask;
    if (type == 0)
        return; // an error of a request nobody waits for
    if (clipboard_ != nullptr && clipboard_->handleEvent(generic))
        return;
    if (onScreenEvent(raw))
        return;
    uint32_t xid = 0;
    switch (type) {
    case XCB_EXPOSE:
        xid = reinterpret_cast<const xcb_expose_event_t*>(raw)->window;
        break;
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_LEAVE_NOTIFY:
        // Button, key, motion and leave events share one layout up to and beyond this field, so
        // one cast serves them all.
        xid = reinterpret_cast<const xcb_button_press_event_t*>(raw)->event;
        break;
    case XCB_CLIENT_MESSAGE:
        xid = reinterpret_cast<const xcb_client_message_event_t*>(raw)->window;
        break;
    case XCB_SELECTION_NOTIFY:
        xid = reinterpret_cast<const xcb_selection_notify_event_t*>(raw)->requestor;
        break;
    case XCB_DESTROY_NOTIFY:
        xid = reinterpret_cast<const xcb_destroy_notify_event_t*>(raw)->window;
        break;
    case XCB_CONFIGURE_NOTIFY:
        onConfigureNotify(raw);
        return;
    case XCB_REPARENT_NOTIFY: {
        // A window manager that takes the host's window in (again) puts a
        // frame of its own around it: that one is watched from then on.
        const std::vector<ViewHandle> inside =
            viewsInside(reinterpret_cast<const xcb_reparent_notify_event_t*>(raw)->window);
        // The views inside were collected before this call, so followHostViewable gets them as
        // they stood before the reparenting was taken in.
        onReparentNotify(raw);
        followHostViewable(inside);
        return;
    }
    case XCB_MAP_NOTIFY:
        onMapNotify(raw);
        followHostViewable(viewsInside(reinterpret_cast<const xcb_map_notify_event_t*>(raw)->window));
        return;
    case XCB_UNMAP_NOTIFY:
        followHostViewable(viewsInside(reinterpret_cast<const xcb_unmap_notify_event_t*>(raw)->window));
        return;
    case XCB_MAPPING_NOTIFY:
        // The symbol table is a cached copy of the server's mapping. Without the refresh, onKey
        // would go on translating by the old layout after a change.
        if (keySymbols_ != nullptr)
            xcb_refresh_keyboard_mapping(static_cast<xcb_key_symbols_t*>(keySymbols_),
                                         reinterpret_cast<xcb_mapping_notify_event_t*>(const_cast<void*>(raw)));
        return;
    default:
        return;
    }
    CWindow* window = findWindow(xid);
    // With a file dialog open for the window, takeModalInput keeps presses and keys from it, and
    // also the release of a press it took, even if the dialog has closed since. Exposures, client
    // messages and destruction still get through.
    if (window == nullptr || takeModalInput(*window, raw, type))
        return;
    switch (type) {
    case XCB_EXPOSE: {
        auto* e = reinterpret_cast<const xcb_expose_event_t*>(raw);
        // Exposures come in pixels and dirty is kept in view units: at scale 2, x 100 and width 50
        // become 50 and 25. Several exposures grow one rectangle, which paintPending deals with
        // after the queues are empty.
        window->dirty = window->dirty.united(
            CUIRect{e->x / window->scale, e->y / window->scale, e->width / window->scale, e->height / window->scale});
        window->exposed = true;
        break;
    }
    case XCB_BUTTON_PRESS:
        if (!takeMenuPress(*window, raw, true))
            onButton(*window, raw, true);
        break;
    case XCB_BUTTON_RELEASE:
        if (!takeMenuPress(*window, raw, false))
            onButton(*window, raw, false);
        // A menu shown while the button was held takes the pointer now.
        if (buttons_ == 0)
            updateMenuGrab();
        break;
    case XCB_MOTION_NOTIFY:
        onMotion(*window, raw);
        break;
    case XCB_KEY_PRESS:
        onKey(*window, raw, true);
        break;
    case XCB_KEY_RELEASE:
        onKey(*window, raw, false);
        break;
    case XCB_LEAVE_NOTIFY: {
        auto* e = reinterpret_cast<const xcb_leave_notify_event_t*>(raw);
        // Outside our windows no move is reported, unless a held button
        // grabs the pointer.
        if (buttons_ == 0)
            pointerKnown_ = false;
        // The server also reports a leave when a grab starts or ends, though the pointer has not
        // moved out. Only a normal crossing becomes an Exit for the client.
        if (e->mode != XCB_NOTIFY_MODE_NORMAL || window->client == nullptr)
            break;
        CPointerEvent event;
        event.action = PointerAction::Exit;
        event.where = CUIPoint{e->event_x / window->scale, e->event_y / window->scale};
        event.global = CUIPoint{e->root_x / window->scale, e->root_y / window->scale};
        event.modifiers = CX11Input::modifiers(e->state);
        window->client->onPointer(event);
        break;
    }
    case XCB_CLIENT_MESSAGE:
        onClientMessage(*window, raw);
        break;
    case XCB_SELECTION_NOTIFY:
        onSelectionNotify(*window, raw);
        break;
    case XCB_DESTROY_NOTIFY: {
        // A server that shuts down destroys every window too; only one that
        // still answers had the window destroyed by the host.
        std::free(connection_->roundTrip(
            [](xcb_connection_t* c) { return xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr); }));
        if (connection_->check())
            onDestroyed(window->handle);
        break;
    }
    default:
        break;
    }
}

void CX11PlatformUI::onButton(CWindow& window, const void* raw, bool press)
{
    auto* e = static_cast<const xcb_button_press_event_t*>(raw);
    CX11Input::CButton button = CX11Input::button(e->detail);
    // Modifiers, scale and pointer position are noted before the early return, so they stay
    // current also for ignored buttons and for a window without a client.
    modifiers_ = CX11Input::modifiers(e->state);
    pointerScale_ = window.scale;
    notePointer(e->root_x, e->root_y);
    if (button.kind == CX11Input::CButton::Kind::Ignored || window.client == nullptr)
        return;
    CPointerEvent event;
    event.where = CUIPoint{e->event_x / window.scale, e->event_y / window.scale};
    event.global = CUIPoint{e->root_x / window.scale, e->root_y / window.scale};
    event.modifiers = modifiers_;
    if (button.kind == CX11Input::CButton::Kind::Wheel) {
        // X reports a wheel step as a press and a release of a button. Only the press counts, or
        // each step would scroll twice, and both return before buttons_ is touched, so the wheel
        // never looks like a held button.
        if (!press)
            return;
        event.action = PointerAction::Wheel;
        event.wheelY = button.wheelY;
        window.client->onPointer(event);
        return;
    }
    // One bit per button: value 1 gives the mask 2. The event's state describes the buttons just
    // before the event, so it cannot say what is held now, and buttons_ keeps track of that.
    uint32_t bit = 1u << unsigned(button.button);
    event.button = button.button;
    // The press tells where the window is, also when no one told of a move.
    if (press && !window.embedded)
        followScreenPosition(window, e->root_x - e->event_x, e->root_y - e->event_y);
    if (press) {
        buttons_ |= bit;
        event.action = PointerAction::Press;
        event.clickCount = clicks_.press(button.button, e->time, e->root_x, e->root_y);
    } else {
        // Cleared before the client is called. Once onButton returns, handleEvent tests buttons_
        // for zero to decide whether a menu can take the pointer.
        buttons_ &= ~bit;
        event.action = PointerAction::Release;
        // A release carries the count of the press before it, so both halves of a double click
        // report the same number.
        event.clickCount = clicks_.count();
    }
    window.client->onPointer(event);
}

void CX11PlatformUI::onMotion(CWindow& window, const void* raw)
{
    auto* e = static_cast<const xcb_motion_notify_event_t*>(raw);
    modifiers_ = CX11Input::modifiers(e->state);
    pointerScale_ = window.scale;
    notePointer(e->root_x, e->root_y);
    if (window.client == nullptr)
        return;
    CPointerEvent event;
    // The event's own state decides here, not buttons_, so a move with a button that was pressed
    // elsewhere is a drag too.
    event.action = CX11Input::anyButton(e->state) ? PointerAction::Drag : PointerAction::Move;
    event.where = CUIPoint{e->event_x / window.scale, e->event_y / window.scale};
    event.global = CUIPoint{e->root_x / window.scale, e->root_y / window.scale};
    event.modifiers = modifiers_;
    window.client->onPointer(event);
}

void CX11PlatformUI::onKey(CWindow& window, const void* raw, bool press)
{
    auto* e = static_cast<const xcb_key_press_event_t*>(raw);
    modifiers_ = CX11Input::modifiers(e->state);
    if (window.client == nullptr || keySymbols_ == nullptr)
        return;
    auto* symbols = static_cast<xcb_key_symbols_t*>(keySymbols_);
    const int column = CX11Input::keysymColumn(e->state, xcb_key_symbols_get_keysym(symbols, e->detail, 1));
    xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols, e->detail, column);
    // A key without a symbol in the shifted column still works with Shift held: its plain symbol
    // is used instead.
    if (keysym == XCB_NO_SYMBOL && column == 1)
        keysym = xcb_key_symbols_get_keysym(symbols, e->detail, 0);
    CX11Input::CKey key = CX11Input::key(keysym);
    if (!key.raises())
        return;
    CKeyEvent event;
    event.action = press ? CKeyEvent::Action::Down : CKeyEvent::Action::Up;
    event.character = key.character;
    event.privateCode = key.privateCode;
    event.modifiers = modifiers_;
    if (window.client->onKey(event) || !window.embedded || window.parentNow == 0 || !connected())
        return;
    // A sent key came from another client: a host that hands the keys
    // reaching its window down to ours, one we handed up included. Sending
    // it up again would pass it back and forth for good: the host had it.
    if ((e->response_type & kSentBit) != 0)
        return;
    // A key the editor does not take belongs to the host: the same event, now
    // reported on the host's window (the view sits at its origin). It goes on
    // up to the nearest ancestor that takes keys: a toolkit's embedding
    // socket selects none itself, its top-level does.
    xcb_key_press_event_t toHost = *e;
    // The copy goes out without the sent bit; the server sets that bit itself on delivery.
    toHost.response_type = e->response_type & kResponseTypeMask;
    toHost.event = window.parentNow;
    toHost.child = window.xid;
    sendEvent(connection_->get(), /*propagate=*/true, window.parentNow,
              press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE, toHost);
    flush();
}

// --- file drops (XDND version 5, "text/uri-list" only)

bool CX11PlatformUI::onXEmbedMessage(CWindow& window, const void* raw)
{
    auto* e = static_cast<const xcb_client_message_event_t*>(raw);
    // False lets onClientMessage try the message as a file drop. Any XEmbed message counts as
    // handled, including codes the switch does not act on.
    if (e->type != connection_->atom(Atom::XEmbed) || e->format != 32)
        return false;
    const uint32_t* data = e->data.data32;
    CPlatformViewClient* client = window.client;
    switch (XEmbedMessage(data[1])) {
    case XEmbedMessage::EmbeddedNotify:
        // The message carries the embedder's window in data[3]; where that is zero, the current
        // parent stands in for it.
        window.embedder = data[3] != 0 ? data[3] : window.parentNow;
        break;
    case XEmbedMessage::WindowActivate:
    case XEmbedMessage::WindowDeactivate: {
        const bool active = XEmbedMessage(data[1]) == XEmbedMessage::WindowActivate;
        window.embedderActive = active;
        if (client != nullptr)
            client->onHostActivation(active);
        break;
    }
    case XEmbedMessage::FocusIn:
        window.embedderFocus = true;
        break;
    case XEmbedMessage::FocusOut:
        window.embedderFocus = false;
        if (client != nullptr)
            client->onHostKeyFocusLost();
        break;
    default:
        break;
    }
    return true;
}

void CX11PlatformUI::onClientMessage(CWindow& window, const void* raw)
{
    auto* e = static_cast<const xcb_client_message_event_t*>(raw);
    // Only a window of our own can be asked to close this way. An embedded one is closed by its
    // host, so its messages go to the XEmbed handling first.
    if (!window.embedded && CX11Window::isDeleteRequest(*connection_, *e)) {
        onCloseRequested(window);
        return;
    }
    if (window.embedded && onXEmbedMessage(window, raw))
        return;
    // A drop runs as Enter, any number of Positions, then Leave or Drop. The window keeps its
    // state between the messages: dropSource (zero when no drag is on), dropHasFiles and dropAt.
    if (!window.acceptsFileDrops || e->format != 32)
        return;
    xcb_connection_t* c = connection_->get();
    const uint32_t* data = e->data.data32;
    auto reply = [&](Atom what, uint32_t flags, uint32_t action) {
        xcb_client_message_event_t out{};
        out.response_type = XCB_CLIENT_MESSAGE;
        out.format = 32;
        out.window = window.dropSource;
        out.type = connection_->atom(what);
        out.data.data32[0] = window.xid;
        out.data.data32[1] = flags;
        // The two replies differ in layout: the action is the fifth value of XdndStatus but the
        // third of XdndFinished. The values not set stay zero.
        out.data.data32[what == Atom::XdndStatus ? 4 : 2] = action;
        sendEvent(c, false, window.dropSource, XCB_EVENT_MASK_NO_EVENT, out);
        flush();
    };
    if (e->type == connection_->atom(Atom::XdndEnter)) {
        window.dropSource = data[0];
        // Reset before the version test, so that a source with a newer version is refused: its
        // Positions are answered with flag 0. The version is the top byte: 0x05000000 >> 24 is 5
        // and passes, 6 does not.
        window.dropHasFiles = false;
        if ((data[1] >> 24) > kXdndVersion)
            return;
        // Up to three types in the message; more are in XdndTypeList, which
        // a file manager always lists among the first three for files.
        for (int i = 2; i < 5; ++i)
            window.dropHasFiles = window.dropHasFiles || data[i] == connection_->atom(Atom::TextUriList);
        return;
    }
    if (e->type == connection_->atom(Atom::XdndPosition)) {
        if (data[0] != window.dropSource)
            return;
        // Both root coordinates are packed into one value: 0x012C00C8 is x 300, y 200. The signed
        // casts keep places left of or above the origin: 0xFFF6 is -10.
        int16_t rootX = int16_t(data[2] >> 16), rootY = int16_t(data[2] & 0xFFFF);
        const xcb_window_t root = connection_->root(), xid = window.xid;
        xcb_translate_coordinates_reply_t* at = connection_->roundTrip([&](xcb_connection_t* conn) {
            return xcb_translate_coordinates_reply(conn, xcb_translate_coordinates(conn, root, xid, rootX, rootY),
                                                   nullptr);
        });
        // Without a reply, dropAt keeps the last place known, and the source still gets its
        // status.
        if (at != nullptr) {
            window.dropAt = CUIPoint{at->dst_x / window.scale, at->dst_y / window.scale};
            std::free(at);
        }
        scheduleDrain();
        reply(Atom::XdndStatus, window.dropHasFiles ? 1u : 0u,
              window.dropHasFiles ? connection_->atom(Atom::XdndActionCopy) : 0u);
        return;
    }
    if (e->type == connection_->atom(Atom::XdndLeave)) {
        window.dropSource = 0;
        return;
    }
    if (e->type == connection_->atom(Atom::XdndDrop)) {
        if (data[0] != window.dropSource)
            return;
        if (!window.dropHasFiles) {
            // The source waits for this message also when nothing was taken. The reply is
            // addressed to dropSource, so that is cleared only afterwards.
            reply(Atom::XdndFinished, 0, 0);
            window.dropSource = 0;
            return;
        }
        // The data comes later, as a SelectionNotify that onSelectionNotify handles, so dropSource
        // has to stay set until then. data[2] is the time of the drop, which the source needs to
        // match the request to it.
        xcb_convert_selection(c, window.xid, connection_->atom(Atom::XdndSelection),
                              connection_->atom(Atom::TextUriList), connection_->atom(Atom::XdndSelection), data[2]);
        flush();
    }
}

void CX11PlatformUI::onSelectionNotify(CWindow& window, const void* raw)
{
    auto* e = static_cast<const xcb_selection_notify_event_t*>(raw);
    if (e->selection != connection_->atom(Atom::XdndSelection) || window.dropSource == 0)
        return;
    xcb_connection_t* c = connection_->get();
    std::string text;
    bool ok = false;
    // No property means the source could not convert the data. ok then stays false, and the source
    // is still told that the drop is over.
    if (e->property != XCB_NONE) {
        const xcb_window_t xid = window.xid;
        const xcb_atom_t property = e->property;
        xcb_get_property_reply_t* p = connection_->roundTrip([xid, property](xcb_connection_t* conn) {
            // The 1 asks the server to delete the property once it is read to its end. The length
            // counts four-byte units, so 1 << 24 allows 64 MiB.
            return xcb_get_property_reply(
                conn, xcb_get_property(conn, 1, xid, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 24), nullptr);
        });
        if (p != nullptr) {
            // Incr announces a transfer in pieces, which is not followed here: it counts as a
            // failed drop, as does data that is not made of bytes.
            ok = p->format == 8 && p->type != connection_->atom(Atom::Incr);
            if (ok)
                text.assign(static_cast<const char*>(xcb_get_property_value(p)),
                            size_t(xcb_get_property_value_length(p)));
            std::free(p);
        }
        scheduleDrain();
    }
    // Cleared before anything is sent, so a second notification for the same drop is ignored by
    // the test at the top.
    uint32_t source = window.dropSource;
    window.dropSource = 0;
    xcb_client_message_event_t done{};
    done.response_type = XCB_CLIENT_MESSAGE;
    done.format = 32;
    done.window = source;
    done.type = connection_->atom(Atom::XdndFinished);
    done.data.data32[0] = window.xid;
    done.data.data32[1] = ok ? 1u : 0u;
    done.data.data32[2] = ok ? connection_->atom(Atom::XdndActionCopy) : 0u;
    // The source is told before the client gets the files: the text is already copied, so the
    // source need not wait for however long the client takes to load them.
    sendEvent(c, false, source, XCB_EVENT_MASK_NO_EVENT, done);
    flush();
    std::vector<std::string> paths = ok ? filePaths(text) : std::vector<std::string>{};
    if (!paths.empty() && window.client != nullptr)
        window.client->onDropFiles(paths, window.dropAt);
}

} // namespace zel
