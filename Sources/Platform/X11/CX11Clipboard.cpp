/*
 * Serves the process's clipboard text to other X clients and fetches theirs, through one hidden
 * window that is both selection owner and read target. setText stores the text and claims
 * CLIPBOARD; later requests reach handleEvent, which passes them to answer. getText returns the
 * stored text while owner_ holds, and otherwise sends a conversion request and waits for the
 * notify, then reads the property it names. Events met on the way that are not the clipboard's go
 * to deferred_, and drain_ is asked to have them run, so a wait or a flush loses none of them.
 */
#include "Platform/X11/CX11Clipboard.h"

#include <chrono>
#include <cstdlib>
#include <poll.h>

namespace zel {

namespace {

using Atom = CX11Connection::Atom;
// The top bit of response_type marks an event made with SendEvent, which is how another client's
// SelectionNotify arrives: 0x9F masks to 0x1F, the plain type 31.
constexpr uint8_t kEventTypeMask = 0x7F;
// The longest text read in one piece (bytes); longer ones need INCR.
constexpr uint32_t kMaxReadWords = 1u << 22;

// STRING is Latin-1: other characters become '?'.
std::string latin1Of(const std::string& utf8)
{
    // Decodes one character per turn. The bytes C3 A9 give (0xC3 & 0x1F) = 3, then (3 << 6) | 0x29
    // = 0xE9, which fits in one byte. E2 82 AC gives 0x20AC and becomes '?'.
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        auto lead = uint8_t(utf8[i]);
        int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three following bytes.
        uint32_t c = extra == 0 ? lead : lead & (0x3Fu >> extra);
        // The size test stops a sequence cut off at the end of the text from reading past it.
        for (int k = 1; k <= extra && i + size_t(k) < utf8.size(); ++k)
            c = (c << 6) | (uint8_t(utf8[i + size_t(k)]) & 0x3Fu);
        i += size_t(extra) + 1;
        // A continuation byte without a lead has extra 0 but a value from 0x80 on, so the second
        // condition turns it into '?'.
        out.push_back(c <= 0xFF && (lead < 0x80 || extra > 0) ? char(c) : '?');
    }
    return out;
}

} // namespace

// The connection is held by reference and must outlive this object, whose destructor still uses
// it.
CX11Clipboard::CX11Clipboard(CX11Connection& connection, std::function<void()> drain)
    : connection_(connection), drain_(std::move(drain))
{
    xcb_connection_t* c = connection.get();
    window_ = xcb_generate_id(c);
    const uint32_t values[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    // An input-only 1x1 window outside the screen is enough: it is never mapped here and just
    // gives the selection an owner and the answers a property to land in.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, connection.root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values);
}

CX11Clipboard::~CX11Clipboard()
{
    // Leaves the CClipboard slot first, so the slot does not point to a destroyed object.
    uninstall();
    for (xcb_generic_event_t* e : deferred_)
        std::free(e);
    if (connection_.valid())
        xcb_destroy_window(connection_.get(), window_);
}

void CX11Clipboard::install()
{
    if (installed_)
        return;
    // setInstance returns the instance it replaces; uninstall needs it to put things back.
    previous_ = CClipboard::setInstance(this);
    installed_ = true;
}

void CX11Clipboard::uninstall()
{
    if (!installed_)
        return;
    // Only put the previous one back when nobody replaced us meanwhile.
    CClipboard* current = CClipboard::setInstance(previous_);
    // Someone else's instance was in the slot, so the exchange is undone. For that moment
    // previous_ was installed.
    if (current != this)
        CClipboard::setInstance(current);
    installed_ = false;
}

void CX11Clipboard::setText(std::string_view utf8)
{
    // The text is kept even without a connection, but getText hands it out only while owner_ is
    // set.
    text_.assign(utf8);
    if (!connection_.valid())
        return;
    xcb_set_selection_owner(connection_.get(), window_, connection_.atom(Atom::Clipboard), XCB_CURRENT_TIME);
    // Ownership is assumed at once, without asking the server; a SelectionClear for window_ takes
    // it back in handleEvent.
    owner_ = true;
    flush();
}

bool CX11Clipboard::getText(std::string& utf8)
{
    // Our own text needs no trip through the server, and no wait for an answer that this same
    // thread would have to give.
    if (owner_) {
        utf8 = text_;
        return true;
    }
    if (!connection_.valid())
        return false;
    xcb_connection_t* c = connection_.get();
    xcb_atom_t property = connection_.atom(Atom::ZelSelection);
    // Removes what an earlier read may have left, so that old data is not taken for the new
    // answer.
    xcb_delete_property(c, window_, property);
    xcb_convert_selection(c, window_, connection_.atom(Atom::Clipboard), connection_.atom(Atom::Utf8String), property,
                          XCB_CURRENT_TIME);
    connection_.flush();
    xcb_selection_notify_event_t notify{};
    bool answered = waitForNotify(notify);
    if (!deferred_.empty() && drain_)
        drain_();
    // A notify without a property is the owner's refusal, or the server's when the selection has
    // no owner.
    if (!answered || notify.property == XCB_NONE)
        return false;
    const xcb_window_t window = window_;
    // The limit counts 32-bit units, so 1 << 22 of them is 16 MiB. The delete argument of 1 makes
    // the server remove the property once it was read to its end.
    xcb_get_property_reply_t* reply = connection_.roundTrip([window, property](xcb_connection_t* conn) {
        return xcb_get_property_reply(
            conn, xcb_get_property(conn, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxReadWords), nullptr);
    });
    if (reply == nullptr)
        return false;
    // Text comes in 8-bit units. Bytes left over mean the limit cut it, and type INCR means the
    // owner wants to send it in pieces; both count as failure and leave utf8 unchanged.
    bool ok = reply->format == 8 && reply->bytes_after == 0 && reply->type != connection_.atom(Atom::Incr);
    if (ok)
        utf8.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    size_t(xcb_get_property_value_length(reply)));
    else
        connection_.log("X11: the clipboard's text is too long to read in one piece; not pasted");
    std::free(reply);
    // The round trip may have moved events from the socket into xcb's queue, where the descriptor
    // no longer announces them, so the drain is requested even with deferred_ empty.
    if (drain_)
        drain_();
    return ok;
}

