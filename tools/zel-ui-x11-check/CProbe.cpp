/*
 * Drives and inspects an X server over one connection: it makes windows, injects input, reads back
 * pixels, properties and events, and plays the other side of XEmbed, clipboard and drag exchanges.
 * Requests that change something mostly end in sync(), so the server has carried them out when the
 * method returns. The methods that read events share one queue and free whatever they take from
 * it, so a call that looks for one kind discards others that were waiting. Apart from alive() and
 * the static serveClipboard(), the methods here use the connection unchecked, so valid() has to
 * hold first.
 */
#include "CProbe.h"

#include "Platform/X11/X11Send.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unistd.h>

namespace zel::x11check {

namespace {

// Puts the answer to a selection request into the requestor's property and
// tells it so.
void answerRequest(xcb_connection_t* c, const xcb_selection_request_event_t& r, xcb_atom_t type, uint8_t format,
                   uint32_t count, const void* data)
{
    // The data has to be in the property before the notification goes out, since the requestor
    // reads it on hearing the event. Selection, target and time are repeated from the request so
    // that the requestor can match the answer to it.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, r.property, type, format, count, data);
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.property = r.property;
    n.time = r.time;
    sendEvent(c, false, r.requestor, 0, n);
    xcb_flush(c);
}

} // namespace

CProbe::CProbe(const std::string& display)
{
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
    if (int error = xcb_connection_has_error(c); error != 0) {
        std::fprintf(stderr, "probe: cannot connect to %s (xcb error %d)\n", display.c_str(), error);
        // xcb_connect returns an object even on failure, and that object still has to be released.
        // connection_ stays null, which is what valid() reports.
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The display name may carry a screen number: ":1.1" gives screen 1, so the iterator takes one
    // step from the first root.
    for (int i = 0; i < screen; ++i)
        xcb_screen_next(&it);
    screen_ = it.data;
    symbols_ = xcb_key_symbols_alloc(c);
}

CProbe::~CProbe()
{
    // The symbol table belongs to this connection, so it is freed before the connection closes.
    // Closing also makes the server destroy the windows this connection created.
    if (symbols_ != nullptr)
        xcb_key_symbols_free(symbols_);
    if (connection_ != nullptr)
        xcb_disconnect(connection_);
}

bool CProbe::alive()
{
    if (connection_ == nullptr)
        return false;
    // A lost server is noticed only when the connection is used, so the round trip comes before
    // the error is read.
    sync();
    return xcb_connection_has_error(connection_) == 0;
}

void CProbe::sync()
{
    // The focus itself is not wanted. The server handles one connection's requests in order, so
    // once this reply is here the earlier requests are done, and the events and errors they raised
    // for this probe are in the queue. A failed request gives null, which free accepts.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

uint32_t CProbe::makeHostWindow(int32_t width, int32_t height)
{
    uint32_t id = xcb_generate_id(connection_);
    // In the order of their mask bits: the background, then override-redirect, which keeps a
    // running window manager from intercepting the map or framing the window.
    const uint32_t values[] = {screen_->black_pixel, 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, screen_->root, 0, 0, uint16_t(width), uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(connection_, id);
    sync();
    return id;
}

void CProbe::destroyWindow(uint32_t window)
{
    xcb_destroy_window(connection_, window);
    sync();
}

void CProbe::moveWindow(uint32_t window, int32_t x, int32_t y)
{
    // A negative place survives the cast: -10 becomes 0xFFFFFFF6, whose low 16 bits the server
    // reads as -10 again.
    const uint32_t values[] = {uint32_t(x), uint32_t(y)};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    sync();
}

void CProbe::resizeWindow(uint32_t window, int32_t width, int32_t height)
{
    const uint32_t values[] = {uint32_t(width), uint32_t(height)};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    sync();
}

int CProbe::childCount(uint32_t window)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
    if (tree == nullptr)
        return -1;
    int count = tree->children_len;
    std::free(tree);
    return count;
}

bool CProbe::grab(uint32_t window, int32_t& width, int32_t& height, std::vector<uint8_t>& rgb)
{
    // The size is asked first because it sets the width and height that the grab then uses; when
    // it fails, no pixels are asked for.
    return size(window, width, height) && grabPart(window, 0, 0, width, height, rgb);
}

bool CProbe::size(uint32_t window, int32_t& width, int32_t& height)
{
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (geometry == nullptr)
        return false;
    width = geometry->width;
    height = geometry->height;
    std::free(geometry);
    return true;
}

bool CProbe::grabPart(uint32_t window, int32_t x, int32_t y, int32_t width, int32_t height, std::vector<uint8_t>& rgb)
{
    // The server refuses this for a window that is not viewable, or a part that reaches outside
    // the window or the screen; the reply is then null. The plane mask of all ones asks for every
    // bit of the pixels.
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y),
                                          uint16_t(width), uint16_t(height), ~0u),
                            nullptr);
    if (image == nullptr)
        return false;
    const xcb_visualtype_t* visual = nullptr;
    // The visual tells where each colour sits in a pixel. An image that names no visual is read
    // with the root's.
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen_); d.rem > 0; xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
            if (v.data->visual_id == image->visual || (image->visual == 0 && v.data->visual_id == screen_->root_visual))
                visual = v.data;
    // Only images of four bytes a pixel pass: a part of 10 x 7 needs at least 280 bytes.
    bool ok = visual != nullptr && xcb_get_image_data_length(image) >= width * height * 4;
    if (ok) {
        const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
        rgb.resize(size_t(width) * size_t(height) * 3);
        // Each shift is the number of zero bits below the colour's mask: a red mask of 0xFF0000
        // gives 16, so pixel 0x123456 yields red 0x12 once the cast has dropped the higher bits.
        int rs = std::countr_zero(visual->red_mask), gs = std::countr_zero(visual->green_mask),
            bs = std::countr_zero(visual->blue_mask);
        // Through pointers: the checks are built unoptimised and sanitised.
        uint8_t* out = rgb.data();
        for (const uint32_t* p = pixels; p != pixels + size_t(width) * size_t(height); ++p, out += 3) {
            out[0] = uint8_t(*p >> rs);
            out[1] = uint8_t(*p >> gs);
            out[2] = uint8_t(*p >> bs);
        }
    }
    std::free(image);
    return ok;
}

