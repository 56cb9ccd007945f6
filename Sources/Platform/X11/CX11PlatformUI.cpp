/*
 * Keeps the X windows behind view handles, from making and placing them to destroying them,
 * together with the one connection they share. attachView and createWindow both call connect, fill
 * in a CWindow and pass it to addWindow, which gives it a handle, a presenter and its first size.
 * Later calls look the window up by handle and do nothing for an unknown one. Frames are kept in
 * points, and layOut turns them into device pixels with the window's scale. close and onDestroyed
 * both take the window out through takeWindow, and disconnect once the table is empty.
 */
#include "Platform/X11/CX11PlatformUI.h"

#include "Platform/FreshPages.h"
#include "Platform/CCellCopy.h"
#include "Platform/CLinuxMainLoop.h"
#include "Platform/Portal/CLinkOpener.h"
#include "Platform/Portal/CLinuxFileChooser.h"
#include "Platform/X11/CX11Clipboard.h"
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11DialogSearch.h"
#include "Platform/X11/CX11Presenter.h"
#include "Platform/X11/CX11Window.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace zel {

namespace {

// The main loop's descriptor is watched once per process and loop host,
// however many editors are open in it. The table is plain data in static
// storage: nothing of it is destroyed at exit, and it holds no memory.
class CMainLoopWatches {
public:
    static void acquire(CLoopHost& host)
    {
        // A main loop of another type, or one without a descriptor, leaves nothing to watch and
        // takes no entry.
        auto* loop = dynamic_cast<CLinuxMainLoop*>(&CMainLoop::instance());
        if (loop == nullptr || loop->fd() < 0)
            return;
        CEntry* entry = find(&host);
        if (entry == nullptr)
            entry = find(nullptr);
        if (entry == nullptr)
            return; // more loop hosts at once than any host has
        entry->host = &host;
        // Only the first user registers the watch. Two editors on one host bring users to 2; the
        // first release leaves 1 and the watch stays, the second reaches 0 and ends it.
        if (entry->users++ == 0)
            entry->watch = host.watchFd(loop->fd(), [loop] { loop->onReadable(); });
    }
    static void release(CLoopHost& host)
    {
        CEntry* entry = find(&host);
        // The null test comes first, so the count is lowered only for a host that has an entry.
        if (entry == nullptr || --entry->users > 0)
            return;
        host.unwatchFd(entry->watch);
        *entry = CEntry{nullptr, 0, CLoopHost::kNoWatch};
    }

private:
    // A slot with a null host is free, which is why find(nullptr) serves to look for room.
    struct CEntry {
        CLoopHost* host;
        int users;
        CLoopHost::WatchId watch;
    };
    static constexpr size_t kMaxLoopHosts = 16;
    static CEntry* find(const CLoopHost* host)
    {
        for (CEntry& entry : entries_)
            if (entry.host == host)
                return &entry;
        return nullptr;
    }
    static inline constinit CEntry entries_[kMaxLoopHosts] = {}; // kNoWatch is 0
};

} // namespace

// The header only declares CX11Presenter, and the unique_ptr holding one needs the full type to
// delete it, so the destructor is defined here.
CX11PlatformUI::CWindow::~CWindow() = default;

CX11PlatformUI::CX11PlatformUI(CLoopHost& host) : CX11PlatformUI(host, COptions{})
{
}

CX11PlatformUI::CX11PlatformUI(CLoopHost& host, COptions options)
    : host_(host), options_(std::move(options)), fileChooser_(std::make_unique<CLinuxFileChooser>(host)),
      alive_(std::make_shared<bool>(true))
{
}

// The order matters: the presenters inside the windows were made on *connection_, so the windows
// go before disconnect closes it. No client is called for the windows dropped here.
CX11PlatformUI::~CX11PlatformUI()
{
    closeFileDialogs();
    windows_.clear();
    disconnect();
}

