/*
 * Writes the properties, client messages and configure requests through which a window of ours is
 * made and then described to a window manager or an embedder. A window starts at 1 x 1 pixels in
 * `create` and gets its real size from `configure`. The setters replace whole properties, so
 * calling one again overwrites what it wrote before. No function waits for a reply, so a refused
 * request shows up later as an error in the connection's event stream, not at the call. The cached
 * machine name is the only state kept here.
 */
#include "Platform/X11/CX11Window.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <string>
#include <unistd.h>

namespace zel {

namespace {

using Atom = CX11Connection::Atom;

// The server reports just the selected kinds of input and change, so a handler for another kind
// needs its bit here. Client messages need none: sent with an empty mask, they go to the client
// that created the window.
constexpr uint32_t kEventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
    XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS |
    XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr uint32_t kMotifDecorationsFlag = 1u << 1;

// WM_NORMAL_HINTS: 18 words; the position and size are the user's, and the
// position is the window's own, not its frame's (StaticGravity).
constexpr uint32_t kUSPosition = 1u << 0;
constexpr uint32_t kUSSize = 1u << 1;
// Without this flag a window manager ignores the gravity word and assumes north-west gravity,
// which would shift the window by the width of its frame.
constexpr uint32_t kPWinGravity = 1u << 9;
// Index of the last of the 18 words, counted from 0.
constexpr size_t kWinGravityWord = 17;
constexpr uint32_t kStaticGravity = 10;

// _XEMBED_INFO: the protocol version we speak and the "mapped" flag.
constexpr uint32_t kXEmbedVersion = 0;
constexpr uint32_t kXEmbedMapped = 1u << 0;

// WM_CHANGE_STATE's iconic state.
constexpr uint32_t kIconicState = 3;

// _NET_ACTIVE_WINDOW's source indication of a request a user made.
constexpr uint32_t kActivationByUser = 2;

// WM_HINTS: nine words, of which only the input field is given.
constexpr uint32_t kInputHint = 1u << 0;
constexpr size_t kWmHintsWords = 9;

// This machine's name as WM_CLIENT_MACHINE gives it; empty when unknown.
const std::string& machineName()
{
    static const std::string name = [] {
        // The buffer has one byte more than `gethostname` is told of and starts zeroed, so a name
        // that fills the given size still ends in a zero. The name is read once, on first use.
        char host[HOST_NAME_MAX + 1] = {};
        return ::gethostname(host, sizeof host - 1) == 0 ? std::string(host) : std::string();
    }();
    return name;
}

void setAtoms(CX11Connection& connection, uint32_t window, Atom property, std::initializer_list<xcb_atom_t> values)
{
    std::vector<xcb_atom_t> list(values);
    // With format 32 the length counts atoms, not bytes.
    xcb_change_property(connection.get(), XCB_PROP_MODE_REPLACE, window, connection.atom(property), XCB_ATOM_ATOM, 32,
                        uint32_t(list.size()), list.data());
}

// A client message about `window` to the root, where a window manager
// takes it (ICCCM 4.1.4, EWMH).
void askWindowManager(CX11Connection& connection, uint32_t window, Atom type, std::initializer_list<uint32_t> data)
{
    // Zeroed first, so the data words that the caller does not give go out as 0.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = connection.atom(type);
    // The message holds five words; a longer `data` would write past the event.
    std::copy(data.begin(), data.end(), event.data.data32);
    // The event goes to clients that selected either mask on the root. A window manager holds the
    // redirect one; when none runs, the request has no effect.
    sendEvent(connection.get(), false, connection.root(),
              XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, event);
}

} // namespace

uint32_t CX11Window::create(CX11Connection& connection, uint32_t parent, const CCreate& options)
{
    xcb_connection_t* c = connection.get();
    // The id is chosen on this side, so it can be returned and used in further requests before the
    // server has handled the creation.
    uint32_t id = xcb_generate_id(c);
    // Value order follows the mask bits: back pixmap, border pixel,
    // override redirect, event mask.
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, options.overrideRedirect ? 1u : 0u, kEventMask};
    // The depth is copied from the parent but the visual is the root's, so the parent must have
    // the root's depth, or the server refuses the window. Positions travel as 16-bit numbers.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, parent, int16_t(options.x), int16_t(options.y), 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, connection.screen()->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    return id;
}

void CX11Window::setManagedHints(CX11Connection& connection, uint32_t window, WindowKind kind, uint32_t transientFor,
                                 int32_t x, int32_t y)
{
    xcb_connection_t* c = connection.get();
    // Only the decorations field is marked as given, and its value 0 means none; the other fields
    // are ignored.
    const uint32_t motif[5] = {kMotifDecorationsFlag, 0, 0, 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, connection.atom(Atom::MotifWmHints),
                        connection.atom(Atom::MotifWmHints), 32, 5, motif);
    // With 0 nothing is written, which also leaves an earlier owner in place.
    if (transientFor != 0)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                            &transientFor);
    // Each kind other than Floating is typed as a dialog.
    setAtoms(
        connection, window, Atom::NetWmWindowType,
        {connection.atom(kind == WindowKind::Floating ? Atom::NetWmWindowTypeUtility : Atom::NetWmWindowTypeDialog)});
    // A client may write its state itself only before the window is mapped; afterwards the state
    // belongs to the window manager and is changed by messages to the root. So these hints belong
    // before the map.
    if (kind == WindowKind::Modal)
        setAtoms(connection, window, Atom::NetWmState, {connection.atom(Atom::NetWmStateModal)});
    uint32_t hints[18] = {};
    // The flags are 1 + 2 + 512 = 515. They tell which words count, so the size limits and
    // increments left at 0 are not taken as limits.
    hints[0] = kUSPosition | kUSSize | kPWinGravity;
    // A negative position keeps its bits: -5 is sent as 0xFFFFFFFB and read back as a signed
    // number.
    hints[1] = uint32_t(x);
    hints[2] = uint32_t(y);
    hints[kWinGravityWord] = kStaticGravity;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
}

