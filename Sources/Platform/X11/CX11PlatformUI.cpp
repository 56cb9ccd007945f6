#include "Platform/X11/CX11PlatformUI.h"

#include "Platform/CCellCopy.h"
#include "Platform/CLinuxMainLoop.h"
#include "Platform/Portal/CLinuxFileChooser.h"
#include "Platform/X11/CX11Clipboard.h"
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11Presenter.h"
#include "Platform/X11/CX11Window.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace zel {

namespace {

// The main loop's descriptor is watched once per process and loop host,
// however many editors are open in it.
class CMainLoopWatches {
public:
    static void acquire(CLoopHost& host)
    {
        auto* loop = dynamic_cast<CLinuxMainLoop*>(&CMainLoop::instance());
        if (loop == nullptr || loop->fd() < 0)
            return;
        CEntry& entry = entries()[&host];
        if (entry.users++ == 0)
            entry.watch = host.watchFd(loop->fd(), [loop] { loop->onReadable(); });
    }
    static void release(CLoopHost& host)
    {
        auto it = entries().find(&host);
        if (it == entries().end() || --it->second.users > 0)
            return;
        host.unwatchFd(it->second.watch);
        entries().erase(it);
    }

private:
    struct CEntry {
        int users = 0;
        CLoopHost::WatchId watch = CLoopHost::kNoWatch;
    };
    static std::map<CLoopHost*, CEntry>& entries()
    {
        static std::map<CLoopHost*, CEntry> all;
        return all;
    }
};

} // namespace

CX11PlatformUI::CWindow::~CWindow() = default;

CX11PlatformUI::CX11PlatformUI(CLoopHost& host) : CX11PlatformUI(host, COptions{})
{
}

CX11PlatformUI::CX11PlatformUI(CLoopHost& host, COptions options)
    : host_(host), options_(std::move(options)), fileChooser_(std::make_unique<CLinuxFileChooser>(host)),
      alive_(std::make_shared<bool>(true))
{
}