void CX11PlatformUI::log(std::string_view line) const
{
    if (options_.log)
        options_.log(line);
    else
        std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

uint32_t CX11PlatformUI::xembedEmbedder(ViewHandle view) const
{
    const CWindow* window = find(view);
    return window != nullptr ? window->embedder : 0;
}

bool CX11PlatformUI::xembedHasFocus(ViewHandle view) const
{
    const CWindow* window = find(view);
    return window != nullptr && window->embedderFocus;
}

bool CX11PlatformUI::presentsWithShm(ViewHandle view) const
{
    const CWindow* window = find(view);
    // A window found in the table has a presenter: addWindow makes it before the window goes in,
    // and takeWindow removes the window from the table before dropping it.
    return window != nullptr && window->presenter->usesShm();
}

size_t CX11PlatformUI::roundTrips() const
{
    return connection_ != nullptr ? connection_->roundTrips() : 0;
}

bool CX11PlatformUI::connected() const
{
    return connection_ != nullptr && connection_->valid();
}

size_t CX11PlatformUI::watchCount() const
{
    return (connectionWatch_ != CLoopHost::kNoWatch ? 1 : 0) + (mainLoopWatched_ ? 1 : 0);
}

// True when a working connection is at hand, opening one if needed. droppingConnection_ is tested
// before dropLostConnection is called, so a client that asks for a view while it is being told of
// the loss gets false instead of starting a second teardown.
bool CX11PlatformUI::connect()
{
    // A broken connection goes first (not while its clients hear of it).
    if (connection_ != nullptr && !connection_->check() && (droppingConnection_ || !dropLostConnection()))
        return false;
    // Looked at again because dropLostConnection may have closed it: an open one is used as it is,
    // a null one falls through to a new connection.
    if (connection_ != nullptr)
        return connection_->valid();
    // Held in a local until it is known to be open, so a failure leaves connection_ null and the
    // next call tries again.
    auto connection = std::make_unique<CX11Connection>(options_.display, [this](std::string_view l) { log(l); });
    if (connection->get() == nullptr)
        return false;
    connection_ = std::move(connection);
    if (!options_.allowShm)
        connection_->disableShm();
    // This is logged and not treated as a failure: the connection is kept.
    if (!CX11Presenter::visualUsable(*connection_))
        log("X11: the screen's visual is not 24- or 32-bit TrueColor; the editor draws nothing");
    keySymbols_ = xcb_key_symbols_alloc(connection_->get());
    watchScreen();
    clipboard_ = std::make_unique<CX11Clipboard>(*connection_, [this] { scheduleDrain(); });
    clipboard_->install();
    connectionWatch_ = host_.watchFd(connection_->fd(), [this] { onReadable(); });
    CMainLoopWatches::acquire(host_);
    // Records that acquire was called, so that disconnect calls release once for it.
    mainLoopWatched_ = true;
    return true;
}

// Undoes connect while the connection object still exists, since the clipboard, the cursor request
// and the last flush need it. Without a connection it does nothing, so it may be called again
// after a nested call already closed everything.
void CX11PlatformUI::disconnect()
{
    if (connection_ == nullptr)
        return;
    if (clipboard_ != nullptr)
        clipboard_->uninstall();
    clipboard_.reset();
    // The watch ends before the connection goes, so onReadable is not called for a descriptor that
    // is no longer ours.
    if (connectionWatch_ != CLoopHost::kNoWatch)
        host_.unwatchFd(connectionWatch_);
    connectionWatch_ = CLoopHost::kNoWatch;
    if (mainLoopWatched_)
        CMainLoopWatches::release(host_);
    mainLoopWatched_ = false;
    if (keySymbols_ != nullptr)
        xcb_key_symbols_free(static_cast<xcb_key_symbols_t*>(keySymbols_));
    keySymbols_ = nullptr;
    // One show is sent whatever the depth: with hideDepth_ at 3 it goes out once and the depth
    // drops to 0.
    if (hideDepth_ > 0 && connection_->valid() && connection_->hasXFixes())
        xcb_xfixes_show_cursor(connection_->get(), connection_->root());
    hideDepth_ = 0;
    // Sends what is still buffered, such as the destroy request of a window just closed. It can
    // add events to queued_, so the loop that frees them comes after it.
    flush();
    for (void* event : queued_)
        std::free(event);
    queued_.clear();
    stopSearchingForDialogWindows();
    // The search holds a reference to the connection and discards its outstanding replies as it is
    // destroyed, so it must go first.
    dialogSearch_.reset();
    connection_.reset();
    // What was known of the server: a new connection learns it anew.
    pointerKnown_ = false;
    screen_ = CScreenFacts{};
    focusHolder_ = focusReturn_ = focusHost_ = 0;
    focusHolderEmbedded_ = false;
    menuGrab_ = kNoView;
    pressGrab_ = false;
    buttons_ = swallowedButtons_ = modalSwallowed_ = 0;
}

// Events found here are stored, not handled: callers are often halfway through changing a window,
// and handling one now would re-enter them.
void CX11PlatformUI::flush()
{
    if (connection_ == nullptr || !connection_->flush())
        return;
    // Writing reads what the server sent meanwhile into xcb's queue.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_->get()))
        queued_.push_back(event);
    if (!queued_.empty())
        scheduleDrain();
}

// --- windows

CX11PlatformUI::CWindow* CX11PlatformUI::find(ViewHandle view)
{
    auto it = windows_.find(uint64_t(view));
    return it == windows_.end() ? nullptr : it->second.get();
}

const CX11PlatformUI::CWindow* CX11PlatformUI::find(ViewHandle view) const
{
    auto it = windows_.find(uint64_t(view));
    return it == windows_.end() ? nullptr : it->second.get();
}

// A scan, because the table is keyed by handle. Null for an id that is not one of our windows,
// such as the host's.
CX11PlatformUI::CWindow* CX11PlatformUI::findWindow(uint32_t xid)
{
    for (auto& [id, window] : windows_)
        if (window->xid == xid)
            return window.get();
    return nullptr;
}

uint32_t CX11PlatformUI::windowId(ViewHandle view) const
{
    const CWindow* window = find(view);
    return window != nullptr ? window->xid : 0;
}

// The caller has set xid, scale, frame and embedded. The presenter must exist before layOut, which
// resizes it, and the window enters the table only once it is complete.
ViewHandle CX11PlatformUI::addWindow(std::unique_ptr<CWindow> window)
{
    window->handle = ViewHandle(nextHandle_++);
    ViewHandle handle = window->handle;
    window->presenter = std::make_unique<CX11Presenter>(*connection_, window->xid);
    layOut(*window);
    // An embedded view sits at 0, 0 of its parent; an own window is placed on the root. A frame x
    // of 100.4 at scale 1.5 is 150.6 and rounds to 151.
    int32_t x = window->embedded ? 0 : int32_t(std::lround(window->frame.x * window->scale));
    int32_t y = window->embedded ? 0 : int32_t(std::lround(window->frame.y * window->scale));
    CX11Window::configure(*connection_, window->xid, x, y, window->width, window->height);
    if (!window->embedded)
        window->askPlace(x, y);
    windows_.emplace(uint64_t(handle), std::move(window));
    flush();
    return handle;
}

// The device-pixel size follows the frame and the scale; a new size repaints
// the whole window.
void CX11PlatformUI::layOut(CWindow& window)
{
    // X refuses windows of zero size, so each side is at least 1: a width of 301 at scale 1.25
    // gives 376, a width of 0 or -5 gives 1.
    int32_t width = std::max<int32_t>(1, int32_t(std::lround(std::max(0.0, window.frame.width) * window.scale)));
    int32_t height = std::max<int32_t>(1, int32_t(std::lround(std::max(0.0, window.frame.height) * window.scale)));
    // The same size keeps pixels and dirty area as they are. A new window starts at 0 by 0, which
    // never equals a size of at least 1, so its first call goes through.
    if (width == window.width && height == window.height)
        return;
    window.width = width;
    window.height = height;
    // Four bytes a pixel, so 800 by 600 takes 1,920,000. The factors are widened before they are
    // multiplied, so the product is not formed in 32 bits.
    assignZeroedFresh(window.pixels, size_t(width) * size_t(height) * 4);
    window.presenter->resize(width, height);
    // In view points, not pixels, and taken from the frame, which callers therefore set before
    // calling.
    window.dirty = CUIRect{0, 0, window.frame.width, window.frame.height};
    scheduleDrain(); // attaching the shared segment waited for the server
}

ViewHandle CX11PlatformUI::attachView(uint64_t hostParent, const CUISize& size, CPlatformViewClient* client)
{
    // X window ids have 32 bits. An id out of range is turned down before connect, so it opens no
    // connection.
    if (hostParent == 0 || hostParent > UINT32_MAX || !connect())
        return kNoView;
    // The parent must exist on this display.
    auto parentExists = [this, hostParent] {
        // Only whether a reply comes counts: for an unknown id the server answers with an error,
        // and the reply is null.
        void* parent = connection_->roundTrip([hostParent](xcb_connection_t* c) {
            return xcb_get_geometry_reply(c, xcb_get_geometry(c, uint32_t(hostParent)), nullptr);
        });
        const bool found = parent != nullptr;
        std::free(parent);
        return found;
    };
    bool exists = parentExists();
    // The question found the connection broken (the server ended it before
    // a read told): the view asks again on a new one.
    if (!exists && !connection_->check() && connect())
        exists = parentExists();
    if (!exists) {
        log("X11: the host's parent window does not exist");
        // A connection opened just to ask this question is closed again when no other window uses
        // it.
        if (windows_.empty())
            disconnect();
        return kNoView;
    }
    scheduleDrain();
    auto window = std::make_unique<CWindow>();
    window->embedded = true;
    window->hostParent = uint32_t(hostParent);
    // Both start equal; hostParent stays the key under which the view's scale is kept in
    // parentScales_.
    window->parentNow = uint32_t(hostParent);
    window->client = client;
    window->scale = scaleForParent(uint32_t(hostParent));
    window->frame = CUIRect{0, 0, size.width, size.height};
    window->xid = CX11Window::create(*connection_, uint32_t(hostParent), CX11Window::CCreate{});
    // Set before show maps the window, so an embedder can read it by then.
    CX11Window::setXEmbedInfo(*connection_, window->xid);
    ViewHandle handle = addWindow(std::move(window));
    show(handle);
    // The host's windows are watched from the start: a host may attach the
    // view before it shows its window.
    followHostViewable({handle});
    // The file dialogs to come get ready as the editor opens.
    fileChooser_->prepare();
    return handle;
}

// Makes the window without mapping it; show does that. Its properties are set here because window
// managers read them as they take in a newly mapped window.
ViewHandle CX11PlatformUI::createWindow(const CWindowOptions& options, CPlatformViewClient* client)
{
    if (!connect())
        return kNoView;
    auto window = std::make_unique<CWindow>();
    window->kind = options.kind;
    window->client = client;
    window->acceptsFileDrops = options.acceptsFileDrops;
    // The menu flag, and with it the hold on the pointer, is dropped for anything but a popup.
    window->menu = options.menu && options.kind == WindowKind::Popup;
    window->activates = options.activates;
    const CWindow* owner = find(options.owner);
    // An unknown owner is stored as none, and the window then takes the general content scale.
    window->owner = owner != nullptr ? options.owner : kNoView;
    window->scale = owner != nullptr ? owner->scale : contentScale_;
    window->frame = options.frame;
    CX11Window::CCreate create;
    // A popup bypasses the window manager, so the protocols, hints and transient parent below are
    // set up for managed windows alone.
    create.overrideRedirect = options.kind == WindowKind::Popup;
    create.x = int32_t(std::lround(options.frame.x * window->scale));
    create.y = int32_t(std::lround(options.frame.y * window->scale));
    window->xid = CX11Window::create(*connection_, connection_->root(), create);
    CX11Window::setClientProtocols(*connection_, window->xid, /*managed=*/!create.overrideRedirect);
    if (!create.overrideRedirect) {
        window->transientFor = hostClientWindow(hostParentOf(*window));
        CX11Window::setManagedHints(*connection_, window->xid, options.kind, window->transientFor, create.x,
                                    create.y);
        if (!options.activates)
            askNotToFocus(window->xid);
    }
    if (options.acceptsFileDrops)
        CX11Window::setDropAware(*connection_, window->xid);
    return addWindow(std::move(window));
}

void CX11PlatformUI::askNotToFocus(uint32_t xid)
{
    // A user time of 0 asks a window manager not to focus the window as it
    // maps it (EWMH _NET_WM_USER_TIME); a press in it focuses it as usual.
    static constexpr char kUserTime[] = "_NET_WM_USER_TIME";
    // The name's length leaves out the terminating zero: the array has 18 bytes, the atom's name
    // 17.
    xcb_intern_atom_reply_t* reply = connection_->roundTrip([](xcb_connection_t* c) {
        return xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(sizeof kUserTime - 1), kUserTime), nullptr);
    });
    scheduleDrain();
    // Without the atom the window is made all the same, just without this request to the manager.
    if (reply == nullptr)
        return;
    const uint32_t never = 0;
    xcb_change_property(connection_->get(), XCB_PROP_MODE_REPLACE, xid, reply->atom, XCB_ATOM_CARDINAL, 32, 1, &never);
    std::free(reply);
}

