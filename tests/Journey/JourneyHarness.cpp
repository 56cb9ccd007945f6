/*
 * Drives the plug-in's editor as a host and a user would, on a simulated desktop in the headless
 * pass or on a real X server in the X11 pass. Opening picks the windowing backend, gives the
 * editor view a host window and attaches it; closing undoes this in the reverse direction. Views
 * are looked up by path under the main window, and their layout, kept in window pixels, is turned
 * into global points that pointer actions take. Pictures come from the headless framebuffer or
 * from the X server and are compared as RGB bytes. The suite functions hold one host and one
 * editor across tests, and each test starts and ends with the pointer parked.
 */
#include "Journey/JourneyHarness.h"
#include "Journey/JourneyInternal.h"

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/VST3PluginEntry.h"
#include "Core/CApplication.h"
#include "Core/CResourceDirectory.h"
#include "Platform/PrivateKeyCodes.h"
#include "Platform/X11/CX11Input.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "ProductResources.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewArea.h"
#include "VST/VST3Fixture.h"
#include "ZdrProduct.h"
#include "support/PngImage.h"
#include "support/UnprivilegedRun.h"

#include "CProbe.h"

#include <public.sdk/source/common/memorystream.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace Steinberg;

namespace zel::test::journey {

namespace {

// The host window on the headless desktop, in global points.
constexpr CUIRect kHeadlessHostFrame{100, 100, 542, 208};
// The X host window: room for the editor at content scale 2.
constexpr int32_t kX11HostWidth = 1084, kX11HostHeight = 416;
// Upper limit for each wait on the X server or window manager: the managed host window, its moves
// and the editor's first paint.
constexpr int kOpenWaitMs = 5000;
// A second instance's host window lies this far (points) below the first's.
constexpr double kBesideOffset = 480;

} // namespace

Pass currentPass()
{
    const char* pass = std::getenv("ZEL_JOURNEY_PASS");
    // An unset variable or any value other than exactly "x11" means the headless pass.
    return pass != nullptr && std::strcmp(pass, "x11") == 0 ? Pass::X11 : Pass::Headless;
}

const char* passName(Pass pass)
{
    return pass == Pass::X11 ? "x11" : "headless";
}


CJourneyEditor::CJourneyEditor(Pass pass) : pass_(pass) {}

CJourneyEditor::~CJourneyEditor()
{
    close();
}

// On failure this returns false with `error` filled and leaves whatever was built so far in place;
// the caller runs close() to take it down, as openSuite() and reopenEditorAt() do.
bool CJourneyEditor::open(CJourneyHost& host, double contentScale, std::string& error)
{
    contentScale_ = contentScale;
    // A second instance's editor runs on the same run loop, as in one host.
    frame_ = beside_ != nullptr ? beside_->frame_ : std::make_shared<CJourneyFrame>();
    if (pass_ == Pass::X11) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0') {
            error = "no X display (the X11 pass runs under xvfb-run)";
            return false;
        }
        probe_ = std::make_unique<x11check::CProbe>(display);
        if (!probe_->valid()) {
            error = "the X display cannot be opened";
            return false;
        }
        // XTEST presses and releases are two requests: on a busy machine
        // the server's auto-repeat could fire between them.
        probe_->setAutoRepeat(false);
        holdChooserSearch();
        // The backend is a process-wide setting, so it is chosen before the view is created and
        // attached; close() puts X11 back.
        CVST3EditorWindowing::setBackend(CVST3EditorWindowing::Backend::X11);
    } else {
        // A second instance shares the first one's desktop, so both host windows stand on one
        // screen under one pointer. The desktop lives until the last editor holding it lets go.
        desktop_ = beside_ != nullptr ? beside_->desktop_ : std::make_shared<HeadlessDesktop>();
        CVST3EditorWindowing::setBackend(CVST3EditorWindowing::Backend::Installed);
        // The first host window has its top at y 100; one opened beside it gets 100 + 480 = 580.
        CUIRect frame = kHeadlessHostFrame;
        if (beside_ != nullptr)
            frame.y += kBesideOffset;
        hostWindow_ = desktop_->ui.addHostWindow(frame);
        // The pointer is parked before the view exists, so the editor does not open with something
        // already hovered.
        desktop_->ui.movePointer(kHeadlessParked);
    }
    view_ = dynamic_cast<CAudioWrapperVST3Editor*>(host.controller()->createView("editor"));
    if (view_ == nullptr) {
        error = "createView(\"editor\") gave no editor";
        return false;
    }
    // The frame is set before the content scale, so a resize the view asks for on the scale change
    // has a frame to go to.
    view_->setFrame(frame_.get());
    if (contentScale != 1.0 && view_->setContentScaleFactor(float(contentScale)) != kResultTrue) {
        error = "the content scale was refused";
        return false;
    }
    if (pass_ == Pass::X11) {
        // As a host does: the window takes the view's size (at least room
        // for the editor at content scale 2).
        ViewRect size;
        // The size is read after the scale was applied, so the host window is made for the scaled
        // editor and not for the size at scale 1.
        view_->getSize(&size);
        x11HostWidth_ = std::max(kX11HostWidth, int32_t(size.getWidth()));
        x11HostHeight_ = std::max(kX11HostHeight, int32_t(size.getHeight()));
        // Under a window manager the host's window is one it manages, as a
        // host's is; the editor's windows stay above it (transient for it).
        hostWindow_ = probe_->windowManagerRuns()
            ? probe_->makeManagedHostWindow(x11HostWidth_, x11HostHeight_, kOpenWaitMs)
            : probe_->makeHostWindow(x11HostWidth_, x11HostHeight_);
        if (beside_ != nullptr) {
            // X windows are placed in pixels: at content scale 2 the 480 points become y = 960.
            // The wait accepts any position at or below that, since a window manager may put its
            // frame above the window.
            const auto y = int32_t(std::lround(kBesideOffset * contentScale));
            probe_->moveWindow(uint32_t(hostWindow_), 0, y);
            int32_t nowX = 0, nowY = 0;
            frame_->pollUntil([&] { return probe_->rootPosition(uint32_t(hostWindow_), nowX, nowY) && nowY >= y; },
                              kOpenWaitMs);
        }
    }
    // The X11 embedding type carries a window id in the pointer argument. The headless pass hands
    // over its own host window handle the same way, so both passes attach through the same call.
    if (view_->attached(reinterpret_cast<void*>(uintptr_t(hostWindow_)), kPlatformTypeX11EmbedWindowID) !=
        kResultOk) {
        error = "attached() failed";
        return false;
    }
    // The X server maps and exposes windows in its own time, so opening waits for a first paint;
    // otherwise the first picture or click could come before the editor has drawn.
    if (pass_ == Pass::X11)
        frame_->pollUntil([&] { return renderer() != nullptr && renderer()->getPaintCount() > 0; }, kOpenWaitMs);
    settle(8);
    park();
    return true;
}

