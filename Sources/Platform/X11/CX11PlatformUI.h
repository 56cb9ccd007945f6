#pragma once
// Main thread only.
//
// The X11 backend of the windowing interface, with xcb. It runs no thread
// and no loop of its own: the connection's descriptor (and the main loop's,
// so that timers arrive through the same run loop) is watched through the
// loop host. The connection opens from the display name (empty: DISPLAY)
// with the first view or window and closes with the last one.
//
// Windows: an attached view is a child of the host's X window; windows of
// our own are top-levels (popups override-redirect; the others managed,
// undecorated and transient for the top-level around the host's window of
// the view they belong to, each editor its own). There are no native
// shadows (the product data draws its own) and one screen: the root window
// with _NET_WORKAREA as its visible frame, asked once and kept until RandR
// or a change of the property says it changed. Captured keys take the X
// input focus (SetInputFocus), an XEmbed embedder's too (it is asked for
// its focus as well); a release gives it back to the window that had it
// (the host's top-level when that was none, the pointer's root or the root
// window, or is gone), unless it moved on meanwhile.
//
// Drawing: redraw requests and the server's exposures of a window are
// merged and painted once, after the queued events are handled or, for a
// request made outside them, from the main loop (in the same dispatch as
// the frame tick that asked). Cells land in a frame of the window's own (the headless
// backend's mapping, CCellCopy) that is then sent to the server.
//
// Nothing waits on the server except the replies of the few queries the
// interface answers (the pointer, the screen, a window's place) and the
// clipboard's read, which is bounded; pointer events carry their position,
// so following the pointer asks nothing. A lost connection is logged once;
// from then on nothing is drawn, nothing is sent and the calls do nothing.
// Writes run with SIGPIPE blocked, so a server that dies never signals the
// host.

#include "Platform/CFileDialogCompletion.h"
#include "Platform/CLoopHost.h"
#include "Platform/CPlatformUI.h"
#include "Platform/CQuietAllocator.h"
#include "Platform/X11/CX11Input.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace zel {

class CLinkOpener;
class CLinuxFileChooser;
class CX11Clipboard;
class CX11Connection;
class CX11DialogSearch;
class CX11Presenter;

class CX11PlatformUI : public CPlatformUI {
public:
    struct COptions {
        std::string display; // empty: the DISPLAY variable
        // Where the backend's log lines go; empty: standard error.
        std::function<void(std::string_view)> log;
        // MIT-SHM when the server offers it; false: always PutImage.
        bool allowShm = true;
    };

    explicit CX11PlatformUI(CLoopHost& host);
    CX11PlatformUI(CLoopHost& host, COptions options);
    ~CX11PlatformUI() override;
    CX11PlatformUI(const CX11PlatformUI&) = delete;
    CX11PlatformUI& operator=(const CX11PlatformUI&) = delete;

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
    void activate(ViewHandle view) override;
    // Asks the server for the root's windows above the window's (a round
    // trip per window).
    bool isObscured(ViewHandle view) const override;
    void close(ViewHandle view) override;
    void minimise(ViewHandle view) override;
    bool canBecomeKey(ViewHandle view) const override;
    double backingScale(ViewHandle view) const override;
    CUIRect rectOnScreen(ViewHandle view) const override;
    void requestRedraw(ViewHandle view, const CUIRect& rect) override;
    void presentCell(ViewHandle view, const CCellPresentation& cell) override;
    CUIPoint pointerPosition() const override;
    uint32_t modifierState() const override { return modifiers_; }
    uint32_t buttonState() const override { return buttons_; }
    void warpPointer(const CUIPoint& where) override;
    bool canWarpPointer() const override;
    void hideCursor() override;
    void showCursor() override;
    void captureKeys(ViewHandle view) override;
    std::vector<CScreenInfo> screens() const override;
    void openFileDialog(const CFileDialogRequest& request, FileDialogDone done) override;
    void closeFileDialogs() override;
    void openUrl(const std::string& url, UrlOpenDone done) override;

