#pragma once
// Main thread only.
//
// The windowing interface: everything the editor takes from the window
// system (views and windows, presenting pixels, the pointer and keys,
// screens, dialogs, URLs) goes through one process-wide CPlatformUI. Handles
// are opaque numbers; coordinates are global points with the origin at the
// top left of the main screen and y downward. A backend converts from and to
// its system's conventions. The built-in instance is the headless backend
// (CHeadlessPlatformUI); the X11 backend installs itself with setInstance.
//
// Timers and posted tasks stay with CMainLoop (a post on the main thread is
// the deferral to the next loop pass), the clipboard with CClipboard.

#include "Platform/PlatformUITypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zel {

class CClipboard;

// What a backend calls on a view's owner, on the main thread.
class CPlatformViewClient {
public:
    virtual ~CPlatformViewClient() = default;
    // Draw `dirty` (view points, the union of the requested rectangles)
    // through presentCell; pixels outside it stay as they were.
    virtual void onPaint(const CUIRect& dirty) = 0;
    virtual void onPointer(const CPointerEvent& event) = 0;
    // False: the editor does not take the key; the backend hands it to the
    // host (the window the view is embedded in).
    virtual bool onKey(const CKeyEvent& event) = 0;
    // Files dropped at `where` (view points); only windows made with file
    // drops receive them.
    virtual void onDropFiles(const std::vector<std::string>& paths, const CUIPoint& where) = 0;
    // The view's device pixels per point changed (the host set another
    // content scale); a whole repaint follows.
    virtual void onBackingScaleChanged(double /*scale*/) {}
    // The system asks to close a window of our own (a window manager's
    // close: Alt+F4, a task bar's Close): the window closes as its own close
    // button closes it, or refuses.
    virtual void onCloseRequest() {}
    // The system destroyed the view before its owner closed it (a host
    // that drops the editor's view); the handle is no longer valid.
    virtual void onViewDestroyed() {}
    // The host's window around an embedded view became active or inactive
    // (as an XEmbed embedder tells).
    virtual void onHostActivation(bool /*active*/) {}
    // The host took the key focus back from the embedded view (an XEmbed
    // embedder's focus-out).
    virtual void onHostKeyFocusLost() {}
    // The system moved the window of its own (a window manager, or the user
    // through it): its top-left corner is now at `topLeft`, global points.
    // A move to where setFrame put it is not reported, unless the window
    // was seen elsewhere in between. `cause` tells a user's move from a
    // place the system imposed in answer to a show or setFrame.
    virtual void onMoved(const CUIPoint& /*topLeft*/, MoveCause /*cause*/) {}
    // The host's window around an embedded view became viewable, or no
    // longer is (the host unmapped or iconified it; the view stays).
    virtual void onHostVisibility(bool /*viewable*/) {}
    // A menu's: the user pressed outside every menu of the application
    // (on another program's window, a window manager's frame, the
    // desktop) while this menu was the newest one shown.
    virtual void onPressOutside() {}
};

class CPlatformUI {
public:
    virtual ~CPlatformUI() = default;

    static CPlatformUI& instance();
    // Makes `ui` (not owned) the process-wide one and returns the previous
    // one; null restores the built-in headless backend.
    static CPlatformUI* setInstance(CPlatformUI* ui);
    // The library's teardown: destroys the headless backend if one was made.
    static void releaseBuiltIn();