// `first` has to be open already: its run loop, and in the headless pass its desktop, are taken
// over by open(). Its content scale is used too, so both instances match.
bool CJourneyEditor::openBeside(const CJourneyEditor& first, CJourneyHost& host, std::string& error)
{
    beside_ = &first;
    return open(host, first.contentScale(), error);
}

// Can be called on an editor that is half open or already closed, since each step checks for or
// tolerates what is not there. The order matters: the view is removed and released while its
// frame, desktop and host window still exist, because it was given a plain pointer to the frame
// and is embedded in that window.
void CJourneyEditor::close()
{
    if (view_ != nullptr) {
        view_->removed();
        view_->release();
        view_ = nullptr;
    }
    // Lets the desktop deal with what the removal left pending before this editor gives up its
    // share of it.
    if (desktop_ != nullptr)
        desktop_->pump();
    desktop_.reset();
    if (probe_ != nullptr && hostWindow_ != 0)
        probe_->destroyWindow(hostWindow_);
    probe_.reset();
    frame_.reset();
    hostWindow_ = 0;
    CVST3EditorWindowing::setBackend(CVST3EditorWindowing::Backend::X11);
}

// A refused scale returns false before `contentScale_` changes, so the conversions between points
// and pixels keep matching the editor as it stands.
bool CJourneyEditor::changeContentScale(double scale)
{
    if (view_ == nullptr || view_->setContentScaleFactor(float(scale)) != kResultTrue)
        return false;
    contentScale_ = scale;
    if (pass_ == Pass::X11) {
        // As a host does: its window grows to the view's new size.
        ViewRect size;
        view_->getSize(&size);
        // The host window grows but does not shrink. With a window of 1084 x 416 and a view of
        // 1200 x 400 it becomes 1200 x 416, each side taking the larger value.
        if (size.getWidth() > x11HostWidth_ || size.getHeight() > x11HostHeight_) {
            x11HostWidth_ = std::max(x11HostWidth_, int32_t(size.getWidth()));
            x11HostHeight_ = std::max(x11HostHeight_, int32_t(size.getHeight()));
            probe_->resizeWindow(uint32_t(hostWindow_), x11HostWidth_, x11HostHeight_);
        }
    }
    settle(10);
    return true;
}