void CProbe::moveTo(int32_t x, int32_t y)
{
    // For a motion, detail 0 means that the coordinates are absolute on the given root, not
    // relative to the pointer.
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root, int16_t(x), int16_t(y), 0);
    sync();
}

void CProbe::button(uint8_t detail, bool press)
{
    xcb_test_fake_input(connection_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, detail, XCB_CURRENT_TIME, XCB_NONE,
                        0, 0, 0);
    sync();
}

bool CProbe::key(uint32_t keysym)
{
    // Without a key code the press fails and the release is not tried, so nothing is left held
    // down.
    return keyDown(keysym, true) && keyDown(keysym, false);
}

void CProbe::setAutoRepeat(bool on)
{
    // No single key is named in the request, so the mode applies to the keyboard as a whole. It is
    // server state and stays after this probe has disconnected.
    const uint32_t mode = on ? XCB_AUTO_REPEAT_MODE_ON : XCB_AUTO_REPEAT_MODE_OFF;
    xcb_change_keyboard_control(connection_, XCB_KB_AUTO_REPEAT_MODE, &mode);
    sync();
}

bool CProbe::keyDown(uint32_t keysym, bool press)
{
    // The list ends with XCB_NO_SYMBOL and its first code is used. A code names a key, not the
    // modifiers it needs: the keysym of a capital letter presses that key without Shift.
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    if (codes == nullptr || codes[0] == XCB_NO_SYMBOL) {
        std::free(codes);
        return false;
    }
    xcb_keycode_t code = codes[0];
    std::free(codes);
    xcb_test_fake_input(connection_, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
    sync();
    return true;
}

void CProbe::sendClientMessage(uint32_t destination, uint32_t mask, uint32_t window, const char* type,
                               std::initializer_list<uint32_t> data)
{
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = atom(type);
    // A client message of format 32 holds five words; further ones are cut off, and words not
    // given stay zero.
    std::copy_n(data.begin(), std::min(data.size(), std::size(e.data.data32)), e.data.data32);
    sendEvent(connection_, false, destination, mask, e);
    sync();
}

void CProbe::sendXEmbed(uint32_t client, uint32_t message, uint32_t detail, uint32_t data1, uint32_t data2)
{
    sendClientMessage(client, XCB_EVENT_MASK_NO_EVENT, client, "_XEMBED",
                      {XCB_CURRENT_TIME, message, detail, data1, data2});
}

std::vector<uint32_t> CProbe::takeXEmbedMessages(uint32_t window)
{
    // Brings in what the client's messages had already put on the server; the loop then reads
    // until the queue is empty.
    sync();
    const xcb_atom_t xembed = atom("_XEMBED");
    std::vector<uint32_t> out;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
            // Word 0 holds the time and word 1 the message, the same layout that sendXEmbed()
            // sends.
            if (m->window == window && m->type == xembed && m->format == 32)
                out.push_back(m->data.data32[1]);
        }
        std::free(event);
    }
    return out;
}

