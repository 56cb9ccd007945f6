/*
 * Simulates a desktop with a map of windows by handle and a back-to-front list of the same
 * handles. Frame and screen changes go through `layOut`, which renews the framebuffer when the
 * pixel size changes and marks the window dirty. Dirty windows lead to one posted `paintAll`,
 * which calls each client's `onPaint`; the client answers with `presentCell`, accepted only for
 * the window being painted. Clients may open or close windows from a callback, so windows are
 * remembered by handle and looked up again, and an unknown handle is ignored or gives a default.
 */
#include "Platform/CHeadlessPlatformUI.h"

#include "Platform/FreshPages.h"
#include "Platform/CCellCopy.h"
#include "Platform/CMainLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel {

namespace {

constexpr uint8_t kDesktopGrey = 64;

} // namespace

CHeadlessPlatformUI::CHeadlessPlatformUI() : alive_(std::make_shared<bool>(true))
{
    screens_.push_back(CScreenInfo{{0, 0, 1920, 1080}, {0, 25, 1920, 1055}, 1.0});
}

CHeadlessPlatformUI::~CHeadlessPlatformUI() = default;

CHeadlessPlatformUI::CWindow* CHeadlessPlatformUI::find(ViewHandle view)
{
    auto it = windows_.find(uint64_t(view));
    return it == windows_.end() ? nullptr : it->second.get();
}

const CHeadlessPlatformUI::CWindow* CHeadlessPlatformUI::find(ViewHandle view) const
{
    auto it = windows_.find(uint64_t(view));
    return it == windows_.end() ? nullptr : it->second.get();
}

double CHeadlessPlatformUI::scaleAt(const CUIRect& frame) const
{
    // A content scale set by the caller wins over every screen. Otherwise a frame that no screen
    // holds takes the main screen's factor, or 1 when there are no screens.
    if (contentScale_ > 0.0)
        return contentScale_;
    CScreenInfo screen;
    if (screenHolding(screens_, frame, screen))
        return screen.backingScale;
    return screens_.empty() ? 1.0 : screens_.front().backingScale;
}

// Brings the scale, pixel size and framebuffer in line with the frame. Negative sizes count as
// zero, and sizes round to the nearest pixel: 100.4 x 50 points at scale 1.5 make 151 x 75 pixels.
void CHeadlessPlatformUI::layOut(CWindow& window)
{
    window.scale = scaleAt(window.frame);
    int32_t width = int32_t(std::lround(std::max(0.0, window.frame.width) * window.scale));
    int32_t height = int32_t(std::lround(std::max(0.0, window.frame.height) * window.scale));
    // A plain move ends here and keeps the picture, so nothing is painted anew.
    if (width == window.width && height == window.height)
        return;
    window.width = width;
    window.height = height;
    // The new buffer holds nothing of the old picture, so the whole window becomes dirty.
    assignZeroedFresh(window.pixels, size_t(width) * size_t(height) * 4);
    window.dirty = CUIRect{0, 0, window.frame.width, window.frame.height};
    if (window.client != nullptr)
        schedulePaint();
}

// Gives the window the next handle, which is not used again, and puts it at the front of the
// z-order. A window made hidden keeps its dirty area until `show`.
ViewHandle CHeadlessPlatformUI::addWindow(CWindow window)
{
    window.handle = ViewHandle(nextHandle_++);
    auto owned = std::make_unique<CWindow>(std::move(window));
    layOut(*owned);
    ViewHandle handle = owned->handle;
    windows_.emplace(uint64_t(handle), std::move(owned));
    zOrder_.push_back(handle);
    return handle;
}

uint64_t CHeadlessPlatformUI::addHostWindow(const CUIRect& frame)
{
    CWindow host;
    host.frame = frame;
    host.isHost = true;
    ViewHandle handle = addWindow(std::move(host));
    show(handle);
    return uint64_t(handle);
}