// Has an effect in the headless pass only; the X11 pass ignores it.
void CJourneyEditor::keepHostWindowPixels(bool on)
{
    if (pass_ == Pass::Headless)
        desktop_->ui.setHostWindowsKeepPixels(on);
}

std::vector<Steinberg::ViewRect> CJourneyEditor::plugFrameResizes() const
{
    return frame_ != nullptr ? frame_->resizes : std::vector<Steinberg::ViewRect>{};
}

// Paths are relative to the main window, and an empty path is the main window itself. The result
// is null for an unknown path and also while the editor is closed.
CObject* CJourneyEditor::find(const std::string& path) const
{
    if (view_ == nullptr || view_->getUIRoot() == nullptr)
        return nullptr;
    const std::string full = path.empty() ? "ui.main-window" : "ui.main-window." + path;
    return view_->getUIRoot()->findObject(CString(full.c_str()));
}

// Goes from the view up to its root view and takes the renderer held there, so a view in a popup
// or a second window gives that window's renderer and not the main one's.
CWindowRenderer* CJourneyEditor::windowOf(const std::string& path) const
{
    auto* v = find<CView>(path);
    CView* root = v != nullptr ? v->getRootView() : nullptr;
    return root != nullptr ? dynamic_cast<CWindowRenderer*>(root->findObject(CString(".window-renderer"))) : nullptr;
}

// Gives the view's whole placed rectangle in global points, even where a parent clips it;
// shownRect() gives the visible part. A view without an area or window yields -1 in all four
// fields.
CViewRect CJourneyEditor::rect(const std::string& path) const
{
    auto* v = find<CViewBasePlacement>(path);
    CWindowRenderer* window = windowOf(path);
    if (v == nullptr || v->getArea() == nullptr || window == nullptr)
        return {-1, -1, -1, -1};
    const CViewArea* a = v->getArea();
    using Var = CViewArea::Var;
    // The layout is in the window's pixels.
    const double s = window->getPixelRatio() > 0.0 ? window->getPixelRatio() : 1.0;
    // With a pixel ratio of 2 and the window's content at x = 100, a view laid out at pixel 60
    // starts at 100 + 60 / 2 = 130 points.
    const CUIRect origin = CPlatformUI::instance().rectOnScreen(window->getContentView());
    return {origin.x + a->value(Var::x) / s, origin.y + a->value(Var::y) / s, a->value(Var::width) / s,
            a->value(Var::height) / s};
}