bool CProbe::sendKey(uint32_t client, uint32_t keysym)
{
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    if (codes == nullptr || codes[0] == XCB_NO_SYMBOL) {
        std::free(codes);
        return false;
    }
    // The modifier state stays zero, so the client sees the plain key.
    xcb_key_press_event_t e{};
    e.detail = codes[0];
    std::free(codes);
    e.root = screen_->root;
    e.event = client;
    e.same_screen = 1;
    // Press and release share one event layout, so only the type changes. The mask follows it, as
    // clients select the two kinds separately.
    for (uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
        e.response_type = type;
        sendEvent(connection_, false, client,
                  type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE, e);
    }
    sync();
    return true;
}

void CProbe::focus(uint32_t window)
{
    // Should the window go away or be unmapped, the focus reverts to the pointer's root rather
    // than to nothing.
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync();
}

int CProbe::forwardKeys(uint32_t window, uint32_t client)
{
    sync();
    int count = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const uint8_t type = event->response_type & 0x7F;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
        // Only the server's own events: the client hands back, as sent
        // events, the keys it does not take.
        if ((event->response_type & 0x80) == 0 && (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) &&
            key->event == window) {
            // Key code, modifiers and time stay as the server delivered them; only the window
            // fields are changed to suit the client.
            xcb_key_press_event_t out = *key;
            out.event = client;
            out.child = XCB_NONE;
            sendEvent(connection_, false, client,
                      type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE, out);
            ++count;
        }
        std::free(event);
    }
    sync();
    return count;
}

void CProbe::watchKeys(uint32_t window)
{
    // Replaces this probe's whole event selection on the window; what other clients selected there
    // is untouched.
    const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
    sync();
}

int CProbe::sentKeyPresses(uint32_t window)
{
    return keyPresses(window, KeyOrigin::Sent);
}

int CProbe::deliveredKeyPresses(uint32_t window)
{
    return keyPresses(window, KeyOrigin::Server);
}

int CProbe::keyPresses(uint32_t window, KeyOrigin origin)
{
    // Both public counts come through here and empty the same queue: after sentKeyPresses(), the
    // delivered presses that were waiting are gone too, so one batch of events can answer only one
    // of them.
    sync();
    int count = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The server sets the top bit on events that a client sent: a key press is 0x02 from the
        // keyboard and 0x82 when sent.
        const KeyOrigin from = (event->response_type & 0x80) != 0 ? KeyOrigin::Sent : KeyOrigin::Server;
        if (from == origin && (event->response_type & 0x7F) == XCB_KEY_PRESS &&
            reinterpret_cast<xcb_key_press_event_t*>(event)->event == window)
            ++count;
        std::free(event);
    }
    return count;
}