ViewHandle CHeadlessPlatformUI::attachView(uint64_t hostParent, const CUISize& size, CPlatformViewClient* client)
{
    const CWindow* host = find(ViewHandle(hostParent));
    // A view that is itself attached cannot serve as a host, so attachment is one level deep.
    if (host == nullptr || host->host != kNoView)
        return kNoView;
    CWindow view;
    view.frame = CUIRect{host->frame.x, host->frame.y, size.width, size.height};
    view.host = host->handle;
    // The host may have been shown already, and its `show` reaches only the views attached by
    // then.
    view.visible = host->visible;
    view.client = client;
    return addWindow(std::move(view));
}

ViewHandle CHeadlessPlatformUI::createWindow(const CWindowOptions& options, CPlatformViewClient* client)
{
    CWindow window;
    window.kind = options.kind;
    window.frame = options.frame;
    window.acceptsFileDrops = options.acceptsFileDrops;
    window.menu = options.menu && options.kind == WindowKind::Popup;
    window.activates = options.activates;
    window.owner = options.owner;
    window.client = client;
    return addWindow(std::move(window));
}

void CHeadlessPlatformUI::setWindowNames(ViewHandle view, const CWindowNames& names)
{
    if (CWindow* window = find(view))
        window->names = names;
}

CWindowNames CHeadlessPlatformUI::namesOf(ViewHandle view) const
{
    const CWindow* window = find(view);
    return window != nullptr ? window->names : CWindowNames{};
}

// Only the moved window's client gets `onMoved`; windows that `setFrame` carries along are not
// told.
void CHeadlessPlatformUI::moveWindowAsUser(ViewHandle view, const CUIPoint& topLeft)
{
    CWindow* window = find(view);
    if (window == nullptr)
        return;
    setFrame(view, CUIRect{topLeft.x, topLeft.y, window->frame.width, window->frame.height});
    if (CWindow* still = find(view); still != nullptr && still->client != nullptr)
        still->client->onMoved(topLeft, MoveCause::User);
}

void CHeadlessPlatformUI::closeAsWindowManager(ViewHandle view)
{
    CWindow* window = find(view);
    // Host windows and attached views are left out. The window stays open until its client closes
    // it.
    if (window != nullptr && !window->isHost && window->host == kNoView && window->client != nullptr)
        window->client->onCloseRequest();
}

bool CHeadlessPlatformUI::adoptView(ViewHandle view, const CUISize& size, CPlatformViewClient* client)
{
    CWindow* window = find(view);
    if (window == nullptr)
        return false;
    window->client = client;
    // Set here because `layOut` marks nothing dirty when the size in pixels is unchanged, and the
    // new client has painted nothing yet.
    window->dirty = CUIRect{0, 0, size.width, size.height};
    setFrame(view, CUIRect{window->frame.x, window->frame.y, size.width, size.height});
    if (window->visible)
        schedulePaint();
    return true;
}

// `setFrame` recurses from parent to child, so a cycle among parents would never end. The walk
// starts at `parent` itself, which also refuses a window as its own parent.
void CHeadlessPlatformUI::attachChildWindow(ViewHandle child, ViewHandle parent)
{
    CWindow* window = find(child);
    if (window == nullptr || find(parent) == nullptr)
        return;
    // A window never ends up among its own parents.
    for (ViewHandle up = parent; up != kNoView; up = parentWindowOf(up))
        if (up == child)
            return;
    window->parent = parent;
}

ViewHandle CHeadlessPlatformUI::parentWindowOf(ViewHandle view) const
{
    const CWindow* window = find(view);
    return window != nullptr ? window->parent : kNoView;
}

void CHeadlessPlatformUI::setFrame(ViewHandle view, const CUIRect& frame)
{
    CWindow* window = find(view);
    if (window == nullptr)
        return;
    // Taken before the frame is overwritten, since the dependent windows move by this difference.
    const double dx = frame.x - window->frame.x, dy = frame.y - window->frame.y;
    window->frame = frame;
    // With an increment of 10, a width of 104 becomes 100 and 105 becomes 110. Attached views keep
    // their exact width.
    if (widthIncrement_ > 0.0 && window->host == kNoView)
        window->frame.width = std::round(frame.width / widthIncrement_) * widthIncrement_;
    layOut(*window);
    // The views attached to a host window move with it, and child windows
    // with their parent.
    if (dx != 0 || dy != 0)
        for (auto& [id, other] : windows_)
            if (other->host == view || other->parent == view) {
                const CUIRect& f = other->frame;
                // The recursion carries the same shift on to the children of a child. A change of
                // size alone moves none of them.
                setFrame(other->handle, CUIRect{f.x + dx, f.y + dy, f.width, f.height});
            }
}