namespace {

// The first object under `object` that is a window (holds its renderer)
// with the title `title`.
CObject* findWindow(CObject* object, const std::string& title)
{
    // Depth first, each child tested before its own children. The title alone is not enough, as
    // another object could carry the same attribute; holding a renderer is what marks a window.
    for (int32_t i = 0; i < object->getChildCount(); ++i) {
        CObject* child = object->getChild(i);
        if (child->getAttrString(CString("title")).toStdString() == title &&
            child->findObject(CString(".window-renderer")) != nullptr)
            return child;
        if (CObject* found = findWindow(child, title))
            return found;
    }
    return nullptr;
}

} // namespace

std::string CJourneyEditor::windowTitled(const std::string& title) const
{
    CObject* main = find("");
    CObject* window = main != nullptr ? findWindow(main, title) : nullptr;
    if (window == nullptr)
        return {};
    const std::string full = window->getFullName().toStdString();
    // The main window's name and the dot are cut off, so the result is a path that find() and the
    // other lookups accept. An empty result means that no such window exists.
    const std::string prefix = main->getFullName().toStdString() + ".";
    return full.rfind(prefix, 0) == 0 ? full.substr(prefix.size()) : full;
}

std::string CJourneyEditor::openWindow(const std::string& title, const std::string& button)
{
    // One still closing is not open: the click would only close it again.
    settleUntil([&] {
        // The wait ends when the window is gone, has no renderer, or is not closing.
        const std::string window = windowTitled(title);
        CWindowRenderer* renderer = window.empty() ? nullptr : windowOf(window);
        return renderer == nullptr || !renderer->isClosing();
    }, kShowTicks);
    // The button toggles its window, so it is clicked only when the window is not there; one
    // already open is returned as it is.
    if (windowTitled(title).empty()) {
        click(centre(button));
        settle(10);
        // A window manager holds a click on a window it is to focus and
        // replays it when it gets to it, so the window may come some ticks
        // late; a click into it must not come before the manager showed it.
        settleUntil([&] {
            const std::string window = windowTitled(title);
            return !window.empty() && isWindowShown(window);
        }, kShowTicks);
    }
    // Looked up again after the wait, so the result is empty if the click brought no window.
    return windowTitled(title);
}

std::string CJourneyEditor::openWindowPointedAt(const std::string& title, const std::string& button)
{
    const std::string window = openWindow(title, button);
    if (!window.empty())
        passPointerOver(window);
    return window;
}

// Takes the pointer onto the window's title area and off again, so the window has seen it enter
// and leave before a test goes on.
void CJourneyEditor::passPointerOver(const std::string& window)
{
    settle(8);
    moveTo(centre(window + kTitleArea));
    settle(4);
    park();
}

void CJourneyEditor::closeWindow(const std::string& title, const std::string& button)
{
    // The same button closes the window, so clicking it with no window open would open one; hence
    // the check.
    if (!windowTitled(title).empty()) {
        click(centre(button));
        settle(10);
    }
}

bool CJourneyEditor::closeWithTitleBar(const std::string& window)
{
    // `window` is a path, not a title. The title is read before the click because afterwards the
    // object may be gone and attr() would give "<missing>", which matches no window and would look
    // like success.
    const std::string title = attr(window, "title");
    click(centre(window + ".window-title.close"));
    settle(10);
    return windowTitled(title).empty();
}

std::string CJourneyEditor::popupOpenedBy(const std::string& opener) const
{
    constexpr int kMostPopups = 64;
    // Counted down from 64, so with popup-1 and popup-3 both open the answer is popup-3. Popups
    // that exist but are closed are passed over.
    for (int n = kMostPopups; n >= 1; --n) {
        const std::string path = opener + ".popup-" + std::to_string(n);
        auto* window = find<CWindowRenderer>(path + ".window-renderer");
        if (window != nullptr && window->isOpen())
            return path;
    }
    // A name is returned instead of an empty string because find() takes an empty path for the
    // main window.
    return opener + ".popup-none";
}

CUIPoint CJourneyEditor::popupRow(const std::string& popup, int32_t index) const
{
    return listRow(popup + ".main-frame.list", index);
}

