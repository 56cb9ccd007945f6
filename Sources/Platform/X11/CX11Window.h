#pragma once
// Main thread only.
//
// The X requests that make and dress the backend's windows. None of them
// waits on the server.

#include "Platform/PlatformUITypes.h"
#include "Platform/X11/CX11Connection.h"

#include <string>

namespace zel {

// The XEmbed messages (the protocol's message numbers).
enum class XEmbedMessage : uint32_t {
    EmbeddedNotify = 0,
    WindowActivate = 1,
    WindowDeactivate = 2,
    RequestFocus = 3,
    FocusIn = 4,
    FocusOut = 5,
};

class CX11Window {
public:
    struct CCreate {
        int32_t x = 0, y = 0; // device pixels in the parent
        bool overrideRedirect = false;
    };
    // An input-output window of 1 x 1 pixels (the caller sizes it) with the
    // root's visual, no background (our frame covers it) and the events the
    // backend handles.
    static uint32_t create(CX11Connection& connection, uint32_t parent, const CCreate& options);
    // A managed top-level: undecorated, transient for `transientFor` (0:
    // none), typed by its kind, at the position asked for, which is the
    // window's own (static gravity: a frame a window manager puts around it
    // goes outside it).
    static void setManagedHints(CX11Connection& connection, uint32_t window, WindowKind kind, uint32_t transientFor,
                                int32_t x, int32_t y);
    // What a window manager reads of every top-level of ours besides its
    // names and place: that it takes WM_DELETE_WINDOW (the manager's close
    // asks the window rather than killing the connection, which all the
    // process's editors share), its process and machine (_NET_WM_PID,
    // WM_CLIENT_MACHINE) and, for a `managed` one, that it takes the
    // keyboard when given it (WM_HINTS' input field).
    static void setClientProtocols(CX11Connection& connection, uint32_t window, bool managed);
    // Whether a client message is a window manager's WM_DELETE_WINDOW.
    static bool isDeleteRequest(const CX11Connection& connection, const xcb_client_message_event_t& message);
    // The names a window manager shows and groups by: WM_NAME and
    // _NET_WM_NAME (UTF-8) = `title`; WM_CLASS = `className` in lower case
    // (the instance) and as given (the class), none when it is empty.
    static void setNames(CX11Connection& connection, uint32_t window, const std::string& title,
                         const std::string& className);
    // Announces the window as an XEmbed client (protocol version 0) that
    // wants to be mapped; set before the embedder maps it.
    static void setXEmbedInfo(CX11Connection& connection, uint32_t window);
    // Sends an XEmbed message to the embedder.
    static void sendXEmbed(CX11Connection& connection, uint32_t embedder, XEmbedMessage message);
    // Announces that the window takes drops (XDND version 5).
    static void setDropAware(CX11Connection& connection, uint32_t window);
    static void configure(CX11Connection& connection, uint32_t window, int32_t x, int32_t y, int32_t width,
                          int32_t height);
    // Asks the window manager to iconify the window.
    static void iconify(CX11Connection& connection, uint32_t window);
    // Puts the window above its siblings and asks a window manager to
    // activate it (raise and focus) for the user (_NET_ACTIVE_WINDOW, source
    // indication 2: a user's request, which managers carry out).
    static void activate(CX11Connection& connection, uint32_t window);
    // Above its siblings (a window manager restacks its frame), without
    // asking for the keyboard.
    static void raise(CX11Connection& connection, uint32_t window);
    // An exposure of the whole window, sent to itself.
    static void sendExpose(CX11Connection& connection, uint32_t window, int32_t width, int32_t height);
};

} // namespace zel
