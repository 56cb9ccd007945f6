#pragma once
// Main thread only.
//
// One connection to the X server, opened from a display name (empty: the
// DISPLAY variable), with the atoms and the screen facts the backend uses.
// Its descriptor is watched through the loop host by the backend. A lost
// connection is noticed by `check`, which logs it once; from then on
// nothing is asked of the server, and every write or wait runs with SIGPIPE
// blocked (X11Send.h).

#include "Platform/X11/X11Send.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zel {

class CX11Connection {
public:
    using Log = std::function<void(std::string_view)>;

    enum class Atom : uint8_t {
        Clipboard,
        Targets,
        Utf8String,
        String,
        ZelSelection, // the property the clipboard reads into
        MotifWmHints,
        NetWmWindowType,
        NetWmWindowTypeDialog,
        NetWmWindowTypeUtility,
        NetWmState,
        NetWmStateModal,
        NetWorkarea,
        WmTransientFor,
        WmNormalHints,
        NetWmName,
        WmState,
        XdndAware,
        XdndEnter,
        XdndPosition,
        XdndStatus,
        XdndLeave,
        XdndDrop,
        XdndFinished,
        XdndSelection,
        XdndActionCopy,
        TextUriList,
        Incr,
        WmChangeState,
        XEmbed,
        XEmbedInfo,
        NetActiveWindow,
        NetWmPid,
        NetClientList,
        WmProtocols,
        WmDeleteWindow,
        Count
    };

    // Opens the connection; `valid` tells whether it worked.
    CX11Connection(const std::string& display, Log log);
    ~CX11Connection();
    CX11Connection(const CX11Connection&) = delete;
    CX11Connection& operator=(const CX11Connection&) = delete;

    // Open, and no error seen by xcb (a broken connection writes nothing).
    bool valid() const { return connection_ != nullptr && !lost_ && xcb_connection_has_error(connection_) == 0; }
    xcb_connection_t* get() const { return connection_; }
    int fd() const;
    const xcb_screen_t* screen() const { return screen_; }
    xcb_window_t root() const { return screen_ != nullptr ? screen_->root : 0; }
    xcb_atom_t atom(Atom which) const { return atoms_[size_t(which)]; }
    // The visual of the root window, the one our windows use.
    const xcb_visualtype_t* visual() const { return visual_; }
    // Bits per pixel of images at the root's depth (0 if unknown).
    uint8_t bitsPerPixel() const { return bitsPerPixel_; }
    bool hasShm() const { return hasShm_; }
    // Leaves MIT-SHM out (to time or check the PutImage path).
    void disableShm() { hasShm_ = false; }
    bool hasXFixes() const { return hasXFixes_; }
    // False on an X server inside a Wayland session, which ignores pointer
    // warps.
    bool canWarpPointer() const { return !isXWayland_; }

    // RandR's first event number, 0 without the extension (no notices of
    // screen changes then).
    uint8_t randrFirstEvent() const { return randrFirstEvent_; }

    // Whether the connection still works; the first time it does not, the
    // loss is logged.
    bool check();
    // One round trip: `wait(connection)` sends a request and waits for its
    // reply (an xcb_..._reply call), with SIGPIPE blocked; null without
    // asking when the connection is broken.
    template <typename Wait>
    auto roundTrip(Wait&& wait) -> decltype(wait(static_cast<xcb_connection_t*>(nullptr)))
    {
        if (!check())
            return nullptr;
        CNoSigPipe quiet;
        ++roundTrips_;
        return wait(connection_);
    }
    // Sends what is buffered, with SIGPIPE blocked; false when the
    // connection is broken (nothing is written then).
    bool flush();
    // Round trips made through `roundTrip` so far.
    size_t roundTrips() const { return roundTrips_; }
    void log(std::string_view message) const;

private:
    void readSetup();
    void internAtoms();
    void queryExtensions(const std::string& displayName);

    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    const xcb_visualtype_t* visual_ = nullptr;
    uint8_t bitsPerPixel_ = 0;
    bool hasShm_ = false;
    bool hasXFixes_ = false;
    bool isXWayland_ = false;
    uint8_t randrFirstEvent_ = 0;
    bool lost_ = false;
    size_t roundTrips_ = 0;
    xcb_atom_t atoms_[size_t(Atom::Count)] = {};
    Log log_;
};

} // namespace zel