CUIPoint CJourneyEditor::listRow(const std::string& list, int32_t index) const
{
    auto* view = find<CTextView>(list);
    CWindowRenderer* window = windowOf(list);
    if (window == nullptr || view == nullptr || view->getWrapper() == nullptr)
        return {-1, -1};
    // The placed rectangle of a scrolled view is its whole content, moved
    // by the scroll offset.
    const CViewRect& placed = view->getPlacedRect();
    // `index` must be a valid paragraph of the list; callers take it from the list's own count or
    // know the contents.
    const CTextWrapper::CParagraph& row = view->getWrapper()->getParagraph(index);
    const double s = window->getPixelRatio() > 0.0 ? window->getPixelRatio() : 1.0;
    const CUIRect origin = CPlatformUI::instance().rectOnScreen(window->getContentView());
    // Ten points in from the left edge, at half the row's height. With ratio 2, content scrolled
    // to y = -40 and a row at 100 of height 20, the point lies (-40 + 100 + 10) / 2 = 35 points
    // below the window's top.
    return {origin.x + placed.x / s + 10, origin.y + (placed.y + row.top + row.height / 2) / s};
}

bool CJourneyEditor::isRowShown(const std::string& list, int32_t index) const
{
    auto* view = find<CTextView>(list);
    if (view == nullptr || view->getWrapper() == nullptr || view->getArea() == nullptr ||
        index >= view->getWrapper()->getParagraphCount())
        return false;
    const CTextWrapper::CParagraph& row = view->getWrapper()->getParagraph(index);
    const double top = view->getPlacedRect().y + row.top;
    const CViewRect& clip = view->getArea()->getClipRect();
    // The whole row has to be inside the clip, with half a pixel allowed for rounding. In a clip
    // from 0 to 100, a row of height 20 at 80.3 ends at 100.3 and counts as shown; at 81 it ends
    // at 101 and does not.
    return top >= clip.y - 0.5 && top + row.height <= clip.y + clip.height + 0.5;
}

std::vector<std::string> CJourneyEditor::popupItems(const std::string& popup) const
{
    // Items keep the order of the list's paragraphs, so an index into this vector is also the row
    // index that popupRow() takes.
    std::vector<std::string> items;
    if (auto* list = find<CTextView>(popup + ".main-frame.list"))
        for (int32_t i = 0; i < list->getWrapper()->getParagraphCount(); ++i)
            items.push_back(list->getWrapper()->getParagraph(i).text.toStdString());
    return items;
}

std::string CJourneyEditor::openPopup(const std::string& button)
{
    moveTo(centre(button));
    // The button stays pressed for eight ticks before the release, and the popup is looked up only
    // after both have been handled.
    press();
    settle(8);
    release();
    settle(4);
    return popupOpenedBy(button);
}

bool CJourneyEditor::choosePopupItem(const std::string& popup, const std::string& item)
{
    const std::vector<std::string> items = popupItems(popup);
    // The text must match exactly, and the first of several equal items is taken. Without a match
    // nothing is clicked and the popup stays open.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == item) {
            click(popupRow(popup, int32_t(i)));
            settle(10);
            park();
            return true;
        }
    return false;
}

CUIPoint CJourneyEditor::centre(const std::string& path) const
{
    const CViewRect r = rect(path);
    // For a view that is not found the rectangle is all -1, so the point is -1 + -1 / 2 = -1.5 in
    // both directions.
    return CUIPoint{r.x + r.width / 2, r.y + r.height / 2};
}

CUIPoint CJourneyEditor::at(const std::string& path, double dx, double dy) const
{
    const CViewRect r = rect(path);
    return CUIPoint{r.x + dx, r.y + dy};
}

std::string CJourneyEditor::attr(const std::string& path, const char* name) const
{
    CObject* object = find(path);
    // "<missing>" keeps an unknown path apart from an object whose attribute is empty.
    return object != nullptr ? object->getAttrString(CString(name)).toStdString() : std::string("<missing>");
}

