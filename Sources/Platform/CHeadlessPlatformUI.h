#pragma once
// Main thread only.
//
// The headless backend of the windowing interface: a virtual desktop for the
// tests (and tools). Screens are configurable (by default one of 1920 x 1080
// points with the visible frame (0, 25, 1920, 1055) at a backing factor of
// 1). Windows keep a z-order and a framebuffer in device pixels (points times
// the backing factor of the screen that holds most of them); the views attached to
// a host window, and child windows, move with it. Redraw requests are merged per window
// and painted, one paint per window with the union of its requests, when
// the main loop next dispatches; a window that leaves the screen (hidden,
// minimised or closed) has the windows beneath it asked to paint what it
// uncovered, as an X server without a compositor does. Input is injected by the caller: it goes to
// the window under the virtual pointer, with an implicit grab from press to
// release; a window the pointer leaves gets an Exit. A shown menu holds the
// pointer: a press outside the application's windows (on nothing, or on a
// host's window) goes only to the newest menu's client as onPressOutside. With a window manager's
// stacking switched on, a press raises the window it lands in, and a window
// raised keeps the windows transient for it above it. Hiding or minimising a
// host window tells the views attached to it, and so does showing it again.
// Cursor hides and warps,
// file-dialog requests and opened URLs are recorded; file-dialog answers
// come from a scripted queue (cancel when it is empty) and are delivered at
// the next dispatch unless the dialogs were closed before.

#include "Platform/CFileDialogCompletion.h"
#include "Platform/CPlatformUI.h"
#include "Platform/CQuietAllocator.h"

#include <deque>
#include <map>
#include <memory>
#include <utility>

namespace zel {

class CHeadlessPlatformUI : public CPlatformUI {
public:
    CHeadlessPlatformUI();
    ~CHeadlessPlatformUI() override;
    CHeadlessPlatformUI(const CHeadlessPlatformUI&) = delete;
    CHeadlessPlatformUI& operator=(const CHeadlessPlatformUI&) = delete;

    // --- CPlatformUI
    ViewHandle attachView(uint64_t hostParent, const CUISize& size, CPlatformViewClient* client) override;
    ViewHandle createWindow(const CWindowOptions& options, CPlatformViewClient* client) override;
    bool adoptView(ViewHandle view, const CUISize& size, CPlatformViewClient* client) override;
    void attachChildWindow(ViewHandle child, ViewHandle parent) override;
    void setWindowNames(ViewHandle window, const CWindowNames& names) override;
    void setFrame(ViewHandle view, const CUIRect& frame) override;
    CUIRect frame(ViewHandle view) const override;
    void show(ViewHandle view) override;
    void hide(ViewHandle view) override;
    // To the front (with the windows transient for it, under a window
    // manager's stacking), and the keyboard's when it can take keys.
    void activate(ViewHandle view) override;
    bool isObscured(ViewHandle view) const override;
    void close(ViewHandle view) override;
    void minimise(ViewHandle view) override;
    bool canBecomeKey(ViewHandle view) const override;
    double backingScale(ViewHandle view) const override;
    // Every window takes `scale` in place of its screen's factor from now on.
    void setContentScale(double scale) override;
    // As on an X server: a content-scale change leaves host windows at their
    // device pixels (their place in points changes with the scale) and the
    // windows owned by a view attached in one keep their offset in points
    // from it. Off: every window keeps its points.
    void setHostWindowsKeepPixels(bool on) { hostsKeepPixels_ = on; }
    CUIRect rectOnScreen(ViewHandle view) const override;
    void requestRedraw(ViewHandle view, const CUIRect& rect) override;
    void presentCell(ViewHandle view, const CCellPresentation& cell) override;
    CUIPoint pointerPosition() const override { return pointer_; }
    uint32_t modifierState() const override { return modifiers_; }
    uint32_t buttonState() const override { return buttons_; }
    void warpPointer(const CUIPoint& where) override;
    bool canWarpPointer() const override { return canWarp_; }
    void hideCursor() override;
    void showCursor() override;
    void captureKeys(ViewHandle view) override;
    std::vector<CScreenInfo> screens() const override { return screens_; }
    bool visibleFrameAt(const CUIPoint& p, CUIRect& out) const override
    {
        return visibleFrameIn(screens_.data(), screens_.size(), p, out);
    }
    void openFileDialog(const CFileDialogRequest& request, FileDialogDone done) override;
    void closeFileDialogs() override;
    void openUrl(const std::string& url, UrlOpenDone done) override;
    void terminateApplication() override { ++terminateRequests_; }