CUIRect CHeadlessPlatformUI::frame(ViewHandle view) const
{
    const CWindow* window = find(view);
    return window != nullptr ? window->frame : CUIRect{};
}

CUIRect CHeadlessPlatformUI::rectOnScreen(ViewHandle view) const
{
    return frame(view); // every view fills its window here
}

void CHeadlessPlatformUI::show(ViewHandle view)
{
    CWindow* window = find(view);
    if (window == nullptr)
        return;
    // Remembered before the flags change, so that showing a window already on screen does not tell
    // its views again.
    const bool wasShown = window->visible && !window->minimised;
    window->visible = true;
    window->minimised = false;
    // The views attached to a host window show with it.
    for (auto& [id, other] : windows_)
        if (other->host == view)
            other->visible = true;
    raise(view);
    if (window->kind != WindowKind::Popup && window->host == kNoView && window->client != nullptr &&
        window->activates)
        keyView_ = view;
    // `paintAll` skips hidden windows without clearing their dirty area, so what gathered
    // meanwhile is painted now.
    if (!window->dirty.empty())
        schedulePaint();
    updateHover();
    if (!wasShown)
        tellAttachedViews(view, true);
}

void CHeadlessPlatformUI::hide(ViewHandle view)
{
    // Must come before the flag is cleared, as `exposeBeneath` does nothing for a window that is
    // not on screen.
    exposeBeneath(view);
    if (CWindow* window = find(view)) {
        const bool wasShown = window->visible && !window->minimised;
        window->visible = false;
        leaveScreen(view);
        if (wasShown)
            tellAttachedViews(view, false);
    }
}

void CHeadlessPlatformUI::minimise(ViewHandle view)
{
    exposeBeneath(view);
    if (CWindow* window = find(view)) {
        const bool wasShown = window->visible && !window->minimised;
        // `visible` stays set; `isVisible` needs both flags, and `show` clears this one.
        window->minimised = true;
        leaveScreen(view);
        if (wasShown)
            tellAttachedViews(view, false);
    }
}

void CHeadlessPlatformUI::exposeBeneath(ViewHandle view)
{
    const CWindow* gone = find(view);
    if (gone == nullptr || !gone->visible || gone->minimised)
        return;
    const CUIRect area = gone->frame;
    // The list runs from back to front, so stopping at `view` leaves just the windows behind it.
    for (ViewHandle below : zOrder_) {
        if (below == view)
            break;
        CWindow* window = find(below);
        if (window == nullptr || !window->visible || window->minimised || window->client == nullptr)
            continue;
        const CUIRect& frame = window->frame;
        const double left = std::max(frame.x, area.x), top = std::max(frame.y, area.y);
        const double right = std::min(frame.x + frame.width, area.x + area.width);
        const double bottom = std::min(frame.y + frame.height, area.y + area.height);
        // The overlap is passed in the lower window's own points. A lower window at x 100, 200
        // wide, under one at x 250, 100 wide, gets x 150, width 50. Windows that do not overlap
        // give a size of zero or less, which is left to the empty check in `requestRedraw`.
        requestRedraw(below, CUIRect{left - frame.x, top - frame.y, right - left, bottom - top});
    }
}

void CHeadlessPlatformUI::leaveScreen(ViewHandle view)
{
    if (keyView_ == view)
        keyView_ = keyboardHeir(view);
    updateHover();
}