namespace {

// The X window that shows `window`'s content; 0 without one.
uint32_t x11WindowOf(const CWindowRenderer& window)
{
    auto* x11 = dynamic_cast<CX11PlatformUI*>(&CPlatformUI::instance());
    return x11 != nullptr ? x11->windowId(window.getContentView()) : 0;
}

} // namespace

bool CJourneyEditor::capture(std::vector<uint8_t>& rgb, int32_t& width, int32_t& height, const std::string& in) const
{
    // Cleared first, so a failed capture does not leave the caller with the previous picture's
    // bytes.
    rgb.clear();
    CWindowRenderer* window = rendererOf(in);
    if (window == nullptr)
        return false;
    if (pass_ == Pass::Headless) {
        const CHeadlessPlatformUI::CFramebuffer fb = desktop_->ui.framebuffer(window->getContentView());
        if (fb.pixels == nullptr)
            return false;
        width = fb.width;
        height = fb.height;
        rgb = rgbOf(CPixelView{fb.pixels, fb.width, fb.height, fb.stride});
        return true;
    }
    const uint32_t id = x11WindowOf(*window);
    return id != 0 && probe_->grab(id, width, height, rgb);
}

uint32_t CJourneyEditor::editorWindow() const
{
    return pass_ == Pass::X11 && renderer() != nullptr ? x11WindowOf(*renderer()) : 0;
}

CJourneyEditor::CPicture CJourneyEditor::screen(CUIPoint& origin) const
{
    CPicture p;
    origin = CUIPoint{0, 0};
    if (pass_ == Pass::Headless) {
        const std::vector<uint8_t> desktop = desktop_->ui.composeDesktop(contentScale_, p.width, p.height, origin);
        p.rgb = rgbOf(CPixelView{desktop.data(), p.width, p.height, p.width * 4});
        return p;
    }
    // The root, above the host's window (and a window manager's frame).
    uint32_t root = probe_->parentOf(uint32_t(hostWindow_));
    // Climbs from parent to parent until there is none; the last window reached is the root.
    // Without a window manager that is one step, with one it passes the manager's frame windows.
    for (uint32_t up = root; up != 0; up = probe_->parentOf(root))
        root = up;
    if (root == 0 || !probe_->grab(root, p.width, p.height, p.rgb))
        p = CPicture{};
    return p;
}

bool CJourneyEditor::moveHostWindow(const CUIPoint& topLeft)
{
    if (pass_ == Pass::Headless) {
        const CUIRect now = desktop_->ui.frame(ViewHandle(hostWindow_));
        desktop_->ui.setFrame(ViewHandle(hostWindow_), CUIRect{topLeft.x, topLeft.y, now.width, now.height});
        settle(6);
        return true;
    }
    // Headless windows are placed in points, X windows in whole pixels: 50.25 points at scale 2
    // are 100.5 pixels, rounded to 101.
    const int32_t x = int32_t(std::lround(topLeft.x * contentScale_));
    const int32_t y = int32_t(std::lround(topLeft.y * contentScale_));
    probe_->moveWindow(uint32_t(hostWindow_), x, y);
    // A window manager carries the move out in its own time.
    if (probe_->windowManagerRuns())
        frame_->pollUntil(
            [&] {
                int32_t nowX = 0, nowY = 0;
                return probe_->rootPosition(uint32_t(hostWindow_), nowX, nowY) && nowX == x && nowY == y;
            },
            kOpenWaitMs);
    settle(6);
    return true;
}