    // --- views and windows (a window and its content view share a handle)
    // A content view of `size` points at (0, 0) inside the host's parent
    // handle; kNoView when the parent is unknown.
    virtual ViewHandle attachView(uint64_t hostParent, const CUISize& size, CPlatformViewClient* client) = 0;
    // A window of its own, hidden until shown.
    virtual ViewHandle createWindow(const CWindowOptions& options, CPlatformViewClient* client) = 0;
    // Makes a view made beforehand (by a harness) the content view of
    // `client`: it takes `size` at its place and its events go to the
    // client. False for an unknown handle.
    virtual bool adoptView(ViewHandle view, const CUISize& size, CPlatformViewClient* client) = 0;
    // Makes the window `child` a child window of `parent`: kept above it
    // and moved with it.
    virtual void attachChildWindow(ViewHandle child, ViewHandle parent) = 0;
    // Names a window of its own (before it is shown, for the desktop to
    // read them as it first shows it).
    virtual void setWindowNames(ViewHandle /*window*/, const CWindowNames& /*names*/) {}
    virtual void setFrame(ViewHandle view, const CUIRect& frame) = 0;
    // Global points; empty for an unknown handle.
    virtual CUIRect frame(ViewHandle view) const = 0;
    virtual void show(ViewHandle view) = 0; // order front
    virtual void hide(ViewHandle view) = 0; // order out
    // Brings a shown window of its own to the front and gives it the
    // keyboard, as far as the system lets a program do so (a window manager
    // decides on X11).
    virtual void activate(ViewHandle view) { show(view); }
    // Whether another shown window (of this program or another) lies over
    // part of the shown window of its own `view`; false for a view in a
    // host's window and where the system cannot tell.
    virtual bool isObscured(ViewHandle /*view*/) const { return false; }
    // Destroys the window (or detaches the view); the handle becomes unknown.
    virtual void close(ViewHandle view) = 0;
    virtual void minimise(ViewHandle view) = 0;
    virtual bool canBecomeKey(ViewHandle view) const = 0;
    // Device pixels per point of the screen the view is on.
    virtual double backingScale(ViewHandle view) const = 0;
    // The host's content scale (device pixels per point) for the editor's
    // views; a backend that follows it rescales its windows and tells their
    // clients (onBackingScaleChanged). Values of 0 or below are ignored.
    virtual void setContentScale(double /*scale*/) {}
    // The host's content scale for the one view attached (or to be
    // attached) in `hostParent` and the windows it owns; other views keep
    // theirs. A backend without per-view scales sets the process-wide one.
    virtual void setContentScaleFor(uint64_t /*hostParent*/, double scale) { setContentScale(scale); }
    virtual CUIRect rectOnScreen(ViewHandle view) const = 0;

    // --- present
    // Asks for a paint of `rect` (view points); requests are merged.
    virtual void requestRedraw(ViewHandle view, const CUIRect& rect) = 0;
    // Inside onPaint: copies a cell's pixels into the view.
    virtual void presentCell(ViewHandle view, const CCellPresentation& cell) = 0;

    // --- pointer and keys
    virtual CUIPoint pointerPosition() const = 0;
    virtual uint32_t modifierState() const = 0; // ModifierKey bits
    virtual uint32_t buttonState() const = 0;   // bit 1 << button
    virtual void warpPointer(const CUIPoint& where) = 0;
    // False on a display where the pointer cannot be moved by a program.
    virtual bool canWarpPointer() const { return true; }
    // Nested: the cursor shows again after as many shows as hides.
    virtual void hideCursor() = 0;
    virtual void showCursor() = 0;
    // Gives the view's window the keyboard (kNoView: release it).
    virtual void captureKeys(ViewHandle view) = 0;

    // --- screens, in the system's order; the main screen first
    virtual std::vector<CScreenInfo> screens() const = 0;
    CUIRect mainVisibleFrame() const;
    // The visible frame of the first screen whose frame holds `p`; false
    // when none does. Asked on every pointer move of a drag: a backend that
    // keeps its screens answers without copying them.
    virtual bool visibleFrameAt(const CUIPoint& p, CUIRect& out) const;
    static bool visibleFrameIn(const CScreenInfo* screens, size_t count, const CUIPoint& p, CUIRect& out);
    // The screen a view is on: the one that holds the largest part of the
    // view's rectangle on the screen (the first of equals); false when the
    // rectangle meets none.
    virtual bool screenOf(ViewHandle view, CScreenInfo& out) const;
    static bool screenHolding(const std::vector<CScreenInfo>& screens, const CUIRect& rect, CScreenInfo& out);

    // --- the rest
    CClipboard& clipboard();
    // Asynchronous: `done` runs on the main thread, after this call returned.
    virtual void openFileDialog(const CFileDialogRequest& request, FileDialogDone done) = 0;
    // Closes every file dialog still open; their completions never run. For
    // the module's unload, so that no callback reaches unloaded code.
    virtual void closeFileDialogs() {}
    // Hands a web address to the desktop; `done` (may be empty) runs on the
    // main thread after this call returned, with how that went.
    virtual void openUrl(const std::string& url, UrlOpenDone done) = 0;
    // Ends the application's loop. A plug-in never owns the loop, so every
    // backend of the plug-in does nothing; a standalone harness may end its
    // own loop here.
    virtual void terminateApplication() {}
};

} // namespace zel