CX11PlatformUI::~CX11PlatformUI()
{
    fileChooser_->closeAll();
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

bool CX11PlatformUI::presentsWithShm(ViewHandle view) const
{
    const CWindow* window = find(view);
    return window != nullptr && window->presenter->usesShm();
}

bool CX11PlatformUI::connected() const
{
    return connection_ != nullptr && connection_->valid();
}

size_t CX11PlatformUI::watchCount() const
{
    return (connectionWatch_ != CLoopHost::kNoWatch ? 1 : 0) + (mainLoopWatched_ ? 1 : 0);
}

bool CX11PlatformUI::connect()
{
    if (connection_ != nullptr)
        return connection_->valid();
    auto connection = std::make_unique<CX11Connection>(options_.display, [this](std::string_view l) { log(l); });
    if (connection->get() == nullptr)
        return false;
    connection_ = std::move(connection);
    if (!options_.allowShm)
        connection_->disableShm();
    if (!CX11Presenter::visualUsable(*connection_))
        log("X11: the screen's visual is not 24- or 32-bit TrueColor; the editor draws nothing");
    keySymbols_ = xcb_key_symbols_alloc(connection_->get());
    clipboard_ = std::make_unique<CX11Clipboard>(*connection_, [this] { scheduleDrain(); });
    clipboard_->install();
    connectionWatch_ = host_.watchFd(connection_->fd(), [this] { onReadable(); });
    CMainLoopWatches::acquire(host_);
    mainLoopWatched_ = true;
    return true;
}

void CX11PlatformUI::disconnect()
{
    if (connection_ == nullptr)
        return;
    if (clipboard_ != nullptr)
        clipboard_->uninstall();
    clipboard_.reset();
    if (connectionWatch_ != CLoopHost::kNoWatch)
        host_.unwatchFd(connectionWatch_);
    connectionWatch_ = CLoopHost::kNoWatch;
    if (mainLoopWatched_)
        CMainLoopWatches::release(host_);
    mainLoopWatched_ = false;
    if (keySymbols_ != nullptr)
        xcb_key_symbols_free(static_cast<xcb_key_symbols_t*>(keySymbols_));
    keySymbols_ = nullptr;
    if (hideDepth_ > 0 && connection_->valid() && connection_->hasXFixes())
        xcb_xfixes_show_cursor(connection_->get(), connection_->root());
    hideDepth_ = 0;
    flush();
    connection_.reset();
}

void CX11PlatformUI::flush()
{
    if (connection_ != nullptr && connection_->check())
        xcb_flush(connection_->get());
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

ViewHandle CX11PlatformUI::addWindow(std::unique_ptr<CWindow> window)
{
    window->handle = ViewHandle(nextHandle_++);
    ViewHandle handle = window->handle;
    window->presenter = std::make_unique<CX11Presenter>(*connection_, window->xid);
    layOut(*window);
    int32_t x = window->embedded ? 0 : int32_t(std::lround(window->frame.x * window->scale));
    int32_t y = window->embedded ? 0 : int32_t(std::lround(window->frame.y * window->scale));
    CX11Window::configure(*connection_, window->xid, x, y, window->width, window->height);
    windows_.emplace(uint64_t(handle), std::move(window));
    flush();
    return handle;
}

// The device-pixel size follows the frame and the scale; a new size repaints
// the whole window.
void CX11PlatformUI::layOut(CWindow& window)
{
    int32_t width = std::max<int32_t>(1, int32_t(std::lround(std::max(0.0, window.frame.width) * window.scale)));
    int32_t height = std::max<int32_t>(1, int32_t(std::lround(std::max(0.0, window.frame.height) * window.scale)));
    if (width == window.width && height == window.height)
        return;
    window.width = width;
    window.height = height;
    window.pixels.assign(size_t(width) * size_t(height) * 4, 0);
    window.presenter->resize(width, height);
    window.dirty = CUIRect{0, 0, window.frame.width, window.frame.height};
    scheduleDrain(); // attaching the shared segment waited for the server
}

uint32_t CX11PlatformUI::hostTopLevel(uint32_t window) const
{
    // Walk up until the parent is the root: that child of the root is the
    // host's top-level (or the frame the window manager put around it).
    xcb_connection_t* c = connection_->get();
    const_cast<CX11PlatformUI*>(this)->scheduleDrain();
    for (int depth = 0; window != 0 && depth < 64; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (tree == nullptr)
            return 0;
        uint32_t parent = tree->parent;
        uint32_t root = tree->root;
        std::free(tree);
        if (parent == root || parent == 0)
            return window;
        window = parent;
    }
    return 0;
}

uint32_t CX11PlatformUI::hostTopLevel() const
{
    for (const auto& [id, window] : windows_)
        if (window->embedded)
            return hostTopLevel(window->hostParent);
    return 0;
}

ViewHandle CX11PlatformUI::attachView(uint64_t hostParent, const CUISize& size, CPlatformViewClient* client)
{
    if (hostParent == 0 || hostParent > UINT32_MAX || !connect())
        return kNoView;
    xcb_connection_t* c = connection_->get();
    // The parent must exist on this display.
    xcb_get_geometry_reply_t* parent = xcb_get_geometry_reply(c, xcb_get_geometry(c, uint32_t(hostParent)), nullptr);
    if (parent == nullptr) {
        log("X11: the host's parent window does not exist");
        if (windows_.empty())
            disconnect();
        return kNoView;
    }
    std::free(parent);
    scheduleDrain();
    auto window = std::make_unique<CWindow>();
    window->embedded = true;
    window->hostParent = uint32_t(hostParent);
    window->client = client;
    window->scale = contentScale_;
    window->frame = CUIRect{0, 0, size.width, size.height};
    window->xid = CX11Window::create(*connection_, uint32_t(hostParent), CX11Window::CCreate{});
    ViewHandle handle = addWindow(std::move(window));
    show(handle);
    return handle;
}

ViewHandle CX11PlatformUI::createWindow(const CWindowOptions& options, CPlatformViewClient* client)
{
    if (!connect())
        return kNoView;
    auto window = std::make_unique<CWindow>();
    window->kind = options.kind;
    window->client = client;
    window->acceptsFileDrops = options.acceptsFileDrops;
    window->scale = contentScale_;
    window->frame = options.frame;
    CX11Window::CCreate create;
    create.overrideRedirect = options.kind == WindowKind::Popup;
    create.x = int32_t(std::lround(options.frame.x * contentScale_));
    create.y = int32_t(std::lround(options.frame.y * contentScale_));
    window->xid = CX11Window::create(*connection_, connection_->root(), create);
    if (!create.overrideRedirect)
        CX11Window::setManagedHints(*connection_, window->xid, options.kind, hostTopLevel(), create.x, create.y);
    if (options.acceptsFileDrops)
        CX11Window::setDropAware(*connection_, window->xid);
    return addWindow(std::move(window));
}

void CX11PlatformUI::setFrame(ViewHandle view, const CUIRect& frame)
{
    CWindow* window = find(view);
    if (window == nullptr || !connected())
        return;
    window->frame = frame;
    int32_t x = window->embedded ? 0 : int32_t(std::lround(frame.x * window->scale));
    int32_t y = window->embedded ? 0 : int32_t(std::lround(frame.y * window->scale));
    layOut(*window);
    CX11Window::configure(*connection_, window->xid, x, y, window->width, window->height);
    if (!window->dirty.empty())
        requestRedraw(view, window->dirty);
    flush();
}

CUIRect CX11PlatformUI::frame(ViewHandle view) const
{
    const CWindow* window = find(view);
    if (window == nullptr)
        return {};
    return window->embedded ? rectOnScreen(view) : window->frame;
}

CUIRect CX11PlatformUI::rectOnScreen(ViewHandle view) const
{
    const CWindow* window = find(view);
    if (window == nullptr)
        return {};
    CUIRect out = window->frame;
    if (!connected())
        return out;
    xcb_connection_t* c = connection_->get();
    xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window->xid, connection_->root(), 0, 0), nullptr);
    if (at != nullptr) {
        out.x = at->dst_x / window->scale;
        out.y = at->dst_y / window->scale;
        std::free(at);
    }
    const_cast<CX11PlatformUI*>(this)->scheduleDrain();
    return out;
}

