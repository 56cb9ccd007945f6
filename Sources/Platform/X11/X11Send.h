#pragma once
// Any thread that owns the connection.
//
// Writing to the X server without the process's SIGPIPE, and sending events.
//
// A write to the socket of a server that died raises SIGPIPE in the writing
// thread; a host that keeps the default action would die of it. While a
// `CNoSigPipe` lives, SIGPIPE is blocked in the thread; when the outermost
// one ends, a SIGPIPE our writes raised meanwhile is taken off the pending
// set before the signal is unblocked (xcb has seen the write fail and
// marked the connection broken). One that was pending before, or a mask
// that blocked the signal already, is left as it was.
//
// `sendEvent` hands xcb_send_event the 32 bytes it always sends: the event
// struct (20 to 32 bytes) followed by zeros.

#include <xcb/xcb.h>

#include <cstring>
#include <type_traits>

namespace zel {

class CNoSigPipe {
public:
    CNoSigPipe();
    ~CNoSigPipe();
    CNoSigPipe(const CNoSigPipe&) = delete;
    CNoSigPipe& operator=(const CNoSigPipe&) = delete;

    // SIGPIPEs taken off the pending set in this process so far.
    static unsigned long consumed();
};

// The size of every event on the wire.
constexpr size_t kX11EventBytes = 32;

template <typename Event>
xcb_void_cookie_t sendEvent(xcb_connection_t* connection, bool propagate, xcb_window_t destination, uint32_t eventMask,
                            const Event& event)
{
    static_assert(std::is_trivially_copyable_v<Event> && sizeof(Event) <= kX11EventBytes);
    char wire[kX11EventBytes] = {};
    std::memcpy(wire, &event, sizeof(Event));
    return xcb_send_event(connection, propagate ? 1 : 0, destination, eventMask, wire);
}

} // namespace zel