    // --- the host's side
    // The content scale the host set for the attached view (1 until set);
    // the backend's own windows follow it. A change resizes the windows,
    // tells their clients and repaints them whole.
    void setContentScale(double scale) override;
    // The scale of one attached view (kept for its host window until that
    // view is attached) and of the windows it owns.
    void setContentScaleFor(uint64_t hostParent, double scale) override;
    // The X window id of a view (0 for an unknown one).
    uint32_t windowId(ViewHandle view) const;
    // XEmbed: the embedder the view's window knows (0: none), and whether it
    // told the window that it has the key focus.
    uint32_t xembedEmbedder(ViewHandle view) const;
    bool xembedHasFocus(ViewHandle view) const;
    // How many presses in a row the latest press was (2: a double click's
    // second), as counted from the server's timestamps.
    uint32_t latestClickCount() const { return clicks_.count(); }
    // How often the window positions were asked of the server (a round
    // trip each).
    size_t positionQueries() const { return positionQueries_; }
    // Replies waited for on the open connection so far (0 without one).
    size_t roundTrips() const;
    // Pixels sent to the server so far, every window's.
    uint64_t presentedPixels() const { return presentedPixels_; }
    // Whether the view's pixels go through MIT-SHM.
    bool presentsWithShm(ViewHandle view) const;
    // Whether the connection is open and working.
    bool connected() const;
    // Watches of the loop host this backend holds (the connection's and the
    // main loop's).
    size_t watchCount() const;
    // File dialogs open now (asked for and not yet answered or ended).
    size_t openFileDialogs() const { return dialogs_.size(); }

private:
    struct CWindow {
        ViewHandle handle = kNoView;
        uint32_t xid = 0;
        WindowKind kind = WindowKind::Main;
        bool embedded = false;
        uint32_t hostParent = 0; // embedded: the host's window it was attached to
        // Embedded: the host's window it is in now (a host may move the view
        // into a window it made anew, keeping the view).
        uint32_t parentNow = 0;
        ViewHandle owner = kNoView; // the attached view whose scale it follows
        CPlatformViewClient* client = nullptr;
        CUIRect frame; // global points; an embedded view's position is the host's
        double scale = 1.0;
        bool visible = false;
        bool shownBefore = false; // own windows: mapped once already
        // An embedded view the host moved into another window: whose our
        // windows are is read again as the window manager's clients change
        // (it may manage the new window only after ours are shown).
        bool hostMoved = false;
        bool acceptsFileDrops = false;
        bool menu = false; // holds the pointer while shown (CX11PlatformUIMenus.cpp)
        int32_t width = 0, height = 0; // device pixels
        std::vector<uint8_t, CQuietAllocator<uint8_t>> pixels;   // red, green, blue, unused
        std::unique_ptr<CX11Presenter> presenter;
        // The window's origin on the root in device pixels, asked once and
        // kept until a ConfigureNotify or ReparentNotify of the window or of
        // one of its host's ancestors (watched, where embedded) says it moved.
        bool screenKnown = false;
        int32_t screenX = 0, screenY = 0;
        // Own windows: the frame a window manager put the window in (0: the
        // root is its parent).
        uint32_t wmFrame = 0;
        // Own managed windows: the window it is transient for (its opener's
        // top-level, or the host's top-level); 0: none.
        uint32_t transientFor = 0;
        // Own windows: a place the window manager gives the window now is
        // its answer to our own request (a map, until its MapNotify; a
        // configure, until the next ConfigureNotify): imposed, not the
        // user's move.
        bool awaitingMap = false;
        bool activates = true; // takes the keyboard as it maps (CWindowOptions)
        bool awaitingConfigure = false;
        // Own windows: the places (device pixels on the root) of our
        // configure requests not answered yet, oldest first.
        std::vector<std::pair<int32_t, int32_t>> requestedPlaces;
        // Own windows: the place (device pixels on the root) of our latest
        // configure request, until the user moves the window. A window seen
        // elsewhere meanwhile that comes back there was put back, not moved
        // (a window manager taking it in may show it in its frame at the
        // frame's first place, and move the frame there only after the
        // window was mapped).
        bool placeAsked = false;
        int32_t askedX = 0, askedY = 0;
        void askPlace(int32_t x, int32_t y)
        {
            placeAsked = true;
            askedX = x;
            askedY = y;
        }
        std::vector<uint32_t> ancestors; // embedded: the host's windows up to the root's child
        CUIRect dirty;                   // view points
        bool exposed = false;            // to be painted
        // XEmbed: the embedder that announced itself (0: none), and what it
        // told of the host's window activation and of the key focus.
        uint32_t embedder = 0;
        bool embedderActive = false;
        bool embedderFocus = false;
        // Embedded: the host's windows around it are all mapped, as its
        // client was last told.
        bool hostViewable = true;
        uint32_t dropSource = 0; // the window offering a drop, while one hovers
        bool dropHasFiles = false;
        CUIPoint dropAt; // view points
        ~CWindow();
    };