void CX11PlatformUI::show(ViewHandle view)
{
    CWindow* window = find(view);
    if (window == nullptr || !connected())
        return;
    window->visible = true;
    xcb_map_window(connection_->get(), window->xid);
    if (!window->embedded) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection_->get(), window->xid, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
    // The server's exposure of a newly mapped window is not always sent (it
    // went missing now and then for override-redirect windows under Xvfb):
    // what is still to draw comes through an exposure of our own.
    if (!window->dirty.empty())
        requestRedraw(view, window->dirty);
    flush();
}

void CX11PlatformUI::hide(ViewHandle view)
{
    CWindow* window = find(view);
    if (window == nullptr || !connected())
        return;
    window->visible = false;
    xcb_unmap_window(connection_->get(), window->xid);
    flush();
}

void CX11PlatformUI::minimise(ViewHandle view)
{
    CWindow* window = find(view);
    if (window == nullptr || window->embedded || !connected())
        return;
    CX11Window::iconify(*connection_, window->xid);
    flush();
}

void CX11PlatformUI::close(ViewHandle view)
{
    auto it = windows_.find(uint64_t(view));
    if (it == windows_.end())
        return;
    std::unique_ptr<CWindow> window = std::move(it->second);
    windows_.erase(it);
    if (captured_ == view)
        captureKeys(kNoView);
    if (painting_ == view)
        painting_ = kNoView;
    window->presenter.reset();
    if (connected())
        xcb_destroy_window(connection_->get(), window->xid);
    if (windows_.empty())
        disconnect();
    else
        flush();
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

void CX11PlatformUI::setContentScale(double scale)
{
    if (!(scale > 0) || scale == contentScale_)
        return;
    contentScale_ = scale;
    std::vector<ViewHandle> all;
    for (auto& [id, window] : windows_)
        all.push_back(window->handle);
    for (ViewHandle view : all) {
        CWindow* window = find(view);
        if (window == nullptr)
            continue;
        window->scale = scale;
        setFrame(view, window->frame);
        if (CWindow* still = find(view); still != nullptr && still->client != nullptr)
            still->client->onBackingScaleChanged(scale);
    }
}

// --- present

void CX11PlatformUI::requestRedraw(ViewHandle view, const CUIRect& rect)
{
    CWindow* window = find(view);
    if (window == nullptr || rect.empty() || !connected())
        return;
    window->dirty = window->dirty.united(rect);
    if (window->exposeSent)
        return;
    // An exposure of our own: it comes back through the event queue, after
    // the events already there, and is painted with the others.
    window->exposeSent = true;
    CX11Window::sendExpose(*connection_, window->xid, window->width, window->height);
    flush();
}

void CX11PlatformUI::paintPending()
{
    std::vector<ViewHandle> order;
    for (auto& [id, window] : windows_)
        if (window->exposed)
            order.push_back(window->handle);
    for (ViewHandle view : order) {
        CWindow* window = find(view);
        if (window == nullptr)
            continue;
        window->exposed = false;
        CUIRect dirty = window->dirty;
        window->dirty = CUIRect{};
        if (dirty.empty() || window->client == nullptr || !connected())
            continue;
        paintClip_ = CCellCopy::intersect(CCellCopy::devicePixels(dirty, window->scale),
                                          CUIPixelRect{0, 0, window->width, window->height});
        painting_ = view;
        window->client->onPaint(dirty);
        painting_ = kNoView;
        if (CWindow* still = find(view); still != nullptr && connected())
            still->presenter->present(still->pixels.data(), still->width * 4, paintClip_);
    }
    flush();
}

void CX11PlatformUI::presentCell(ViewHandle view, const CCellPresentation& cell)
{
    CWindow* window = find(view);
    if (window == nullptr || view != painting_)
        return;
    CCellCopy::copy(cell, window->scale, paintClip_, window->pixels.data(), window->width * 4);
}

// --- pointer, keys and screens

CUIPoint CX11PlatformUI::pointerPosition() const
{
    if (!connected())
        return {};
    xcb_connection_t* c = connection_->get();
    xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(c, xcb_query_pointer(c, connection_->root()), nullptr);
    const_cast<CX11PlatformUI*>(this)->scheduleDrain();
    if (p == nullptr)
        return {};
    CUIPoint out{p->root_x / contentScale_, p->root_y / contentScale_};
    std::free(p);
    return out;
}

void CX11PlatformUI::warpPointer(const CUIPoint& where)
{
    if (!connected())
        return;
    xcb_warp_pointer(connection_->get(), XCB_NONE, connection_->root(), 0, 0, 0, 0,
                     int16_t(std::lround(where.x * contentScale_)), int16_t(std::lround(where.y * contentScale_)));
    flush();
}

void CX11PlatformUI::hideCursor()
{
    if (hideDepth_++ == 0 && connected() && connection_->hasXFixes()) {
        xcb_xfixes_hide_cursor(connection_->get(), connection_->root());
        flush();
    }
}

void CX11PlatformUI::showCursor()
{
    if (hideDepth_ == 0)
        return;
    if (--hideDepth_ == 0 && connected() && connection_->hasXFixes()) {
        xcb_xfixes_show_cursor(connection_->get(), connection_->root());
        flush();
    }
}

void CX11PlatformUI::captureKeys(ViewHandle view)
{
    CWindow* window = find(view);
    captured_ = window != nullptr ? view : kNoView;
    if (!connected())
        return;
    uint32_t target = window != nullptr ? window->xid : hostTopLevel();
    if (target == 0)
        return;
    xcb_set_input_focus(connection_->get(), XCB_INPUT_FOCUS_PARENT, target, XCB_CURRENT_TIME);
    flush();
}

std::vector<CScreenInfo> CX11PlatformUI::screens() const
{
    if (!connected())
        return {CScreenInfo{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, contentScale_}};
    const xcb_screen_t* s = connection_->screen();
    double k = contentScale_;
    CScreenInfo info;
    info.frame = CUIRect{0, 0, s->width_in_pixels / k, s->height_in_pixels / k};
    info.visibleFrame = info.frame;
    info.backingScale = k;
    xcb_connection_t* c = connection_->get();
    xcb_get_property_reply_t* area = xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, connection_->root(), connection_->atom(CX11Connection::Atom::NetWorkarea),
                         XCB_ATOM_CARDINAL, 0, 4),
        nullptr);
    if (area != nullptr) {
        if (area->format == 32 && xcb_get_property_value_length(area) >= 16) {
            const uint32_t* v = static_cast<const uint32_t*>(xcb_get_property_value(area));
            info.visibleFrame = CUIRect{v[0] / k, v[1] / k, v[2] / k, v[3] / k};
        }
        std::free(area);
    }
    const_cast<CX11PlatformUI*>(this)->scheduleDrain();
    return {info};
}

void CX11PlatformUI::openFileDialog(const CFileDialogRequest& request, FileDialogDone done)
{
    CFileDialogRequest owned = request;
    if (owned.parentWindow == 0 && connected())
        owned.parentWindow = hostTopLevel();
    fileChooser_->open(owned, std::move(done));
}

void CX11PlatformUI::closeFileDialogs()
{
    fileChooser_->closeAll();
}

void CX11PlatformUI::openUrl(const std::string& url)
{
    // Detached: a shell starts the opener in the background and exits at
    // once, so that nothing is left to reap. The URL is an argument, never
    // part of the command.
    const char* argv[] = {"/bin/sh", "-c", "xdg-open \"$1\" >/dev/null 2>&1 &", "sh", url.c_str(), nullptr};
    pid_t shell = 0;
    if (posix_spawn(&shell, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        log("X11: cannot start xdg-open");
        return;
    }
    waitpid(shell, nullptr, 0);
}

} // namespace zel