// The colour is packed as 0xRRGGBB, so the bytes 255, 128, 0 give 0xFF8000. A point outside the
// window, or a window that cannot be read, gives -1, which no colour can equal.
int32_t CJourneyEditor::pixel(const CUIPoint& p, const std::string& in) const
{
    CWindowRenderer* window = rendererOf(in);
    if (window == nullptr)
        return -1;
    const CUIRect origin = CPlatformUI::instance().rectOnScreen(window->getContentView());
    const auto x = int32_t((p.x - origin.x) * contentScale_), y = int32_t((p.y - origin.y) * contentScale_);
    if (x < 0 || y < 0)
        return -1;
    // That pixel alone, not the window's picture.
    const uint8_t* q = nullptr;
    std::vector<uint8_t> rgb;
    if (pass_ == Pass::Headless) {
        const CHeadlessPlatformUI::CFramebuffer fb = desktop_->ui.framebuffer(window->getContentView());
        if (fb.pixels == nullptr || x >= fb.width || y >= fb.height)
            return -1;
        // Rows are `stride` bytes apart, which need not be width times 4, and each pixel takes
        // four bytes of which the first three are used.
        q = fb.pixels + size_t(y) * size_t(fb.stride) + size_t(x) * 4;
    } else {
        const uint32_t id = x11WindowOf(*window);
        int32_t width = 0, height = 0;
        if (id == 0 || !probe_->size(id, width, height) || x >= width || y >= height ||
            !probe_->grabPart(id, x, y, 1, 1, rgb))
            return -1;
        q = rgb.data();
    }
    return (int32_t(q[0]) << 16) | (int32_t(q[1]) << 8) | q[2];
}

CViewRect CJourneyEditor::shownRect(const std::string& path) const
{
    auto* v = find<CViewBasePlacement>(path);
    CWindowRenderer* window = windowOf(path);
    if (v == nullptr || v->getArea() == nullptr || window == nullptr)
        return {-1, -1, -1, -1};
    // The clip rectangle is used in place of the layout values that rect() reads, so a partly
    // scrolled-out view gives just the part left visible.
    const CViewRect& clip = v->getArea()->getClipRect();
    const double s = window->getPixelRatio() > 0.0 ? window->getPixelRatio() : 1.0;
    const CUIRect origin = CPlatformUI::instance().rectOnScreen(window->getContentView());
    return {origin.x + clip.x / s, origin.y + clip.y / s, clip.width / s, clip.height / s};
}

CJourneyEditor::CPicture CJourneyEditor::picture(const std::string& in) const
{
    CPicture p;
    // A window the X server cannot read whole (partly off the screen) gives
    // an empty picture.
    if (!capture(p.rgb, p.width, p.height, in))
        p = CPicture{};
    return p;
}

