#pragma once
// The check's own X connection: the host's stand-in window, synthetic input
// through XTEST, window grabs and child counts.

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace zel::x11check {

class CProbe {
public:
    explicit CProbe(const std::string& display);
    ~CProbe();
    CProbe(const CProbe&) = delete;
    CProbe& operator=(const CProbe&) = delete;

    bool valid() const { return connection_ != nullptr; }
    // Connected, and the server still answers (a round trip).
    bool alive();
    uint32_t root() const { return screen_ != nullptr ? screen_->root : 0; }
    // The root window's size in pixels.
    int32_t rootWidth() const { return screen_ != nullptr ? screen_->width_in_pixels : 0; }
    int32_t rootHeight() const { return screen_ != nullptr ? screen_->height_in_pixels : 0; }
    // A mapped top-level of `width` x `height` pixels at the root's origin.
    uint32_t makeHostWindow(int32_t width, int32_t height);
    void destroyWindow(uint32_t window);
    void resizeWindow(uint32_t window, int32_t width, int32_t height);
    void moveWindow(uint32_t window, int32_t x, int32_t y);
    // The children of a window; -1 when it cannot be asked.
    int childCount(uint32_t window);
    // The window's pixels as red, green, blue; false when the grab failed.
    bool grab(uint32_t window, int32_t& width, int32_t& height, std::vector<uint8_t>& rgb);
    // The window's size in pixels; false when it cannot be asked.
    bool size(uint32_t window, int32_t& width, int32_t& height);
    // The pixels of the window's part at `x`, `y` of `width` x `height`, the
    // same way (a few pixels cost less than the whole window).
    bool grabPart(uint32_t window, int32_t x, int32_t y, int32_t width, int32_t height, std::vector<uint8_t>& rgb);

    void moveTo(int32_t x, int32_t y);
    void button(uint8_t detail, bool press);
    // Press and release of the key that types `keysym`; false without one.
    bool key(uint32_t keysym);
    // Only the press, or only the release (a held modifier); false without
    // a key for `keysym`.
    bool keyDown(uint32_t keysym, bool press);
    // The server's key auto-repeat, for the whole server: a scripted press
    // held up by a busy machine must not repeat.
    void setAutoRepeat(bool on);
    // XEmbed, as an embedder: a message to the client window (the time,
    // the message, its detail and two data words), the messages the client
    // sent to `window` since the last call (their message words), and a
    // key handed on to the client (a press and a release, sent events).
    void sendXEmbed(uint32_t client, uint32_t message, uint32_t detail, uint32_t data1, uint32_t data2);
    std::vector<uint32_t> takeXEmbedMessages(uint32_t window);
    bool sendKey(uint32_t client, uint32_t keysym);
    // An embedder's keyboard: the X focus on `window` (1: back to the
    // pointer's root), and the key presses and releases the server
    // delivered to `window` (selected with watchKeys) since the last call,
    // handed on to `client` as sent events; returns how many.
    void focus(uint32_t window);
    int forwardKeys(uint32_t window, uint32_t client);
    // Selects the key events of a window of this probe's.
    void watchKeys(uint32_t window);
    // The key presses sent to the window (by another client, not by the
    // server) that arrived since the last call.
    int sentKeyPresses(uint32_t window);
    // The key presses the server delivered to the window (the keyboard's
    // own) since the last call.
    int deliveredKeyPresses(uint32_t window);
    // A toolkit's focus window in a host's top-level, as GTK makes one: an
    // input-only child of one pixel at (-1, -1) whose keys are watched. A
    // window manager's focus lands there, beside the embedded editor's
    // window rather than above it.
    uint32_t makeFocusProxy(uint32_t topLevel);
    void sync();
    // The X errors of this probe's own requests that arrived since the last
    // call (other events that were waiting are dropped).
    int takeErrors();

    xcb_atom_t atom(const char* name);
    // A property of a window as 32-bit values (empty when missing).
    std::vector<uint32_t> property32(uint32_t window, const char* name);
    // Sets (an empty list: deletes) a 32-bit CARDINAL property.
    void setCardinals(uint32_t window, const char* name, const std::vector<uint32_t>& values);
    uint32_t parentOf(uint32_t window);
    uint32_t inputFocus();
    // The pointer on the root window, in pixels.
    void pointer(int32_t& x, int32_t& y);
    bool overrideRedirect(uint32_t window);

    // Asks the CLIPBOARD's owner for UTF8_STRING and calls `pump` while it
    // waits (the owner may be in this thread); false without an answer.
    bool readClipboard(std::string& text, const std::function<void()>& pump);

    // --- window managers (CProbeWindowManager.cpp)
    // Whether a window manager runs (_NET_SUPPORTING_WM_CHECK on the root).
    bool windowManagerRuns();
    // A host's top-level as a window manager manages it (a host's window is
    // one): undecorated, where it is asked to be (static gravity), mapped
    // and taken in by the manager (within `waitMs`).
    uint32_t makeManagedHostWindow(int32_t width, int32_t height, int waitMs);
    // The same top-level at the root's origin, not yet shown.
    uint32_t makeHostTopLevel(int32_t width, int32_t height);
    // A window manager moves the top-level `client` so that its top-left
    // corner is at `x`, `y` (root pixels), as when the user drags its frame:
    // the running manager is asked (a configure request it carries out);
    // with none running the probe does what a reparenting manager does: the
    // client goes into a frame of the probe's (at the first move, with a
    // title bar's inset), the frame moves, and the client hears of it from
    // a sent ConfigureNotify in root coordinates (ICCCM 4.1.5).
    void moveAsWindowManager(uint32_t client, int32_t x, int32_t y);
    // Where a client sits in the probe's frames: a border and a title bar.
    static constexpr int32_t kFrameInsetX = 3;
    static constexpr int32_t kFrameInsetY = 18;
    // What a reparenting manager sends a client it moved without resizing
    // it: a ConfigureNotify with its place on the root (ICCCM 4.1.5).
    static void tellPlace(xcb_connection_t* connection, uint32_t client, int32_t x, int32_t y, uint16_t width,
                          uint16_t height);
    // Destroys the probe's frames whose client is gone.
    void dropEmptyFrames();
    // The viewable top-level on the root whose _NET_WM_NAME is `title`
    // (the topmost of them), or 0.
    uint32_t topLevelTitled(const std::string& title);
    // A window's 8-bit property (a name) and its type's name; empty when
    // missing.
    std::string textProperty(uint32_t window, const char* name, std::string* typeName = nullptr);
    // The window's top-left corner on the root, in pixels.
    bool rootPosition(uint32_t window, int32_t& x, int32_t& y);
    // Stacking and visibility. Where the window stands among the root's
    // children, bottom first (the one holding it: under a reparenting
    // manager its frame); -1 when it is on none.
    int stackingIndex(uint32_t window);
    // To the front among its siblings (a configure request under a manager).
    void raise(uint32_t window);
    // Whether another client holds the pointer (an active grab): the probe
    // tries to grab it and lets go at once.
    bool pointerGrabbedElsewhere();
    // A host hiding its window and showing it again: unmapped (withdrawn),
    // iconified (through the window manager), mapped.
    void unmapWindow(uint32_t window);
    void iconify(uint32_t window);
    void mapWindow(uint32_t window);
    // A host moving a window into another of its windows, at x, y there.
    void reparentWindow(uint32_t window, uint32_t parent, int32_t x, int32_t y);
    // Asks the window manager to activate `window`, as a toolkit presenting
    // it on the user's request does (_NET_ACTIVE_WINDOW).
    void activate(uint32_t window);
    // Mapped with all its ancestors.
    bool viewable(uint32_t window);
    // The user closes the top-level `client` through the window manager (a
    // task bar's Close, wmctrl -c): the running manager is asked with
    // _NET_CLOSE_WINDOW; with none the probe does what one does (ICCCM
    // 4.1.2.7): WM_DELETE_WINDOW to a client that lists it in its
    // WM_PROTOCOLS, else the client's connection is killed.
    void closeAsWindowManager(uint32_t client);
    // Kills the connection of the client that made `window`, as xkill does.
    void killClient(uint32_t window);

    enum class ServeMode { Answer, Incr, Silent };
    // A child process that owns the CLIPBOARD with `text` for `seconds`,
    // answering as `mode` says; returns once it owns it (0: it failed).
    static pid_t serveClipboard(const std::string& display, const std::string& text, ServeMode mode, int seconds);

    // File drops: this probe as the XDND source over `target`, offering
    // `uriList` as text/uri-list. The steps return false on a wrong answer.
    uint32_t dragSource();
    void ownSelection(const char* selection);
    void sendXdnd(uint32_t target, const char* message, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4);
    // Handles what the target asks of the source (the selection's data)
    // and returns the XDND messages that came back (their names' atoms with
    // data words 1 and 2).
    struct CXdndReply {
        xcb_atom_t type;
        uint32_t flags;
        uint32_t action;
    };
    std::vector<CXdndReply> serveDrag(const std::string& uriList);

private:
    // A client message about `window` of `type` with its data words, sent
    // to `destination` for the clients that select `mask` there (none: to
    // its owner), and waited for.
    void sendClientMessage(uint32_t destination, uint32_t mask, uint32_t window, const char* type,
                           std::initializer_list<uint32_t> data);
    // A client message about `window` to the root, where a window manager
    // takes it, with its first two data words.
    void askWindowManager(uint32_t window, const char* type, uint32_t first, uint32_t second);
    enum class KeyOrigin { Server, Sent };
    int keyPresses(uint32_t window, KeyOrigin origin);

    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_key_symbols_t* symbols_ = nullptr;
    uint32_t dragWindow_ = 0;
    // The frames the probe put clients in: client, frame.
    std::vector<std::pair<uint32_t, uint32_t>> frames_;
};

} // namespace zel::x11check