    bool connect();
    void disconnect();
    void onReadable();
    void handleEvent(const void* event);
    void paintPending();
    void scheduleDrain();
    // Posts `run` to the main loop unless `posted` says it is on its way.
    void postOnce(bool& posted, void (CX11PlatformUI::*run)());
    CWindow* find(ViewHandle view);
    const CWindow* find(ViewHandle view) const;
    CWindow* findWindow(uint32_t xid);
    ViewHandle addWindow(std::unique_ptr<CWindow> window);
    void layOut(CWindow& window);
    // Resizes the window to `scale` and tells its client.
    void rescale(ViewHandle view, double scale);
    // The scale a new attached view in `hostParent` takes.
    double scaleForParent(uint32_t hostParent) const;
    void setManagedHints(const CWindow& window, uint32_t transientFor);
    uint32_t hostTopLevel(uint32_t window) const;
    // The host's window that the view (an embedded one, or the one whose
    // scale a window of its own follows) is attached in; 0: none.
    uint32_t hostParentOf(const CWindow& window) const;
    // An own managed window about to be mapped: transient for the host's
    // top-level that holds the view now, unless it belongs to a window of
    // ours. False while that top-level is not a window manager's client yet
    // (it may still be placed in a frame).
    bool followHostsTopLevel(CWindow& window);
    // The window manager's clients changed: where the host moved a view into
    // another window, our shown windows follow its top-level (a few round
    // trips each), until the window manager has taken it; nothing for a host
    // that never did, or once they follow it.
    void followMovedHosts();
    // The X input focus window (a round trip; 1 for PointerRoot).
    uint32_t inputFocus() const;
    // The key capture's X focus: taken by the window, given back.
    void takeKeyFocus(const CWindow& window);
    void giveKeyFocusBack();
    // Whether the own window has the X input focus (a round trip; asked of
    // the windows a window manager framed, where the keyboard is handed on).
    bool holdsKeyboard(const CWindow& window) const;
    // The own window that had the keyboard went: under a window manager the
    // keyboard goes to the window it belongs to when that is shown, not
    // where its focus order would put it (the other editor's window, the
    // host's main window).
    void handKeyboardOn(const CWindow& window);
    // Asks the window manager not to focus the window as it maps it.
    void askNotToFocus(uint32_t xid);
    void flush();
    void log(std::string_view line) const;

    void onButton(CWindow& window, const void* event, bool press);
    // Menus (CX11PlatformUIMenus.cpp). The newest shown menu holds the
    // pointer, none when none is shown; called where a menu shows or goes
    // and at a release (a held button defers the grab).
    void updateMenuGrab();
    // A button event that came to a menu holding the pointer from outside
    // our windows, or the release of a press taken so: taken here (a press
    // tells the menu's client), true; false for one of the window's own.
    bool takeMenuPress(CWindow& window, const void* event, bool press);
    void grabPointer(uint32_t xid, bool ownerEvents, uint16_t events);
    void onMotion(CWindow& window, const void* event);
    void onKey(CWindow& window, const void* event, bool press);
    void onClientMessage(CWindow& window, const void* event);
    // A window manager's close of an own window (CX11PlatformUIClose.cpp):
    // refused while a file dialog is open for the window, which comes
    // forward; otherwise its client is asked.
    void onCloseRequested(CWindow& window);
    // An XEmbed message from the embedder; false for another message.
    bool onXEmbedMessage(CWindow& window, const void* event);
    // Forgets the window (keys, paint, presenter); null when unknown.
    std::unique_ptr<CWindow> takeWindow(ViewHandle view);
    // The connection broke (CX11PlatformUIClose.cpp): the connection's
    // watch ends and every window's client is told that its view is gone.
    void onConnectionLost();
    // A view or window is asked for on a broken connection: the clients not
    // told yet are, the windows are forgotten and the connection closed, so
    // that a new one can open; false when the backend went meanwhile.
    bool dropLostConnection();
    // The server destroyed one of our windows (its host window went): it is
    // forgotten and its client told.
    void onDestroyed(ViewHandle view);
    void onSelectionNotify(CWindow& window, const void* event);