int CJourneyEditor::changedPixels(const CPicture& a, const CPicture& b, const CViewRect& screenRect,
                                  const std::string& in) const
{
    CWindowRenderer* window = rendererOf(in);
    // Pictures of different sizes cannot be compared pixel by pixel; -1 keeps that apart from 0,
    // which means no change.
    if (window == nullptr || a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return -1;
    const CUIRect origin = CPlatformUI::instance().rectOnScreen(window->getContentView());
    // The rectangle comes in global points and is cut to the picture. At scale 2, with the window
    // at x = 100, a rectangle from 110 of width 20 covers pixels 20 up to but not including 60.
    const auto x0 = std::max(0, int32_t((screenRect.x - origin.x) * contentScale_));
    const auto y0 = std::max(0, int32_t((screenRect.y - origin.y) * contentScale_));
    const auto x1 = std::min(a.width, int32_t((screenRect.x + screenRect.width - origin.x) * contentScale_));
    const auto y1 = std::min(a.height, int32_t((screenRect.y + screenRect.height - origin.y) * contentScale_));
    int changed = 0;
    for (int32_t y = y0; y < y1; ++y) {
        // A row's part compared whole first; pixel by pixel only where it
        // differs.
        const size_t from = (size_t(y) * size_t(a.width) + size_t(x0)) * 3;
        const uint8_t* p = a.rgb.data() + from;
        const uint8_t* q = b.rgb.data() + from;
        if (x1 <= x0 || std::memcmp(p, q, size_t(x1 - x0) * 3) == 0)
            continue;
        // A pixel counts once, however many of its three channels differ.
        for (const uint8_t* end = p + size_t(x1 - x0) * 3; p != end; p += 3, q += 3)
            changed += p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
    }
    return changed;
}

std::string CJourneyEditor::savePicture(const std::string& name, const std::string& in) const
{
    CPicture p;
    if (!capture(p.rgb, p.width, p.height, in))
        return {};
    return savePicture(name, p);
}

std::string CJourneyEditor::savePicture(const std::string& name, const CPicture& picture) const
{
    // The pass is part of the name, so the two passes do not overwrite each other's pictures:
    // "default-preset-set" becomes journey-headless-default-preset-set.png or
    // journey-x11-default-preset-set.png.
    const std::string path =
            zel::test::outputFolder(ZEL_JOURNEY_PICTURES) + "/journey-" + passName(pass_) + "-" + name + ".png";
    // The writer returns an error text, empty on success, so an empty result turns into the path
    // and an error into an empty string.
    return writeRgbPng(path, picture.rgb.data(), uint32_t(picture.width), uint32_t(picture.height),
                       png::Compression::Fast)
               .empty()
        ? path
        : std::string();
}

void CJourneyEditor::park()
{
    if (pass_ == Pass::Headless) {
        desktop_->ui.movePointer(kHeadlessParked);
        desktop_->pump();
    } else {
        // A hundred pixels beyond the host window's lower right corner, at least (1184, 516). The
        // recorded size follows changeContentScale(), so the spot stays outside a window that has
        // grown.
        probe_->moveTo(x11HostWidth_ + 100, x11HostHeight_ + 100);
        pumpFor(kX11InputMs);
    }
    settle(2);
}

// --- suites

JourneyTest::JourneyTest() = default;

JourneyTest::~JourneyTest() = default;

void JourneyTest::openSuite(double contentScale)
{
    openError_.clear();
    host_ = new CJourneyHost;
    editor_ = new CJourneyEditor(currentPass());
    // If the host does not open, the editor is not tried. Both objects are kept after a failure,
    // with the reason in `openError_`, because SetUp() asks the editor whether it is open and
    // reports that text.
    if (!host_->open(openError_) || !editor_->open(*host_, contentScale, openError_))
        editor_->close();
}

void JourneyTest::reopenSuite()
{
    // Read before closeSuite() deletes the editor, so the new instance opens at the same scale.
    // Host and plug-in are both new afterwards, while reopenEditor() keeps the host and its
    // plug-in state.
    const double scale = editor_ != nullptr ? editor_->contentScale() : 1.0;
    closeSuite();
    openSuite(scale);
}

void JourneyTest::reopenEditor()
{
    reopenEditorAt(editor_->contentScale());
}

void JourneyTest::reopenEditorAt(double scale)
{
    editor_->close();
    openError_.clear();
    if (!editor_->open(*host_, scale, openError_))
        editor_->close();
}

void JourneyTest::closeSuite()
{
    // The editor goes first, because its view was created by the host's controller.
    delete editor_;
    editor_ = nullptr;
    delete host_;
    host_ = nullptr;
}

void JourneyTest::SetUp()
{
    if (!editor_->isOpen()) {
        // The test is skipped only when the error mentions a display, as both X connection errors
        // in open() do; rewording them would turn the skip into a failure. Other errors fail the
        // test in either pass.
        if (currentPass() == Pass::X11 && openError_.find("display") != std::string::npos)
            GTEST_SKIP() << openError_;
        FAIL() << "the editor did not open (" << passName(currentPass()) << "): " << openError_;
    }
    editor_->park();
    host_->process();
    // Throws away the edits collected so far, so a test sees only those it causes itself.
    host_->takeEdits();
}

void JourneyTest::TearDown()
{
    if (!editor_->isOpen())
        return;
    // Modifier keys a test left held would change the clicks of the next one, since the editor is
    // shared by the whole suite.
    editor_->holdModifiers(0);
    editor_->park();
    host_->process();
}

} // namespace zel::test::journey