// The X window, the handle and the position stay; the client and the size change. Going through
// setFrame makes the pixels and the presenter follow the new size.
bool CX11PlatformUI::adoptView(ViewHandle view, const CUISize& size, CPlatformViewClient* client)
{
    CWindow* window = find(view);
    if (window == nullptr)
        return false;
    window->client = client;
    CUIRect frame = window->frame;
    frame.width = size.width;
    frame.height = size.height;
    setFrame(view, frame);
    return true;
}

void CX11PlatformUI::setFrame(ViewHandle view, const CUIRect& frame)
{
    CWindow* window = find(view);
    if (window == nullptr || !connected())
        return;
    window->frame = frame;
    window->screenKnown = false; // asked again after the move
    int32_t x = window->embedded ? 0 : int32_t(std::lround(frame.x * window->scale));
    int32_t y = window->embedded ? 0 : int32_t(std::lround(frame.y * window->scale));
    layOut(*window);
    CX11Window::configure(*connection_, window->xid, x, y, window->width, window->height);
    window->awaitingConfigure = !window->embedded;
    if (!window->embedded) {
        constexpr size_t kKeptRequests = 8;
        // With eight places unanswered, a ninth drops the oldest, so the list stays bounded when
        // no answers come.
        if (window->requestedPlaces.size() == kKeptRequests)
            window->requestedPlaces.erase(window->requestedPlaces.begin());
        window->requestedPlaces.emplace_back(x, y);
        window->askPlace(x, y);
    }
    // A new size left the whole window dirty in layOut. A move alone adds nothing, so it asks for
    // no repaint unless one was already due.
    if (!window->dirty.empty())
        requestRedraw(view, window->dirty);
    flush();
}