uint32_t CProbe::makeFocusProxy(uint32_t topLevel)
{
    uint32_t id = xcb_generate_id(connection_);
    const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
    // An input-only window must have depth 0 and no border. It is mapped afterwards because the
    // server gives the focus only to a viewable window, so the top-level has to be mapped as well.
    xcb_create_window(connection_, 0, id, topLevel, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(connection_, id);
    sync();
    return id;
}

int CProbe::takeErrors()
{
    sync();
    int count = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // Errors come through the event queue with type 0. That holds for requests without a
        // reply; an error of a query such as size() goes to its reply call instead and is not
        // counted here.
        if (event->response_type == 0)
            ++count;
        std::free(event);
    }
    return count;
}

xcb_atom_t CProbe::atom(const char* name)
{
    // The 0 makes the server create a name it does not know yet, so XCB_NONE means that the
    // request failed. Nothing is cached: each call is a round trip.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t out = reply != nullptr ? reply->atom : XCB_NONE;
    std::free(reply);
    return out;
}

std::vector<uint32_t> CProbe::property32(uint32_t window, const char* name)
{
    // Reads at most 64 values; a longer property is cut there.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    std::vector<uint32_t> out;
    if (reply != nullptr && reply->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 20 of them are five values.
        out.assign(v, v + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
}

void CProbe::setCardinals(uint32_t window, const char* name, const std::vector<uint32_t>& values)
{
    if (values.empty())
        xcb_delete_property(connection_, window, atom(name));
    else
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(name), XCB_ATOM_CARDINAL, 32,
                            uint32_t(values.size()), values.data());
    sync();
}

uint32_t CProbe::parentOf(uint32_t window)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
    // 0 stands both for a window that cannot be asked and for the root, which has no parent.
    uint32_t parent = tree != nullptr ? tree->parent : 0;
    std::free(tree);
    return parent;
}

uint32_t CProbe::inputFocus()
{
    xcb_get_input_focus_reply_t* focus =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    // 0 also when no window has the focus; 1 means that it follows the pointer's root.
    uint32_t out = focus != nullptr ? focus->focus : 0;
    std::free(focus);
    return out;
}

void CProbe::pointer(int32_t& x, int32_t& y)
{
    xcb_query_pointer_reply_t* p =
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, screen_->root), nullptr);
    x = p != nullptr ? p->root_x : -1;
    y = p != nullptr ? p->root_y : -1;
    std::free(p);
}

bool CProbe::overrideRedirect(uint32_t window)
{
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
    // False as well for a window that cannot be asked.
    bool out = a != nullptr && a->override_redirect;
    std::free(a);
    return out;
}

bool CProbe::readClipboard(std::string& text, const std::function<void()>& pump)
{
    // The drag source's window doubles as the requestor, so no second window is needed to receive
    // the answer.
    uint32_t window = dragSource();
    xcb_atom_t property = atom("ZEL_PROBE");
    xcb_convert_selection(connection_, window, atom("CLIPBOARD"), atom("UTF8_STRING"), property, XCB_CURRENT_TIME);
    xcb_flush(connection_);
    // 200 rounds of 5 ms give the owner about a second, plus the time that `pump` takes.
    for (int i = 0; i < 200; ++i) {
        pump();
        while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
            bool notify = (e->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
            // An owner that refuses, or a selection without an owner, is notified with no
            // property; that ends the wait at once.
            bool got = notify && reinterpret_cast<xcb_selection_notify_event_t*>(e)->property == property;
            std::free(e);
            if (!notify)
                continue;
            if (!got)
                return false;
            // The 1 deletes the property once it has been read to its end. The limit counts 32-bit
            // units, so 1 << 20 of them allow 4 MiB.
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                nullptr);
            if (reply == nullptr)
                return false;
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        size_t(xcb_get_property_value_length(reply)));
            std::free(reply);
            return true;
        }
        usleep(5000);
    }
    return false;
}