// Takes events until the notify for window_ comes, the connection fails or kReadTimeoutMs has
// passed. The deadline is fixed at the start, so a stream of other events does not extend the
// wait.
bool CX11Clipboard::waitForNotify(xcb_selection_notify_event_t& out)
{
    using Clock = std::chrono::steady_clock;
    xcb_connection_t* c = connection_.get();
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & kEventTypeMask) == XCB_SELECTION_NOTIFY) {
                auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                if (notify->requestor == window_) {
                    out = *notify;
                    std::free(e);
                    return true;
                }
            }
            // Requests for our own text must be answered even now (we might
            // be asking ourselves through another connection's owner).
            if (handleEvent(e))
                std::free(e);
            else
                deferred_.push_back(e);
        }
        if (xcb_connection_has_error(c) != 0)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        // The result is not needed: after data, a timeout or a signal the loop polls xcb again and
        // works out the time left anew.
        poll(&p, 1, int(left));
    }
}

void CX11Clipboard::flush()
{
    connection_.flush();
    // Writing reads what the server sent meanwhile into xcb's queue.
    while (xcb_generic_event_t* e = xcb_poll_for_queued_event(connection_.get()))
        deferred_.push_back(e);
    if (!deferred_.empty() && drain_)
        drain_();
}

xcb_generic_event_t* CX11Clipboard::takeDeferred()
{
    if (deferred_.empty())
        return nullptr;
    xcb_generic_event_t* e = deferred_.front();
    // Ownership passes with the pop, so the destructor frees just the events nobody took.
    deferred_.pop_front();
    return e;
}

// Does not free the event, whatever it returns; that stays with the caller.
bool CX11Clipboard::handleEvent(const xcb_generic_event_t* event)
{
    uint8_t type = event->response_type & kEventTypeMask;
    if (type == XCB_SELECTION_CLEAR) {
        auto* e = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
        if (e->owner != window_)
            return false;
        // text_ stays, but from here on answer refuses requests and getText asks the new owner.
        owner_ = false;
        return true;
    }
    if (type == XCB_SELECTION_REQUEST) {
        auto* e = reinterpret_cast<const xcb_selection_request_event_t*>(event);
        if (e->owner != window_)
            return false;
        answer(*e);
        return true;
    }
    return false;
}

// The requestor reads its property when the notify arrives, so the data is written first and the
// notify sent last. A refusal sends the same notify with property XCB_NONE, so the requestor need
// not wait for a timeout.
void CX11Clipboard::answer(const xcb_selection_request_event_t& request)
{
    xcb_connection_t* c = connection_.get();
    // Old clients leave the property out: then it is the target.
    xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    bool served = owner_ && request.selection == connection_.atom(Atom::Clipboard);
    if (served && request.target == connection_.atom(Atom::Targets)) {
        const xcb_atom_t targets[] = {connection_.atom(Atom::Targets), connection_.atom(Atom::Utf8String),
                                      connection_.atom(Atom::String)};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, 3, targets);
    } else if (served && request.target == connection_.atom(Atom::Utf8String)) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                            uint32_t(text_.size()), text_.data());
    } else if (served && request.target == connection_.atom(Atom::String)) {
        std::string latin1 = latin1Of(text_);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                            uint32_t(latin1.size()), latin1.data());
    } else {
        property = XCB_NONE;
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    // Time, selection and target are copied back so that the requestor can match the answer to its
    // request.
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    sendEvent(c, false, request.requestor, XCB_EVENT_MASK_NO_EVENT, notify);
    flush();
}

} // namespace zel