    // --- the desktop
    // Replaces the screens (the first is the main screen); windows take the
    // backing factor of their new screen.
    void setScreens(std::vector<CScreenInfo> screens);
    // A window standing for the host's, to attach views in; returns the
    // parent handle to pass to attachView. Shown at once.
    uint64_t addHostWindow(const CUIRect& frame);
    // Visible windows, the frontmost last.
    std::vector<ViewHandle> windowsBackToFront() const;
    bool isVisible(ViewHandle view) const;
    // The kind the window was made as (Main for a view or an unknown one).
    WindowKind kindOf(ViewHandle view) const;
    // Whether a shown menu holds the pointer.
    bool isPointerHeldByMenu() const { return menuHoldingPointer() != kNoView; }
    // The window `view` is a child window of; kNoView when none.
    ViewHandle parentWindowOf(ViewHandle view) const;
    // The names given to a window; empty for an unknown one.
    CWindowNames namesOf(ViewHandle view) const;
    // The desktop moves the window, as a window manager does when the user
    // drags it: it goes to `topLeft` (global points) with what moves with
    // it, and its client hears where it is now.
    void moveWindowAsUser(ViewHandle view, const CUIPoint& topLeft);
    // The user closes one of the windows of our own through the desktop (a
    // window manager's close): its client is asked to close it.
    void closeAsWindowManager(ViewHandle view);
    ViewHandle keyView() const { return keyView_; }
    // The window keys go to: the one that captured them, else keyView().
    ViewHandle keyTarget() const { return captured_ != kNoView ? captured_ : keyView_; }
    // A window manager's stacking: a press raises the top-level it lands in
    // (a view's host window; popups stay where they are) and a raised window
    // keeps the windows transient for it above it (its child windows, and
    // for a host window the views attached to it and the windows they own).
    // Off: windows go to the front only when shown.
    void setWindowManagerStacking(bool on) { wmStacking_ = on; }
    // The window `view` is transient for (kNoView: none).
    ViewHandle transientFor(ViewHandle view) const;

    struct CFramebuffer {
        const uint8_t* pixels = nullptr; // 4-byte pixels red, green, blue, unused
        int32_t width = 0, height = 0, stride = 0;
    };
    // Empty for an unknown view.
    CFramebuffer framebuffer(ViewHandle view) const;
    // The screens' union drawn at `factor` device pixels per point: a grey
    // desktop with the visible windows in z-order. `origin` receives the
    // global point of its top left pixel.
    std::vector<uint8_t> composeDesktop(double factor, int32_t& width, int32_t& height, CUIPoint& origin) const;
    // The largest backing factor of the screens.
    double largestBackingScale() const;

    // --- input, in global points
    void setModifiers(uint32_t modifiers) { modifiers_ = modifiers; }
    void movePointer(const CUIPoint& to);
    void press(PointerButton button = PointerButton::Left, uint32_t clickCount = 1);
    void release(PointerButton button = PointerButton::Left, uint32_t clickCount = 1);
    // Move, press, release.
    void click(const CUIPoint& at, PointerButton button = PointerButton::Left, uint32_t clickCount = 1);
    // Press at `from`, move in `steps` equal steps to `to`, release there.
    void drag(const CUIPoint& from, const CUIPoint& to, int steps = 4, PointerButton button = PointerButton::Left);
    void wheel(double dx, double dy);
    // Down then up, to the view with the keyboard (the captured one, else the
    // frontmost visible window that can take keys).
    void key(char32_t character, uint32_t privateCode = 0);
    // Types UTF-8 text, one key per character.
    void typeText(const std::string& utf8);
    // Drops files on the window under `at`; only windows made with file
    // drops take them. False when none did.
    bool dropFiles(const std::vector<std::string>& paths, const CUIPoint& at);