// A window without a client cannot inherit the keyboard, nor can a popup or one that is off
// screen; the keyboard then belongs to no window.
ViewHandle CHeadlessPlatformUI::keyboardHeir(ViewHandle view) const
{
    const ViewHandle heir = transientFor(view);
    const CWindow* window = find(heir);
    const bool takes = window != nullptr && window->visible && !window->minimised && window->client != nullptr &&
        window->kind != WindowKind::Popup;
    return takes ? heir : kNoView;
}

void CHeadlessPlatformUI::close(ViewHandle view)
{
    auto it = windows_.find(uint64_t(view));
    if (it == windows_.end())
        return;
    // This and the choice of heir need the window still in the map, so both precede the erase.
    exposeBeneath(view);
    const ViewHandle heir = keyView_ == view ? keyboardHeir(view) : keyView_;
    windows_.erase(it);
    // A host window takes its attached views with it; their owners hear of
    // it once the backend is consistent again.
    std::vector<ViewHandle> attached;
    // Handles and clients are gathered first, because closing a view erases its entry from the map
    // being walked and its client pointer with it.
    std::vector<CPlatformViewClient*> destroyed;
    for (auto& [id, other] : windows_)
        if (other->host == view) {
            attached.push_back(other->handle);
            if (other->client != nullptr)
                destroyed.push_back(other->client);
        }
    for (ViewHandle child : attached)
        close(child);
    zOrder_.erase(std::remove(zOrder_.begin(), zOrder_.end(), view), zOrder_.end());
    // Child windows stay open and merely lose their parent, unlike attached views.
    for (auto& [id, other] : windows_)
        if (other->parent == view)
            other->parent = kNoView;
    for (ViewHandle* ref : {&grab_, &hover_, &keyView_, &captured_, &painting_})
        if (*ref == view)
            *ref = kNoView;
    // The heir is looked up again, as it may have been one of the attached views just closed.
    if (keyView_ == kNoView && find(heir) != nullptr)
        keyView_ = heir;
    updateHover();
    // Only the clients of attached views are told; the client of the window named in the call is
    // not.
    for (CPlatformViewClient* client : destroyed)
        client->onViewDestroyed();
}

bool CHeadlessPlatformUI::canBecomeKey(ViewHandle view) const
{
    const CWindow* window = find(view);
    return window != nullptr && window->kind != WindowKind::Popup;
}

double CHeadlessPlatformUI::backingScale(ViewHandle view) const
{
    const CWindow* window = find(view);
    return window != nullptr ? window->scale : 1.0;
}

bool CHeadlessPlatformUI::isVisible(ViewHandle view) const
{
    const CWindow* window = find(view);
    return window != nullptr && window->visible && !window->minimised;
}

WindowKind CHeadlessPlatformUI::kindOf(ViewHandle view) const
{
    const CWindow* window = find(view);
    return window != nullptr ? window->kind : WindowKind::Main;
}

std::vector<ViewHandle> CHeadlessPlatformUI::windowsBackToFront() const
{
    std::vector<ViewHandle> out;
    for (ViewHandle view : zOrder_)
        if (isVisible(view))
            out.push_back(view);
    return out;
}

void CHeadlessPlatformUI::setScreens(std::vector<CScreenInfo> screens)
{
    screens_ = std::move(screens);
    // Frames stay as they are; only a window whose size in pixels comes out different gets a new
    // framebuffer.
    for (auto& [id, window] : windows_)
        layOut(*window);
}

// --- present

void CHeadlessPlatformUI::requestRedraw(ViewHandle view, const CUIRect& rect)
{
    CWindow* window = find(view);
    if (window == nullptr || rect.empty())
        return;
    window->dirty = window->dirty.united(rect);
    schedulePaint();
}

void CHeadlessPlatformUI::schedulePaint()
{
    if (paintPosted_)
        return;
    paintPosted_ = true;
    // The posted task can outlive this object. The token expires with it, and the task then does
    // nothing.
    std::weak_ptr<bool> alive = alive_;
    CMainLoop::instance().post([this, alive] {
        if (!alive.expired())
            paintAll();
    });
}