CUIRect CX11PlatformUI::frame(ViewHandle view) const
{
    const CWindow* window = find(view);
    if (window == nullptr)
        return {};
    // An embedded view's stored position says nothing of where it is on the screen, so that is
    // looked up; an own window's frame is already global.
    return window->embedded ? rectOnScreen(view) : window->frame;
}

void CX11PlatformUI::show(ViewHandle view)
{
    CWindow* window = find(view);
    if (window == nullptr || !connected())
        return;
    // Worked out before visible is set: mapping a window that is already mapped brings no
    // MapNotify, so waiting for one would not end.
    window->awaitingMap = !window->embedded && !window->visible;
    // Made transient for the host's top-level as it was made: mapped again
    // later, it asks anew.
    if (window->awaitingMap && window->shownBefore && window->kind != WindowKind::Popup)
        followHostsTopLevel(*window);
    window->shownBefore = true;
    window->visible = true;
    window->screenKnown = false; // a window manager may place it
    xcb_map_window(connection_->get(), window->xid);
    if (!window->embedded)
        CX11Window::raise(*connection_, window->xid);
    flush();
    // Comes after visible is set, since the pointer goes to the newest menu that is shown.
    if (window->menu)
        updateMenuGrab();
}

void CX11PlatformUI::hide(ViewHandle view)
{
    CWindow* window = find(view);
    if (window == nullptr || !connected())
        return;
    // Asked before the unmap, which takes the focus away from the window. Testing wmFrame first
    // spares the round trip for a window no manager framed.
    const bool hadKeyboard = window->visible && window->wmFrame != 0 && holdsKeyboard(*window);
    window->visible = false;
    pointerKnown_ = false; // it may have been in that window
    xcb_unmap_window(connection_->get(), window->xid);
    if (hadKeyboard)
        handKeyboardOn(*window);
    flush();
    if (window->menu)
        updateMenuGrab();
    endFileDialogsOf(view);
}