    // --- recorders and scripted answers
    int cursorHideDepth() const { return hideDepth_; }
    int cursorHideCalls() const { return hideCalls_; }
    const std::vector<CUIPoint>& warps() const { return warps_; }
    // Stands in for a display that refuses pointer moves.
    void setCanWarpPointer(bool can) { canWarp_ = can; }
    const std::vector<std::string>& openedUrls() const { return openedUrls_; }
    // How the addresses handed to the desktop fare from now on (Opened by
    // default; NoOpener stands in for a desktop without a program for
    // links). Each is recorded whatever the outcome.
    void setUrlOpenOutcome(UrlOpenOutcome outcome) { urlOutcome_ = outcome; }
    int terminateRequests() const { return terminateRequests_; }
    const std::vector<CFileDialogRequest>& fileDialogRequests() const { return dialogRequests_; }
    void queueFileDialogAnswer(std::vector<std::string> paths);
    void queueFileDialogCancel();
    // An answer as when no dialog could be shown: cancelled, with `notice`.
    void queueFileDialogUnavailable(std::string notice);
    // While held, the dialogs opened stay open (their answers wait) until
    // released, as a user takes time to choose.
    void holdFileDialogs();
    void releaseFileDialogs();
    size_t heldFileDialogs() const { return heldDialogs_.size(); }
    int fileDialogCloseRequests() const { return dialogCloses_; }
    // The keys a view did not take, handed back to the host.
    const std::vector<CKeyEvent>& keysToHost() const { return keysToHost_; }
    // Paints delivered so far (all windows).
    int paintCount() const { return paintCount_; }
    // Pixels of the cells presented so far, every window's.
    uint64_t presentedPixels() const { return presentedPixels_; }
    // Own windows take widths rounded to a multiple of `points` (half
    // away from zero), as a window manager with size increments does; 0:
    // exact.
    void setWidthIncrement(double points) { widthIncrement_ = points; }

private:
    struct CWindow {
        ViewHandle handle = kNoView;
        WindowKind kind = WindowKind::Main;
        CUIRect frame;
        bool visible = false;
        bool minimised = false;
        bool acceptsFileDrops = false;
        bool menu = false; // holds the pointer while shown
        bool activates = true; // takes the keyboard as it shows
        CWindowNames names;
        bool isHost = false;       // made by addHostWindow
        ViewHandle host = kNoView; // the host window of an attached view
        ViewHandle parent = kNoView; // of a child window
        ViewHandle owner = kNoView;  // the attached view whose windows it is among
        CPlatformViewClient* client = nullptr;
        double scale = 1.0;
        int32_t width = 0, height = 0; // device pixels
        std::vector<uint8_t, CQuietAllocator<uint8_t>> pixels;
        CUIRect dirty; // view points
    };

    CWindow* find(ViewHandle view);
    const CWindow* find(ViewHandle view) const;
    ViewHandle addWindow(CWindow window);
    double scaleAt(const CUIRect& frame) const;
    // `before`: each window's scale before the change to `scale`.
    void keepHostPixels(const std::map<uint64_t, double>& before, double scale);
    void layOut(CWindow& window);
    void raise(ViewHandle view);
    // Tells the views attached to `host` whether it can be seen.
    void tellAttachedViews(ViewHandle host, bool viewable);
    void leaveScreen(ViewHandle view); // hidden or minimised
    // Where the keyboard goes when `view`'s window, which has it, leaves
    // the screen: the window it belongs to (its opener's, or the view in the
    // host's window) when that is shown; none otherwise.
    ViewHandle keyboardHeir(ViewHandle view) const;
    // The windows beneath a window that leaves the screen are asked to paint
    // what it uncovered, as a window system without a compositor asks them.
    void exposeBeneath(ViewHandle view);
    ViewHandle windowAt(const CUIPoint& global) const;
    // The newest shown menu, which holds the pointer (kNoView: none).
    ViewHandle menuHoldingPointer() const;
    void schedulePaint();
    void paintAll();
    void sendPointer(ViewHandle target, PointerAction action, PointerButton button, uint32_t clickCount);
    void updateHover();
    void sendKey(const CKeyEvent& event);

    std::vector<CScreenInfo> screens_;
    double contentScale_ = 0.0; // 0: the screens' factors
    std::map<uint64_t, std::unique_ptr<CWindow>> windows_;
    std::vector<ViewHandle> zOrder_; // back to front
    std::vector<ViewHandle> paintOrder_; // the outermost paint's copy of zOrder_
    int32_t paintDepth_ = 0;
    uint64_t nextHandle_ = 1;
    std::shared_ptr<bool> alive_;
    bool paintPosted_ = false;
    ViewHandle painting_ = kNoView;
    CUIPixelRect paintClip_;
    int paintCount_ = 0;
    uint64_t presentedPixels_ = 0;
    double widthIncrement_ = 0.0;
    bool wmStacking_ = false;
    bool hostsKeepPixels_ = false;

    CUIPoint pointer_;
    uint32_t modifiers_ = 0;
    uint32_t buttons_ = 0;
    ViewHandle grab_ = kNoView;
    uint32_t swallowedButtons_ = 0; // pressed outside under a menu: their releases go nowhere
    ViewHandle hover_ = kNoView;
    ViewHandle keyView_ = kNoView;
    ViewHandle captured_ = kNoView;

    int hideDepth_ = 0;
    int hideCalls_ = 0;
    std::vector<CUIPoint> warps_;
    bool canWarp_ = true;
    std::vector<std::string> openedUrls_;
    UrlOpenOutcome urlOutcome_ = UrlOpenOutcome::Opened;
    int terminateRequests_ = 0;
    std::vector<CFileDialogRequest> dialogRequests_;
    std::deque<CFileDialogResult> dialogAnswers_;
    bool holdDialogs_ = false;
    std::vector<std::pair<FileDialogDone, CFileDialogResult>> heldDialogs_;
    // Answers posted before the latest closeFileDialogs are dropped.
    CFileDialogCompletion dialogCompletion_;
    int dialogCloses_ = 0;
    std::vector<CKeyEvent> keysToHost_;
};

} // namespace zel