pid_t CProbe::serveClipboard(const std::string& display, const std::string& text, ServeMode mode, int seconds)
{
    int ready[2];
    if (pipe(ready) != 0)
        return 0;
    pid_t child = fork();
    if (child != 0) {
        ::close(ready[1]);
        char byte = 0;
        // The child writes its byte only after claiming the selection. If it exits before that,
        // its end of the pipe closes and read returns 0, which works only because the parent has
        // closed its own write end above. A failed fork gives -1 and skips the read.
        bool owns = child > 0 && read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return owns ? child : 0;
    }
    ::close(ready[0]);
    // The child opens a connection of its own: one inherited through fork would mix both
    // processes' requests on a single socket.
    CProbe probe(display);
    if (!probe.valid())
        _exit(1);
    xcb_connection_t* c = probe.connection_;
    uint32_t window = probe.dragSource();
    xcb_atom_t clipboard = probe.atom("CLIPBOARD"), incr = probe.atom("INCR");
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    // The claim must have reached the server before the parent is told, or its first request could
    // find the previous owner.
    probe.sync();
    if (write(ready[1], "x", 1) != 1)
        _exit(1);
    // 200 rounds of 5 ms make about one second: for 3 seconds the loop runs 600 times.
    for (int i = 0; i < seconds * 200; ++i) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            // In Silent mode the request is taken and dropped, so the requestor gets no
            // notification and has to give up by itself.
            if ((e->response_type & 0x7F) == XCB_SELECTION_REQUEST && mode != ServeMode::Silent) {
                auto* r = reinterpret_cast<xcb_selection_request_event_t*>(e);
                if (mode == ServeMode::Incr) {
                    // Announces a transfer in pieces of 1 << 24 bytes (16 MiB) in total, and no
                    // piece ever follows: the requestor is left waiting after the announcement.
                    const uint32_t size = 1u << 24;
                    answerRequest(c, *r, incr, 32, 1, &size);
                } else {
                    answerRequest(c, *r, r->target, 8, uint32_t(text.size()), text.data());
                }
            }
            std::free(e);
        }
        usleep(5000);
    }
    // _exit skips the exit handlers and buffered output copied from the parent. The connection
    // closes with the process, and the server then drops the selection's ownership.
    _exit(0);
}

uint32_t CProbe::dragSource()
{
    // Made at first use and kept. It is never mapped, as it serves only as an address: the
    // selection's owner, the requestor and the source of the drag messages are this one window.
    if (dragWindow_ == 0) {
        dragWindow_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, dragWindow_, screen_->root, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        sync();
    }
    return dragWindow_;
}

void CProbe::ownSelection(const char* selection)
{
    // From here on, requests for the selection arrive as events on the drag window; serveDrag()
    // has to be called for them to be answered.
    xcb_set_selection_owner(connection_, dragSource(), atom(selection), XCB_CURRENT_TIME);
    sync();
}

void CProbe::sendXdnd(uint32_t target, const char* message, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4)
{
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = target;
    e.type = atom(message);
    // XDND messages to the target carry the source window in word 0, and the target sends its
    // replies there.
    e.data.data32[0] = dragSource();
    e.data.data32[1] = d1;
    e.data.data32[2] = d2;
    e.data.data32[3] = d3;
    e.data.data32[4] = d4;
    sendEvent(connection_, false, target, 0, e);
    sync();
}

std::vector<CProbe::CXdndReply> CProbe::serveDrag(const std::string& uriList)
{
    std::vector<CXdndReply> out;
    // Takes what has arrived without waiting for more, so a caller expecting a reply calls again
    // until it comes.
    while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
        uint8_t type = e->response_type & 0x7F;
        if (type == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            bool status = m->type == atom("XdndStatus");
            // XdndStatus has its action in word 4 and XdndFinished in word 2; the flags are in
            // word 1 of both.
            out.push_back(CXdndReply{m->type, m->data.data32[1], m->data.data32[status ? 4 : 2]});
        } else if (type == XCB_SELECTION_REQUEST) {
            auto* r = reinterpret_cast<xcb_selection_request_event_t*>(e);
            answerRequest(connection_, *r, r->target, 8, uint32_t(uriList.size()), uriList.data());
        }
        std::free(e);
    }
    return out;
}

} // namespace zel::x11check