    // File dialogs (CX11PlatformUIFileDialogs.cpp).
    struct COpenDialog {
        uint64_t id = 0;
        ViewHandle asking = kNoView; // the window it is modal to
        uint32_t host = 0;           // the host's window of the asking editor
        uint32_t parent = 0;         // the X window it was given as parent
        uint64_t ticket = 0;         // the chooser's
        uint32_t window = 0;         // the chooser program's window, once found
        bool forwardWhenFound = false; // a press asked for it before it was found
    };
    // A found dialog being placed over its parent: the sequence numbers of
    // the requests for its size, the parent's size and the parent's place
    // on the root, taken as their replies come (whether or not the dialog
    // is still open).
    struct CDialogPlacing {
        uint32_t window = 0;
        unsigned int size = 0, parentSize = 0, parentPlace = 0;
    };
    std::vector<CDialogPlacing> dialogPlacings_;
    // The window that asked for the request's dialog: one of our own, or
    // the view in the host's window the request names; null when unknown.
    const CWindow* askingWindow(const CFileDialogRequest& request) const;
    COpenDialog* fileDialogOf(ViewHandle view);
    // Input of a window with a dialog open (and the releases of presses
    // taken so) is taken here; true when the event was taken.
    bool takeModalInput(CWindow& window, const void* event, uint8_t type);
    // Activates the dialog's window, or, while it is not known, has it
    // activated once a search finds it.
    void bringFileDialogForward(COpenDialog& dialog);
    // Looks for the windows of the dialogs that have none yet (no wait:
    // the replies are taken as they arrive, followFileDialogSearch).
    void searchFileDialogWindows();
    // A window manager's client list changed: a dialog's window may have
    // come.
    void onClientListChanged();
    // Takes the search's replies; when it ended, the dialogs found get
    // their windows, made transient for their parents where the program
    // did not say whose they are.
    void followFileDialogSearch();
    // Marks a found dialog's window modal (a program that was not told to
    // is not) and, where it was made transient here (after its window
    // manager placed it), asks what places it over its parent.
    void settleFoundFileDialog(COpenDialog& dialog, bool madeTransient);
    // Takes the replies that place the dialogs over their parents.
    void followFileDialogPlacing();
    // While a dialog's window is not found, looks again every
    // kDialogSearchRetrySeconds (a window manager may list a window before it
    // is shown, and tell of no change after); stops once each is found.
    void keepSearchingForDialogWindows();
    void stopSearchingForDialogWindows();
    // The dialogs that `view` asked for end as cancelled: their chooser
    // programs are ended, and their windows go with them.
    void endFileDialogsOf(ViewHandle view);
    // Asks the server for the window's origin on the root and, for an
    // embedded one without its host's chain, watches that chain's moves.
    void learnScreenPosition(CWindow& window);
    // `xid` moved (or, `reparented`, changed parents): the positions of our
    // windows at or below it are asked again at their next use.
    void forgetScreenPositions(uint32_t xid, bool reparented);
    // Asks the server to tell of changes of the screen's size and work area.
    void watchScreen();
    // Asks for the work area.
    void learnScreen();
    // A RandR screen change or a property change of the root: true when the
    // event was one of these.
    bool onScreenEvent(const void* event);
    // A window moved or changed parents. An own window's root position comes
    // with the event where it can (a window manager's sent ConfigureNotify,
    // ICCCM 4.1.5, or a real one while the root is the parent) and is asked
    // otherwise; its client hears of a move it did not ask for.
    void onConfigureNotify(const void* event);
    void onReparentNotify(const void* event);
    // The own window's root position (device pixels) is `x`, `y`: the frame
    // follows, and the client is told when it moved.
    void followScreenPosition(CWindow& window, int32_t x, int32_t y);
    // Whether a ConfigureNotify at x, y answers a request of ours that a
    // later one replaced (that one's answer is still to come); forgets the
    // requests answered.
    static bool answersReplacedRequest(CWindow& window, int32_t x, int32_t y);
    // One of our windows was mapped: a window manager placed it.
    void onMapNotify(const void* event);
    // The top-level window around the host's window `host` as its client
    // (the window a window manager put WM_STATE on), not the manager's frame
    // around it; 0 when unknown. Each editor's windows belong to the host's
    // window of its own view. `managed` (when given) tells whether a window
    // manager has taken that window as its client already. Two round trips
    // for each window up to the root.
    uint32_t hostClientWindow(uint32_t host, bool* managed = nullptr) const;
    // The host's side (CX11PlatformUIHost.cpp). The embedded views whose
    // own window is `xid` or has it among the host's windows around it (an
    // XEmbed embedder maps and unmaps the embedded window itself).
    std::vector<ViewHandle> viewsInside(uint32_t xid) const;
    // Asks whether each of those views can be seen (its host's windows
    // watched again where they changed) and tells its client of a change.
    void followHostViewable(const std::vector<ViewHandle>& views);