void CX11PlatformUI::minimise(ViewHandle view)
{
    CWindow* window = find(view);
    if (window == nullptr || window->embedded || !connected())
        return;
    CX11Window::iconify(*connection_, window->xid);
    flush();
}

// Takes the window out of the table before anything else, so the calls below no longer find it by
// its handle. The caller gets the object and can still use its xid, owner and client.
std::unique_ptr<CX11PlatformUI::CWindow> CX11PlatformUI::takeWindow(ViewHandle view)
{
    auto it = windows_.find(uint64_t(view));
    if (it == windows_.end())
        return nullptr;
    std::unique_ptr<CWindow> window = std::move(it->second);
    windows_.erase(it);
    if (captured_ == view)
        captureKeys(kNoView);
    if (painting_ == view)
        painting_ = kNoView;
    pointerKnown_ = false; // it may have been in that window
    // The caller may close the connection while it still holds the window, so the presenter, which
    // refers to the connection, goes now.
    window->presenter.reset();
    if (window->menu)
        updateMenuGrab();
    endFileDialogsOf(view);
    return window;
}

// Closes at our own request, so unlike onDestroyed it does not tell the client.
void CX11PlatformUI::close(ViewHandle view)
{
    const CWindow* shown = find(view);
    // The focus is asked for while the X window still exists; after the destroy request the answer
    // would be lost.
    const bool hadKeyboard =
        shown != nullptr && shown->visible && shown->wmFrame != 0 && connected() && holdsKeyboard(*shown);
    std::unique_ptr<CWindow> window = takeWindow(view);
    if (window == nullptr)
        return;
    if (connected())
        xcb_destroy_window(connection_->get(), window->xid);
    if (hadKeyboard)
        handKeyboardOn(*window);
    // The scale kept for this host window goes with its view.
    if (window->embedded)
        parentScales_.erase(window->hostParent);
    if (windows_.empty())
        disconnect();
    else
        flush();
}

// The server has already destroyed the X window, so no destroy request is sent.
void CX11PlatformUI::onDestroyed(ViewHandle view)
{
    std::unique_ptr<CWindow> window = takeWindow(view);
    if (window == nullptr)
        return;
    // The client may close other windows, or this handle (now unknown).
    if (window->client != nullptr)
        window->client->onViewDestroyed();
    // The client may have closed the last window itself and so disconnected already; the second
    // call then returns at once.
    if (windows_.empty())
        disconnect();
}

bool CX11PlatformUI::canBecomeKey(ViewHandle view) const
{
    const CWindow* window = find(view);
    return window != nullptr && window->kind != WindowKind::Popup;
}

double CX11PlatformUI::backingScale(ViewHandle view) const
{
    const CWindow* window = find(view);
    return window != nullptr ? window->scale : contentScale_;
}

} // namespace zel
