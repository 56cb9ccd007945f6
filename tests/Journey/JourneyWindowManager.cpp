// The harness's window manager: moves of the editor's windows as a user
// makes them through one, the names a window manager reads, the stacking
// of the windows, and the host's window hidden and shown.
#include "Journey/JourneyHarness.h"
#include "Journey/JourneyInternal.h"
#include "VST/VST3Fixture.h"

#include "Platform/CHeadlessPlatformUI.h"
#include "Platform/X11/CX11PlatformUI.h"
#include "UI/Views/CView.h"
#include "UI/Windows/CWindowSharedData.h"

#include "CProbe.h"

#include <algorithm>
#include <cmath>

namespace zel::test::journey {

namespace {

// Long enough for a window manager to carry a move out, short of the
// editor's own position timer (0.3 s), which must not be what tells it.
constexpr int kMoveSettleTicks = 4;
// Upper limit in milliseconds for the X11 polls below: a move carried out, or the editor's window
// becoming viewable or not.
constexpr int kMoveWaitMs = 2000;
// A window manager takes its time to give a clicked window the keyboard,
// and to carry a close out.
constexpr int kFocusWaitTicks = 20;
constexpr int kCloseSettleTicks = 10;
constexpr uint32_t kKeysymAltL = 0xffe9;
constexpr uint32_t kKeysymF4 = 0xffc1;

// X11 id of the window behind a renderer. It is 0 when the renderer is null or the platform is not
// the X11 one, so callers check for 0 before they hand the id to the probe.
uint32_t windowIdOf(const CWindowRenderer* renderer)
{
    auto* x11 = dynamic_cast<CX11PlatformUI*>(&CPlatformUI::instance());
    return x11 != nullptr && renderer != nullptr ? x11->windowId(renderer->getContentView()) : 0;
}

} // namespace

// Runs the window's own close event directly, with no pointer or window manager involved. The
// ticks come before the cleanup so that the close has had time to run; an unknown window name only
// settles.
void CJourneyEditor::closeAsCloseButton(const std::string& window)
{
    auto* renderer = find<CWindowRenderer>(window + ".window-renderer");
    if (renderer != nullptr)
        CError::logAndRelease(renderer->runEvent(CString("close-window")));
    settle(10);
    forgetClosedWindows();
}

// Gives the modal window's name relative to the main root. With a root called "Main" and a modal
// root "Main.dialog", the prefix "Main." is cut and "dialog" returned. The result is empty when no
// modal window is open, when it is already closing, or when its name lies outside the main root.
std::string CJourneyEditor::modalWindow() const
{
    CWindowRenderer* main = renderer();
    CWindowSharedData* shared = main != nullptr ? main->getSharedData() : nullptr;
    CWindowRenderer* modal = shared != nullptr ? shared->getModalWindow() : nullptr;
    CObject* mainRoot = find("");
    if (modal == nullptr || modal->getRootView() == nullptr || !modal->isOpen() || modal->isClosing() ||
        mainRoot == nullptr)
        return {};
    const std::string name = modal->getRootView()->getFullName().toStdString();
    const std::string prefix = mainRoot->getFullName().toStdString() + ".";
    return name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : std::string();
}

// Takes the window's new top left in global points on both passes; only the X11 branch converts to
// pixels. Nothing is returned, so a caller has to read the position itself to know whether the
// move happened.
void CJourneyEditor::moveWindowAsUser(const std::string& window, const CUIPoint& topLeft)
{
    CWindowRenderer* renderer = windowOf(window);
    if (renderer == nullptr)
        return;
    if (pass_ == Pass::Headless) {
        desktop_->ui.moveWindowAsUser(renderer->getContentView(), topLeft);
        desktop_->pump();
    } else if (const uint32_t id = windowIdOf(renderer); id != 0) {
        // The probe works in whole pixels. At a scale of 1.5, 101 points give 151.5, which rounds
        // to 152; the poll below compares with these same rounded values, so it can match exactly.
        const int32_t x = int32_t(std::lround(topLeft.x * contentScale_));
        const int32_t y = int32_t(std::lround(topLeft.y * contentScale_));
        probe_->moveAsWindowManager(id, x, y);
        // A running window manager takes its time.
        frame_->pollUntil(
            [&] {
                int32_t nowX = 0, nowY = 0;
                return probe_->rootPosition(id, nowX, nowY) && nowX == x && nowY == y;
            },
            kMoveWaitMs);
    }
    settle(kMoveSettleTicks);
}

// True means that the close was asked for, not that the window has gone: a window may still be
// open after the settle. The headless pass has one way to close and ignores the chosen one.
bool CJourneyEditor::closeAsWindowManager(const std::string& window, DesktopClose how)
{
    CWindowRenderer* renderer = windowOf(window);
    if (renderer == nullptr || renderer->getContentView() == kNoView)
        return false;
    if (pass_ == Pass::Headless) {
        desktop_->ui.closeAsWindowManager(renderer->getContentView());
        desktop_->pump();
    } else {
        const uint32_t id = windowIdOf(renderer);
        if (id == 0)
            return false;
        if (how == DesktopClose::CloseMessage) {
            probe_->closeAsWindowManager(id);
        } else {
            // The manager's key closes the active window.
            if (!underWindowManager())
                return false;
            // The key closes whichever window is active, so the click on the title area has to
            // give this one the focus first. Without the wait, Alt+F4 could reach another window,
            // perhaps the host's.
            click(centre(window + kTitleArea));
            if (!settleUntil([&] { return probe_->inputFocus() == id; }, kFocusWaitTicks))
                return false;
            // Alt stays down around the whole F4 stroke and is let go last, so that it is not
            // still held for later input.
            probe_->keyDown(kKeysymAltL, true);
            probe_->key(kKeysymF4);
            probe_->keyDown(kKeysymAltL, false);
        }
    }
    settle(kCloseSettleTicks);
    return true;
}

// The headless pass has one title, which fills both names, and leaves the transient flag at its
// default; isTransientFor answers that question on both passes. On X11 each value is read from the
// window's own property.
CJourneyEditor::CDesktopNames CJourneyEditor::windowNames(const std::string& window) const
{
    CDesktopNames out;
    CWindowRenderer* renderer = windowOf(window);
    if (renderer == nullptr)
        return out;
    if (pass_ == Pass::Headless) {
        const CWindowNames names = desktop_->ui.namesOf(renderer->getContentView());
        out.name = out.netName = names.title;
        out.netNameType = "UTF8_STRING";
        out.className = names.className;
        return out;
    }
    const uint32_t id = windowIdOf(renderer);
    if (id == 0)
        return out;
    out.name = probe_->textProperty(id, "WM_NAME");
    out.netName = probe_->textProperty(id, "_NET_WM_NAME", &out.netNameType);
    out.className = probe_->textProperty(id, "WM_CLASS");
    out.transient = !probe_->property32(id, "WM_TRANSIENT_FOR").empty();
    return out;
}

bool CJourneyEditor::underWindowManager() const
{
    return pass_ == Pass::X11 && probe_->windowManagerRuns();
}

void CJourneyEditor::forgetClosedWindows()
{
    if (pass_ == Pass::X11)
        probe_->dropEmptyFrames();
}

// Affects the headless desktop only; on X11 the call does nothing.
void CJourneyEditor::useWindowManagerStacking(bool on)
{
    if (pass_ == Pass::Headless)
        desktop_->ui.setWindowManagerStacking(on);
}

// Position counted from the back in the headless pass: with the host, A and B stacked in that
// order, B gives 2. It is -1 for a window that is unknown or not in the stack, and on X11 for one
// that is not viewable.
int CJourneyEditor::stackingIndex(const std::string& window) const
{
    CWindowRenderer* renderer = windowOf(window);
    if (renderer == nullptr)
        return -1;
    if (pass_ == Pass::Headless) {
        // An empty name stands for the host's top-level window, because the editor's main view
        // sits inside that window and has no place of its own in the stack.
        const ViewHandle view = window.empty() ? ViewHandle(hostWindow_) : renderer->getContentView();
        const std::vector<ViewHandle> order = desktop_->ui.windowsBackToFront();
        const auto it = std::find(order.begin(), order.end(), view);
        return it == order.end() ? -1 : int(it - order.begin());
    }
    const uint32_t id = window.empty() ? uint32_t(hostWindow_) : windowIdOf(renderer);
    return id == 0 || !probe_->viewable(id) ? -1 : probe_->stackingIndex(id);
}

bool CJourneyEditor::isTransientFor(const std::string& window, const std::string& opener) const
{
    CWindowRenderer* renderer = windowOf(window);
    CWindowRenderer* openerRenderer = windowOf(opener);
    if (renderer == nullptr || openerRenderer == nullptr)
        return false;
    if (pass_ == Pass::Headless)
        // The main window's own windows are transient for its view in the
        // host's window.
        return desktop_->ui.transientFor(renderer->getContentView()) == openerRenderer->getContentView();
    const std::vector<uint32_t> transientFor = probe_->property32(windowIdOf(renderer), "WM_TRANSIENT_FOR");
    // On X11 the hint has to name a top-level window, so for the main window the host's id is
    // expected instead of the embedded view's. A missing property gives an empty list and so
    // false.
    const uint32_t expected = opener.empty() ? uint32_t(hostWindow_) : windowIdOf(openerRenderer);
    return transientFor.size() == 1 && transientFor[0] == expected;
}

void CJourneyEditor::raiseWindow(const std::string& window)
{
    CWindowRenderer* renderer = windowOf(window);
    if (renderer == nullptr)
        return;
    if (pass_ == Pass::Headless)
        desktop_->ui.show(renderer->getContentView());
    else if (const uint32_t id = windowIdOf(renderer); id != 0)
        probe_->raise(id);
    settle(kMoveSettleTicks);
}

bool CJourneyEditor::isWindowShown(const std::string& window) const
{
    CWindowRenderer* renderer = windowOf(window);
    if (renderer == nullptr)
        return false;
    if (pass_ == Pass::Headless)
        return desktop_->ui.isVisible(renderer->getContentView());
    const uint32_t id = windowIdOf(renderer);
    return id != 0 && probe_->viewable(id);
}

// On X11 a popup is recognised by its override-redirect flag, which tells a window manager to
// leave the window alone.
bool CJourneyEditor::isPopupKind(const std::string& window) const
{
    CWindowRenderer* renderer = windowOf(window);
    if (renderer == nullptr || renderer->getContentView() == kNoView)
        return false;
    if (pass_ == Pass::Headless)
        return desktop_->ui.kindOf(renderer->getContentView()) == WindowKind::Popup;
    const uint32_t id = windowIdOf(renderer);
    return id != 0 && probe_->overrideRedirect(id);
}

// The check for a missing view keeps a window without one from matching a key target that is
// itself empty.
bool CJourneyEditor::hasKeyboard(const std::string& window) const
{
    CWindowRenderer* renderer = windowOf(window);
    if (renderer == nullptr || renderer->getContentView() == kNoView)
        return false;
    if (pass_ == Pass::Headless)
        return desktop_->ui.keyTarget() == renderer->getContentView();
    const uint32_t id = windowIdOf(renderer);
    return id != 0 && probe_->inputFocus() == id;
}

bool CJourneyEditor::holdsPointer() const
{
    if (pass_ == Pass::Headless)
        return desktop_->ui.isPointerHeldByMenu();
    return probe_->pointerGrabbedElsewhere();
}

// Returns a global point in points, or {-1, -1} when the asked place does not exist in this pass
// or layout; callers have to test for that before clicking.
CUIPoint CJourneyEditor::outsidePoint(Outside where) const
{
    constexpr CUIPoint kNone{-1, -1};
    // A title bar's middle lies this far above the window it frames.
    constexpr double kTitleBarPoints = 10.0;
    // The host's window beside the view, this far in from its far corner.
    constexpr double kCornerPoints = 12.0;
    CWindowRenderer* main = renderer();
    if (main == nullptr)
        return kNone;
    const CUIRect view = CPlatformUI::instance().frame(main->getContentView());
    CUIRect host;
    if (pass_ == Pass::Headless) {
        host = desktop_->ui.frame(ViewHandle(hostWindow_));
    } else {
        int32_t x = 0, y = 0;
        if (!probe_->rootPosition(uint32_t(hostWindow_), x, y))
            return kNone;
        // Pixels back to points: at a scale of 2, a host at pixel 300 starts at point 150.
        host = CUIRect{x / contentScale_, y / contentScale_, x11HostWidth_ / contentScale_,
                       x11HostHeight_ / contentScale_};
    }
    switch (where) {
    case Outside::Desktop:
        return pass_ == Pass::Headless ? kHeadlessParked
                                       : CUIPoint{(host.x + host.width) + 60.0, (host.y + host.height) + 60.0};
    case Outside::HostWindow: {
        // For a host at {100, 100} of 800 by 600 this is {888, 688}. Where the editor's view
        // covers that corner, a click would land in the editor, so no point is given.
        const CUIPoint p{host.x + host.width - kCornerPoints, host.y + host.height - kCornerPoints};
        return view.contains(p) ? kNone : p;
    }
    case Outside::HostTitleBar:
        return underWindowManager() ? CUIPoint{host.x + host.width / 2, host.y - kTitleBarPoints} : kNone;
    }
    return kNone;
}

// False has two meanings: the pass cannot produce the state, in which case nothing was changed, or
// on X11 the change did not show within the time limit.
bool CJourneyEditor::setHostWindowState(HostWindowState state)
{
    const auto host = ViewHandle(hostWindow_);
    if (pass_ == Pass::Headless) {
        if (state == HostWindowState::PlugUnmapped)
            return false;
        if (state == HostWindowState::Shown)
            desktop_->ui.show(host);
        else if (state == HostWindowState::Unmapped)
            desktop_->ui.hide(host);
        else
            desktop_->ui.minimise(host);
        settle(kMoveSettleTicks);
        return true;
    }
    // Iconifying is a request that a window manager carries out; with none running, nothing would
    // act on it.
    if (state == HostWindowState::Iconified && !probe_->windowManagerRuns())
        return false;
    if (state == HostWindowState::Shown) {
        // Both windows are mapped because either may have been unmapped before; mapping a window
        // that is already mapped has no effect.
        probe_->mapWindow(uint32_t(hostWindow_));
        probe_->mapWindow(editorWindow());
    } else if (state == HostWindowState::PlugUnmapped)
        probe_->unmapWindow(editorWindow());
    else if (state == HostWindowState::Unmapped)
        probe_->unmapWindow(uint32_t(hostWindow_));
    else
        probe_->iconify(uint32_t(hostWindow_));
    // A window manager takes its time.
    const bool shown = state == HostWindowState::Shown;
    // An X window is viewable only while it and all its ancestors are mapped, so the editor's
    // window alone tells about every state, whether it or the host's window was the one changed.
    const bool done =
        frame_->pollUntil([&] { return probe_->viewable(editorWindow()) == shown; }, kMoveWaitMs);
    settle(kMoveSettleTicks);
    return done;
}

// Moves the living editor window into a new host window, X11 only. Both early returns come before
// anything is touched, so a failure there leaves the old host in place.
bool CJourneyEditor::remakeHostWindow()
{
    if (pass_ != Pass::X11)
        return false;
    const uint32_t old = uint32_t(hostWindow_);
    const uint32_t editor = editorWindow();
    int32_t x = 0, y = 0;
    if (editor == 0 || !probe_->rootPosition(old, x, y))
        return false;
    probe_->unmapWindow(old);
    frame_->pollUntil([&] { return !probe_->viewable(editor); }, kMoveWaitMs);
    settle(kMoveSettleTicks);
    // The new window where the old one was, the view moved into it before
    // it shows; the old one goes.
    const uint32_t fresh = probe_->makeHostTopLevel(x11HostWidth_, x11HostHeight_);
    probe_->moveWindow(fresh, x, y);
    // This has to come before the old window is destroyed: X destroys a window's children with it,
    // and the editor's window would be lost.
    probe_->reparentWindow(editor, fresh, 0, 0);
    probe_->destroyWindow(old);
    // The other methods read this member, so it is switched before the new window is shown and
    // ticks run again.
    hostWindow_ = fresh;
    probe_->mapWindow(fresh);
    // Mapping the new host is enough only if the editor's window is itself still mapped, since it
    // is not mapped here.
    const bool shown = frame_->pollUntil([&] { return probe_->viewable(editor); }, kMoveWaitMs);
    settle(kMoveSettleTicks);
    return shown;
}

} // namespace zel::test::journey