void CX11Window::setClientProtocols(CX11Connection& connection, uint32_t window, bool managed)
{
    xcb_connection_t* c = connection.get();
    setAtoms(connection, window, Atom::WmProtocols, {connection.atom(Atom::WmDeleteWindow)});
    const auto pid = uint32_t(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, connection.atom(Atom::NetWmPid), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    // A process id means something only on the machine it belongs to, so the two properties are
    // read together.
    const std::string& machine = machineName();
    if (!machine.empty())
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
                            uint32_t(machine.size()), machine.data());
    if (!managed)
        return;
    // The flag word says that only the input field counts; the seven words after it stay 0.
    const uint32_t hints[kWmHintsWords] = {kInputHint, 1};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        uint32_t(kWmHintsWords), hints);
}

bool CX11Window::isDeleteRequest(const CX11Connection& connection, const xcb_client_message_event_t& message)
{
    // The format is tested first because the 32-bit words have a meaning only in that format.
    // Other protocols arrive under the same message type, so the first data word must match too.
    return message.format == 32 && message.type == connection.atom(Atom::WmProtocols) &&
        message.data.data32[0] == connection.atom(Atom::WmDeleteWindow);
}

void CX11Window::setNames(CX11Connection& connection, uint32_t window, const std::string& title,
                          const std::string& className)
{
    xcb_connection_t* c = connection.get();
    // Bytes, not characters: a letter with an accent counts two in UTF-8.
    const auto length = uint32_t(title.size());
    // WM_NAME's STRING is Latin-1; a window manager that reads UTF-8 takes
    // _NET_WM_NAME, the others show WM_NAME typed as UTF8_STRING as most
    // clients set it.
    const xcb_atom_t utf8 = connection.atom(Atom::Utf8String);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, utf8, 8, length, title.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, connection.atom(Atom::NetWmName), utf8, 8, length,
                        title.data());
    if (className.empty())
        return;
    // The instance name, then the class name, each ending in a zero.
    std::string both = className;
    // Only A to Z change, whatever the locale, so the bytes of longer UTF-8 characters stay
    // intact. "Zel" gives "zel", a zero, "Zel", a zero: 8 bytes, and the length sent includes both
    // zeros.
    std::transform(both.begin(), both.end(), both.begin(),
                   [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; });
    both.push_back('\0');
    both += className;
    both.push_back('\0');
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(both.size()), both.data());
}

void CX11Window::setXEmbedInfo(CX11Connection& connection, uint32_t window)
{
    const uint32_t info[2] = {kXEmbedVersion, kXEmbedMapped};
    const xcb_atom_t type = connection.atom(Atom::XEmbedInfo);
    xcb_change_property(connection.get(), XCB_PROP_MODE_REPLACE, window, type, type, 32, 2, info);
}

void CX11Window::sendXEmbed(CX11Connection& connection, uint32_t embedder, XEmbedMessage message)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = embedder;
    event.type = connection.atom(Atom::XEmbed);
    // Word 0 is the time and word 1 the message; the detail and the two data words stay 0.
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = uint32_t(message);
    // With an empty mask the server hands the event to the client that created the embedder
    // window, whatever events that client selected.
    sendEvent(connection.get(), false, embedder, XCB_EVENT_MASK_NO_EVENT, event);
}

void CX11Window::setDropAware(CX11Connection& connection, uint32_t window)
{
    // The version is sent as a plain number although XDND types the property as ATOM.
    const uint32_t version = 5;
    xcb_change_property(connection.get(), XCB_PROP_MODE_REPLACE, window, connection.atom(Atom::XdndAware),
                        XCB_ATOM_ATOM, 32, 1, &version);
}

void CX11Window::configure(CX11Connection& connection, uint32_t window, int32_t x, int32_t y, int32_t width,
                           int32_t height)
{
    // The values must stand in the order of the mask bits: x, y, width, height. A size of 0 is an
    // error to the server, so 0 x -3 becomes 1 x 1.
    const uint32_t values[] = {uint32_t(x), uint32_t(y), uint32_t(std::max(1, width)), uint32_t(std::max(1, height))};
    xcb_configure_window(connection.get(), window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
}

void CX11Window::iconify(CX11Connection& connection, uint32_t window)
{
    askWindowManager(connection, window, Atom::WmChangeState, {kIconicState});
}

void CX11Window::raise(CX11Connection& connection, uint32_t window)
{
    // As no sibling is named, the window goes to the top of the whole stack.
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(connection.get(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
}

void CX11Window::activate(CX11Connection& connection, uint32_t window)
{
    // The raise comes as a request of its own, so the window also gets to the top where no window
    // manager takes the message below.
    raise(connection, window);
    // The time, and the active window the request comes from: none.
    askWindowManager(connection, window, Atom::NetActiveWindow, {kActivationByUser, XCB_CURRENT_TIME, 0});
}

void CX11Window::sendExpose(CX11Connection& connection, uint32_t window, int32_t width, int32_t height)
{
    // The origin and the count stay 0: the area starts at the top left corner and no further
    // exposure of the series follows.
    xcb_expose_event_t event{};
    event.response_type = XCB_EXPOSE;
    event.window = window;
    event.width = uint16_t(width);
    event.height = uint16_t(height);
    // The event comes back through the connection like a real exposure, so painting happens in the
    // event loop and not inside this call.
    sendEvent(connection.get(), false, window, XCB_EVENT_MASK_EXPOSURE, event);
}

} // namespace zel
