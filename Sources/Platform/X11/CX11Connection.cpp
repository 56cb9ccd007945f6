/*
 * Opens the display, chooses the screen and collects the facts that the accessors later return
 * without asking the server: root visual, pixel size, atoms and extensions. The constructor runs
 * these steps in order and leaves connection_ null when there is no server or no such screen.
 * Afterwards flush and roundTrip both pass through check, which remembers a loss in lost_ and
 * refuses further traffic.
 */
#include "Platform/X11/CX11Connection.h"

#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>

namespace zel {

namespace {

// Indexed by CX11Connection::Atom, so the order must be that of the enum: entry 0, "CLIPBOARD",
// becomes atom(Atom::Clipboard). A new atom needs its name at the same position here.
constexpr const char* kAtomNames[] = {
    "CLIPBOARD",
    "TARGETS",
    "UTF8_STRING",
    "STRING",
    "ZEL_SELECTION",
    "_MOTIF_WM_HINTS",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MODAL",
    "_NET_WORKAREA",
    "WM_TRANSIENT_FOR",
    "WM_NORMAL_HINTS",
    "_NET_WM_NAME",
    "WM_STATE",
    "XdndAware",
    "XdndEnter",
    "XdndPosition",
    "XdndStatus",
    "XdndLeave",
    "XdndDrop",
    "XdndFinished",
    "XdndSelection",
    "XdndActionCopy",
    "text/uri-list",
    "INCR",
    "WM_CHANGE_STATE",
    "_XEMBED",
    "_XEMBED_INFO",
    "_NET_ACTIVE_WINDOW",
    "_NET_WM_PID",
    "_NET_CLIENT_LIST",
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
};
// Catches a missing or extra name, but not two names in the wrong order.
static_assert(std::size(kAtomNames) == size_t(CX11Connection::Atom::Count));

} // namespace

CX11Connection::CX11Connection(const std::string& display, Log log) : log_(std::move(log))
{
    int screenNumber = 0;
    // xcb_connect returns an object even on failure, so the error is asked for separately and the
    // object still has to be disconnected. screenNumber comes from the display name: ":0.1" gives
    // 1.
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        this->log("X11: cannot connect to the display " + (display.empty() ? std::string("$DISPLAY") : display));
        return;
    }
    connection_ = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The roots form a list without random access, so it is stepped through; running out of
    // screens leaves rem at 0 and screen_ null.
    for (int i = 0; it.rem > 0 && i < screenNumber; ++i)
        xcb_screen_next(&it);
    screen_ = it.rem > 0 ? it.data : nullptr;
    if (screen_ == nullptr) {
        this->log("X11: the display has no such screen");
        xcb_disconnect(c);
        connection_ = nullptr;
        return;
    }
    // The setup calls below talk to the server directly instead of through roundTrip, so they need
    // this guard until the constructor ends. They are not counted in roundTrips_ either.
    CNoSigPipe quiet;
    readSetup();
    internAtoms();
    queryExtensions(display);
}

CX11Connection::~CX11Connection()
{
    // A lost connection keeps its pointer, so it is released here too.
    if (connection_ != nullptr)
        xcb_disconnect(connection_);
}

int CX11Connection::fd() const
{
    return connection_ != nullptr ? xcb_get_file_descriptor(connection_) : -1;
}

void CX11Connection::log(std::string_view message) const
{
    if (log_)
        log_(message);
}

bool CX11Connection::check()
{
    if (connection_ == nullptr || lost_)
        return false;
    if (xcb_connection_has_error(connection_) == 0)
        return true;
    // Set before logging, so a log callback that comes back to check gets false and does not log
    // again.
    lost_ = true;
    log("X11: the connection to the display was lost; the editor stops drawing");
    return false;
}

bool CX11Connection::flush()
{
    if (!check())
        return false;
    CNoSigPipe quiet;
    return xcb_flush(connection_) > 0;
}

void CX11Connection::readSetup()
{
    // Visuals are grouped by depth, so all depths are searched for the root's visual id. visual_
    // stays null if none matches.
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen_); d.rem > 0; xcb_depth_next(&d))
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen_->root_visual)
                visual_ = v.data;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    // Depth and storage size can differ: pixels of depth 24 commonly take 32 bits each. Code that
    // lays out image rows needs the latter.
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f))
        if (f.data->depth == screen_->root_depth)
            bitsPerPixel_ = f.data->bits_per_pixel;
}

void CX11Connection::internAtoms()
{
    // All requests are sent before the first reply is awaited, so the whole table costs about one
    // round trip instead of one per name.
    xcb_intern_atom_cookie_t cookies[size_t(Atom::Count)];
    // The 0 is only_if_exists: a name the server does not know yet gets a new atom.
    for (size_t i = 0; i < size_t(Atom::Count); ++i)
        cookies[i] = xcb_intern_atom(connection_, 0, uint16_t(std::strlen(kAtomNames[i])), kAtomNames[i]);
    for (size_t i = 0; i < size_t(Atom::Count); ++i)
        if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection_, cookies[i], nullptr)) {
            // An atom whose reply fails keeps the value 0, which is XCB_ATOM_NONE.
            atoms_[i] = reply->atom;
            std::free(reply);
        }
}

void CX11Connection::queryExtensions(const std::string& displayName)
{
    // MIT-SHM needs the server on this machine; a remote display answers but
    // cannot attach our segments, so DISPLAY names a local server or SHM is
    // left out.
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection_, &xcb_shm_id);
    // An empty name made xcb_connect use DISPLAY, so the same variable is examined here. ":0" and
    // "unix:0" count as local, "host:0" does not.
    const char* display = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
    bool local = display == nullptr || display[0] == ':' || std::strncmp(display, "unix:", 5) == 0;
    if (shm != nullptr && shm->present && local) {
        // The xcb_get_extension_data results belong to xcb's cache and are not freed, unlike the
        // version replies.
        xcb_shm_query_version_reply_t* version =
            xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr);
        hasShm_ = version != nullptr;
        std::free(version);
    }
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (fixes != nullptr && fixes->present) {
        // XFixes expects a client to announce its version before it uses other requests, so this
        // call is needed beyond the test for a reply.
        xcb_xfixes_query_version_reply_t* version = xcb_xfixes_query_version_reply(
            connection_, xcb_xfixes_query_version(connection_, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr);
        hasXFixes_ = version != nullptr;
        std::free(version);
    }
    // RandR 1.2 tells of screen size changes (ScreenChangeNotify).
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
    if (randr != nullptr && randr->present) {
        xcb_randr_query_version_reply_t* version = xcb_randr_query_version_reply(
            connection_, xcb_randr_query_version(connection_, 1, 2), nullptr);
        // Version 1.1 leaves randrFirstEvent_ at 0, while 1.2 and 2.0 set it. Event numbers are
        // assigned by the server, so RandR events must be compared relative to this base.
        if (version != nullptr && (version->major_version > 1 || version->minor_version >= 2))
            randrFirstEvent_ = randr->first_event;
        std::free(version);
    }
    static constexpr char kXWayland[] = "XWAYLAND";
    // This extension is asked for by name, without an xcb extension record, so the reply is ours
    // to free. The length leaves out the terminating zero: 8 for "XWAYLAND".
    xcb_query_extension_reply_t* xwayland = xcb_query_extension_reply(
        connection_, xcb_query_extension(connection_, uint16_t(sizeof kXWayland - 1), kXWayland), nullptr);
    isXWayland_ = xwayland != nullptr && xwayland->present;
    std::free(xwayland);
}

} // namespace zel