void CHeadlessPlatformUI::paintAll()
{
    // Cleared first, so that a redraw requested during a paint posts another one.
    paintPosted_ = false;
    // A copy, as a paint may open or close windows; the outermost paint
    // reuses its room.
    std::vector<ViewHandle> nested;
    std::vector<ViewHandle>& order = paintDepth_++ == 0 ? paintOrder_ : nested;
    order.assign(zOrder_.begin(), zOrder_.end());
    for (ViewHandle view : order) {
        CWindow* window = find(view);
        if (window == nullptr || window->client == nullptr || !window->visible || window->dirty.empty())
            continue;
        CUIRect dirty = window->dirty;
        // Emptied before `onPaint`, so that what the client requests while painting is kept for
        // the next round.
        window->dirty = CUIRect{};
        painting_ = view;
        paintClip_ = CCellCopy::intersect(CCellCopy::devicePixels(dirty, window->scale),
                                          CUIPixelRect{0, 0, window->width, window->height});
        ++paintCount_;
        window->client->onPaint(dirty);
        painting_ = kNoView;
    }
    --paintDepth_;
}

void CHeadlessPlatformUI::presentCell(ViewHandle view, const CCellPresentation& cell)
{
    CWindow* window = find(view);
    if (window == nullptr || view != painting_ || cell.pixels == nullptr || cell.source.width <= 0 ||
        cell.source.height <= 0)
        return;
    // Counts the cell's whole source, even where the clip cuts the copy down.
    presentedPixels_ += uint64_t(cell.source.width) * uint64_t(cell.source.height);
    CCellCopy::copy(cell, window->scale, paintClip_, window->pixels.data(), window->width, window->height);
}

CHeadlessPlatformUI::CFramebuffer CHeadlessPlatformUI::framebuffer(ViewHandle view) const
{
    const CWindow* window = find(view);
    if (window == nullptr)
        return {};
    // Points into the window's own buffer, so it holds only until the window is closed or laid out
    // at another pixel size.
    return CFramebuffer{window->pixels.data(), window->width, window->height, window->width * 4};
}

std::vector<uint8_t> CHeadlessPlatformUI::composeDesktop(double factor, int32_t& width, int32_t& height,
                                                         CUIPoint& origin) const
{
    CUIRect all;
    for (const CScreenInfo& screen : screens_)
        all = all.united(screen.frame);
    origin = CUIPoint{all.x, all.y};
    // Measured from the union's corner, so screens at negative coordinates still start at pixel 0.
    CUIPixelRect area = CCellCopy::devicePixels(CUIRect{0, 0, all.width, all.height}, factor);
    width = area.width;
    height = area.height;
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4, kDesktopGrey);
    for (ViewHandle view : windowsBackToFront()) {
        const CWindow& w = *find(view);
        CUIRect local{w.frame.x - all.x, w.frame.y - all.y, w.frame.width, w.frame.height};
        CUIPixelRect target =
            CCellCopy::intersect(CCellCopy::devicePixels(local, factor), CUIPixelRect{0, 0, width, height});
        for (int32_t y = target.y; y < target.y + target.height; ++y)
            for (int32_t x = target.x; x < target.x + target.width; ++x) {
                // The window's pixel under the centre of this one.
                int32_t wx = int32_t(std::floor(((x + 0.5) / factor - local.x) * w.scale));
                // At factor 1 over a window at local y 0 with scale 2, row 3 has its centre at 3.5
                // and reads window row 7.
                int32_t wy = int32_t(std::floor(((y + 0.5) / factor - local.y) * w.scale));
                // The target was rounded outwards, so an edge pixel's centre can miss the window:
                // at local x 0.6 and factor 1, pixel 0 gives a negative `wx` and keeps what lies
                // beneath.
                if (wx < 0 || wy < 0 || wx >= w.width || wy >= w.height)
                    continue;
                std::memcpy(&out[(size_t(y) * size_t(width) + size_t(x)) * 4],
                            &w.pixels[(size_t(wy) * size_t(w.width) + size_t(wx)) * 4], 4);
            }
    }
    return out;
}

} // namespace zel