    CLoopHost& host_;
    COptions options_;
    std::unique_ptr<CX11Connection> connection_;
    std::unique_ptr<CX11Clipboard> clipboard_;
    std::unique_ptr<CLinuxFileChooser> fileChooser_;
    std::unique_ptr<CLinkOpener> linkOpener_; // made with the first address
    std::vector<COpenDialog> dialogs_;
    std::unique_ptr<CX11DialogSearch> dialogSearch_; // with the connection
    uint64_t dialogSearchRetry_ = 0;                 // the main loop's timer, 0 for none
    uint64_t nextDialog_ = 1;
    CFileDialogCompletion dialogCompletion_; // requests that brought an open dialog forward
    uint32_t modalSwallowed_ = 0;            // X buttons whose presses a dialog's window did not take
    void* keySymbols_ = nullptr; // xcb_key_symbols_t
    CLoopHost::WatchId connectionWatch_ = CLoopHost::kNoWatch;
    bool mainLoopWatched_ = false;
    bool drainPosted_ = false;
    bool paintPosted_ = false;
    bool handlingEvents_ = false; // inside onReadable
    bool droppingConnection_ = false; // telling the clients of a lost connection
    uint64_t presentedPixels_ = 0;
    // Events xcb read while it wrote or waited for a reply: the descriptor
    // no longer shows them, so they wait here for the next drain.
    std::deque<void*> queued_; // xcb_generic_event_t*, freed with std::free
    std::shared_ptr<bool> alive_;

    std::map<uint64_t, std::unique_ptr<CWindow>> windows_;
    uint64_t nextHandle_ = 1;
    double contentScale_ = 1.0;
    // Per host window: the scale of the view attached there.
    std::map<uint32_t, double> parentScales_;
    // Points of the pointer's global position and of warps: the scale of the
    // window the pointer was last seen in.
    double pointerScale_ = 1.0;
    // The pointer's root position (device pixels) from the latest pointer
    // event or warp, known while the pointer is in one of our windows or a
    // button held in one of them grabs it; else asked of the server.
    bool pointerKnown_ = false;
    int32_t pointerRootX_ = 0, pointerRootY_ = 0;
    void notePointer(int32_t rootX, int32_t rootY);
    ViewHandle painting_ = kNoView;
    size_t positionQueries_ = 0;
    CUIPixelRect paintClip_;
    // The root's size and work area in device pixels.
    struct CScreenFacts {
        bool known = false; // the work area was asked since the last change
        int32_t width = 0, height = 0;
        bool hasWorkarea = false;
        uint32_t workarea[4] = {}; // x, y, width, height
    };
    CScreenFacts screen_;

    uint32_t modifiers_ = 0;
    uint32_t buttons_ = 0;
    int hideDepth_ = 0;
    ViewHandle captured_ = kNoView;
    uint32_t focusHolder_ = 0; // our window that took the X focus for the capture
    bool focusHolderEmbedded_ = false;
    uint32_t focusReturn_ = 0; // where the X focus was before (0: None)
    uint32_t focusHost_ = 0;   // the host's window of the editor that took it
    CX11ClickCounter clicks_;
    ViewHandle menuGrab_ = kNoView; // the menu holding the pointer
    bool pressGrab_ = false;         // a pressed window of ours holds it to the release
    uint32_t swallowedButtons_ = 0;  // X buttons pressed outside, their releases taken
};

} // namespace zel
