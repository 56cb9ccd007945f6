#pragma once
// Main thread only (the editor's): the thread of the window's event context;
// `init` refuses a window created on another thread.
//
// The object behind every editor window (tag "ui:window-renderer"): the
// child "window-renderer" of a root view. It ties the root view's tree and
// tile grid to one native content view, keeps the window's place, scale,
// flags and timers (its children "auto-click-timer", "render-timer",
// "update-actual-pos-timer" and, in popups, "deactivate-timer"), registers
// the window with the window shared data and turns native input into named
// events. It writes the root view's attribute "window" (its own full name),
// by which views find their window.
//
// Life cycle: created by the loader; `init` registers the window,
// `postInit` creates the timers, `initChilds` finds them; the root view's
// first layout raises "content-ready", which opens the native window;
// `detachFromParent` stores the position, unregisters and closes.
//
// Every handler of the class binding is a virtual operation, so that the
// code of each area (placement, rendering, input, closing) and test doubles
// can override it. The fields are protected for the same reason.

#include "Core/CAttrValue.h"
#include "Core/CClassInfo.h"
#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Graphics/CPixelRect.h"
#include "Platform/PlatformUITypes.h"
#include "UI/Views/CSectorMap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zel {

class CCellTakeover;
struct CCellTarget;
class CIntervalTimer;
class CObjectEventBridge;
class CPlatformViewClient;
class CSectorMap;
class CUpdateTimer;
enum class WindowAlignment : uint8_t; // WindowPlacement.h
class CView;
class CWindowContentView;
class CWindowRendererThread;
class CWindowSharedData;

class CWindowRenderer : public CObject {
public:
    static constexpr char kTag[] = "ui:window-renderer";
    // The child name under a root view.
    static constexpr char kName[] = "window-renderer";
    // Raised by the render tick; interval timers ride on it.
    static constexpr char kRenderEvent[] = "render";
    // A root view's flag: the window shows without the keyboard (asked not
    // to be focused) and takes it at the first press in it.
    static constexpr char kOpensQuietly[] = "is-opened-quietly";
    static constexpr char kGlobalSettingsPath[] = "ui.global-settings";

    CWindowRenderer();
    ~CWindowRenderer() override;

    static CObject* create() { return new CWindowRenderer(); }

    // The three stages (see the header) and the teardown.
    CError* init() override;
    CError* postInit() override;
    CError* initChilds() override;
    void detachFromParent() override;

    // --- virtual operations after those of CObject, in the order of the
    // class binding
    virtual CError* attrIsRetinaMode(CAttrValue& value);
    // "x" and "y".
    virtual CError* attrPos(CAttrValue& value);
    virtual CError* onActivateWindow();
    virtual CError* onAutoClickTimer();
    virtual CError* onChangeKeyFocus(CAttrMap& args);
    virtual CError* onCloseApp();
    virtual CError* onCloseWindow();
    virtual CError* onConstrainWindow();
    virtual CError* onContentReady();
    virtual CError* onDeactivateTimer();
    virtual CError* onDeactivateWindow();
    virtual CError* onDropFiles(CAttrMap& args);
    virtual CError* onFocusLost();
    virtual CError* onKeyPress(CAttrMap& args);
    virtual CError* onKeyRelease(CAttrMap& args);
    virtual CError* onMinimizeWindow();
    virtual CError* onMouseButton(CAttrMap& args);
    virtual CError* onMouseExit();
    virtual CError* onMouseMove(CAttrMap& args);
    virtual CError* onMouseWheel(CAttrMap& args);
    virtual CError* onMouseXButton(CAttrMap& args);
    virtual CError* onMoveMouseCursor(CAttrMap& args);
    virtual CError* onPaint(CAttrMap& args);
    virtual CError* onPerformCloseWindow();
    virtual CError* onPopupChanged(CAttrMap& args);
    virtual CError* onPopupClose();
    virtual CError* onPopupPositionTimer();
    virtual CError* onRenderTimer();
    virtual CError* onResetAutoClick();
    virtual CError* onUpdateActualPosTimer();
    virtual CError* onUpdatePixelSize();
    virtual CError* onUpdateWindowBounds(CAttrMap& args);
    virtual CError* onUpdateWindowOrigin();
    virtual CError* onUpdateWindowScale(CAttrMap& args);
    // "window-moved": the system moved the window (a window manager, or
    // the user through it).
    virtual CError* onWindowMoved();
    // "window-held": the system put the window elsewhere than asked on its
    // own (a window manager keeping it on the screen): it stands there, and
    // the place chosen for it stays what its stored position keeps.
    virtual CError* onWindowHeld();
    virtual CError* onWrapAroundMouseCursor();

    // --- operations of the other areas that the life cycle calls
    // Where a window stands after its scale changed: where it is, at its
    // offset in points from the editor's window (the backend keeps that
    // offset when the host's content scale changes), or at its stored
    // record (the user-interface scale, stored just before; the first
    // paint).
    enum class RescalePlace : uint8_t { Keep, Restore };
    // Computes the scale record (initial: the first time, from `init`).
    virtual CError* updateScale(bool initial, RescalePlace place = RescalePlace::Keep);
    // Creates the native window (or attaches to the host's view).
    virtual CError* openNativeWindow();
    // Gives the key focus to the root view's "key-focus-path" view, if any;
    // in a window opened quietly, at the first press in it.
    CError* focusInitialView();
    // Closes the native window; with `unlisten` also leaves the timers.
    virtual void closeNativeWindow(bool unlisten);
    // Stores the window's position when it is one that is stored.
    virtual void storeWindowPosition();
    // Takes the root view's "window-tag" out of the open-popup map of the
    // top-level window's root view.
    virtual void forgetOpenPopup();

    // --- scale, coordinates and placement (CWindowRendererPlacement.cpp);
    // screen coordinates are global points, origin top left, y downward
    // Re-places the window and brings the native frame up to date.
    CError* updatePlacement();
    // Position rounded (0, 0 when embedded) and root size in points.
    CPixelRect computeNativeFrame() const;
    // Placement by the root view's "window-alignment".
    CError* createWindow();
    // Opens a popup above its opener when it does not fit below.
    CError* flipPopupIfNeeded();
    // A window beside its opener's window that would hang off the screen on
    // its side opens on the other side when it fits there.
    CError* openBesideWhereItFits(WindowAlignment alignment);
    // Keeps the window on its screen.
    CError* fitToScreen();
    // Moves a window of its own (not the main window) as little as needed
    // to lie wholly on the visible frame of the screen holding most of its
    // opener (CWindowRendererMoves.cpp). Its place before is the place
    // chosen for the window; a stored position leaves the clamp out.
    CError* keepOnOpenersScreen();
    // The window's place after its scale changed (RescalePlace::Keep): where
    // the backend has it, or while it stands where placed its chosen place
    // moved as far as the backend moved it; kept on the screen.
    CError* keepPlaceAcrossRescale();
    // Where the window standing at `actual` was chosen to stand: while it
    // stands where placed, the place chosen before the clamp that put it on
    // the screen, exact (not its frame's whole points); once moved, there.
    CUIPoint chosenPositionAt(const CUIPoint& actual) const;
    // Where the window stands (its actual position brought up to date, an
    // error logged and dropped): for a window of its own, where it was
    // placed while it stands there, as its frame has it only in whole
    // points.
    CUIPoint currentPlace();
    // Reads where the backend has the native frame now.
    void noteNativeFrame();
    // The editor's other windows of their own, each with where the backend
    // has its native frame: taken before this window's frame moves, then
    // given to noteRides.
    std::vector<std::pair<CWindowRenderer*, CUIPoint>> otherNativeFrames();
    // Those that moved with this window (a backend's child windows ride on
    // their parent) count the ride as where the backend had them, not as a
    // move made with the editor at a scale change.
    static void noteRides(const std::vector<std::pair<CWindowRenderer*, CUIPoint>>& before);
    // The window was put at `placed`, a place chosen at `chosen` that an
    // on-screen clamp moved; a window that stores its place beside its
    // parent also notes where the parent stands.
    void notePlaced(const CUIPoint& placed, const CUIPoint& chosen);
    // Where the parent stood for the window standing at `actual`: while it
    // stands where placed, where the parent was when it was placed (a
    // parent that moved without it moved nothing the user chose); once
    // moved, where the parent is now.
    CUIPoint parentPlaceFor(CWindowRenderer& parent, const CUIPoint& actual);
    // The actual position fields and "actual-x", "actual-y" (handlers not
    // run): where the window was put, until the system tells otherwise.
    CError* setActualPosition(double x, double y);
    // Where the content view's top-left corner really is; `fieldsOnly`
    // false also moves the position there and writes "actual-x",
    // "actual-y", "x" and "y". Virtual for the recording test window.
    virtual CError* updateActualPos(bool fieldsOnly);
    // Gives the computed frame to the native side.
    CError* applyNativeFrame();
    // The visible frame of the screen of `window`'s content view (zero when
    // on no screen) and the content view's rectangle; false without one.
    static bool getScreenRects(const CWindowRenderer* window, CUIRect& vis, CUIRect& cont);
    static CUIRect getMainScreenVisibleFrame();
    // The visible frame of the first screen whose frame holds `p`.
    static bool getMonitorRect(const CUIPoint& p, CUIRect& out);
    // The window of the view that is the parent of the root view, or null.
    CWindowRenderer* getParentWindow() const;
    // The window with a native top-level of its own that this window is or
    // lies in: menus and helpers (which a window manager never manages)
    // stand for the window that opened them. Null when the chain ends in
    // none.
    CWindowRenderer* getTopLevelWindow();
    // The root view's size in pixels and in points.
    CUISize getPixelSize() const;
    CUISize getPointSize() const;
    // Total scale over pixel ratio.
    double getVisualScale() const;
    // The view named by the root view's "opener", or null.
    CView* findOpenerView() const;

    // --- opening (CWindowRendererOpen.cpp)
    CError* createNativeWindow();
    // An own window, or the ready-made view of "ContentView"; never fails.
    void createOwnWindow();

    // --- render loop (CWindowRendererRender.cpp)
    // Lays the root view out and hands the views' repaint requests to the
    // tile grid.
    CError* processViewAreaUpdates();
    // Asks the content view to redraw a pixel rectangle (factors scale it).
    void invalidateNativeRect(const CPixelRect& r, double factorX, double factorY);

    // --- the cell work of a paint (CWindowRendererCells.cpp)
    // Fills the cell's draw list with the views that draw into it and adds
    // their areas to the grid's pixel total; main thread, before any cell is
    // rendered.
    void prepareCell(CSectorMap::CCell& cell);
    // Draws the cell's draw list into its tile and clears its dirty
    // rectangle; any thread, one cell at a time per thread.
    void renderCell(CSectorMap::CCell& cell);
    // Draws the cell's draw list into the target (the cell's memory, or
    // memory of the main thread's own beside a worker drawing the cell).
    void renderCellInto(const CSectorMap::CCell& cell, const CCellTarget& target);
    // Takes the last cell of the grid's render list (under its lock), moves
    // it to the rendered list and renders it; true while more cells were
    // waiting, false when none was left or it took the last one. A worker
    // passes itself: it records the cell it draws, for the main thread to
    // take over (CCellTakeover).
    bool renderNextCell();
    bool renderNextCell(CWindowRendererThread* worker);
    // The render workers of the paints and the cells taken over from them;
    // null before the first paint with workers.
    CCellTakeover* getCellTakeover() const { return cellTakeover_.get(); }
    // --- keys (CWindowRendererKeys.cpp)
    enum class KeyAction : uint8_t { Press, Release };
    // Maps one key event's "keycode" (the Ctrl shortcuts to the editing
    // commands) and runs "key-press" or "key-release" on the view with the
    // key focus; dropped keys, no focus view and a disabled one raise
    // nothing.
    CError* dispatchKey(CAttrMap& args, KeyAction action);
    // A key press that reached the window while no view of the editor holds
    // the keyboard ("keycode" and the modifiers as in "key-press"): true
    // when the window used it (CWindowKeyboard) or, blocked, swallowed it;
    // false leaves it to the host.
    bool answerOwnKey(CAttrMap& args);
    // Until then (editor clock) "focus-lost" keeps the key focus: set by a
    // text view that takes the focus for the virtual keyboard.
    double getFocusGuardTime() const { return focusGuardTime_; }
    void setFocusGuardTime(double seconds) { focusGuardTime_ = seconds; }

    // --- cursor, auto-click, drops and queries (CWindowRendererCursor.cpp)
    // The wheel the host reports instead of the view: "mouse-wheel" at the
    // stored pointer with the current modifiers and buttons; an error is
    // logged, the answer is always true.
    bool onHostMouseWheel(bool wheelDown);
    // The actual position (refreshed), and with the size in points.
    CUIPoint getWindowPosition();
    CUIRect getWindowRect();
    // Views scale their colours' brightness by it while the window is open.
    double getBrightnessFactor() const { return 1.0; }
    // The outermost window of the popup chain `object` is in (the object
    // itself when in none).
    static CObject* findOriginalOpenerView(CObject* object);
    // A screen point (global points) in `view`'s pixels.
    CUIPoint toViewPixels(const CView* view, const CUIPoint& screen) const;

    // --- stored position (CWindowRendererPosition.cpp)
    // Moves the window to its stored position, kept on the screen.
    CError* restoreWindowPosition();

    // The window of a view: the renderer named by its root view's "window",
    // or null.
    static CWindowRenderer* findWindowOf(const CView* view);

    // --- accessors
    CView* getRootView() const { return rootView_; }
    CSectorMap* getSectorMap() const { return sectorMap_; }
    // Null (and logged) when "ui.window-shared-data" does not resolve.
    CWindowSharedData* getSharedData();
    CTarget<CWindowSharedData*>& getSharedDataTarget() { return sharedData_; }
    CObject* getGlobalSettings() { return globalSettings_.resolve(); }
    CObjectEventBridge* getEventBridge() const { return eventBridge_; }
    ViewHandle getNativeWindow() const { return nativeWindow_; }
    ViewHandle getContentView() const { return contentView_; }
    // The events side of the content view; null while no native window is
    // open.
    CWindowContentView* getContentViewEvents() const { return contentViewEvents_.get(); }
    uint64_t getHostParentView() const { return hostParentView_; }
    CUpdateTimer* getAutoClickTimer() const { return autoClickTimer_; }
    CUpdateTimer* getDeactivateTimer() const { return deactivateTimer_; }
    CUpdateTimer* getRenderTimer() const { return renderTimer_; }
    // Work of the window's owner on every frame: run first on each tick of
    // the render timer, so that it needs no timer (no wake-up) of its own.
    // The plug-in's editor view hands the effect's queued reports to the
    // host here. Empty: none.
    void setFrameHook(std::function<void()> hook) { frameHook_ = std::move(hook); }
    CIntervalTimer* getActualPosTimer() const { return actualPosTimer_; }
    const CString& getUniqueName() const { return uniqueName_; }
    bool isMainWindow() const { return isMainWindow_ != 0; }
    bool isPluginVst() const { return isPluginVst_ != 0; }
    bool isPopupWindow() const { return isPopupWindow_ != 0; }
    // Whether the root view asks for a modal window ("is-modal-window").
    bool isModalWindow() const;
    bool isLocalPopup() const { return isLocalPopup_ != 0; }
    bool isHelperWindow() const { return isHelperWindow_ != 0; }
    // A menu: the current popup, or a pop-up list at any level (a list's
    // sub-list is a local popup of the list, not the current popup). Its
    // native window is a pop-up that holds the pointer while shown.
    bool isMenuWindow() const;
    bool isEmbedded() const { return embedded_ != 0; }
    bool isClosing() const { return closing_ != 0; }
    void setClosing(bool on) { closing_ = on ? 1 : 0; }
    bool isOpen() const { return open_ != 0; }
    bool isPointerSeen() const { return pointerSeen_ != 0; }
    bool isWindowPositionStored() const { return isWindowPositionStored_ != 0; }
    bool isWindowPositionStoredGlobally() const { return isWindowPositionStoredGlobally_ != 0; }
    int32_t getPaintCount() const { return paintCount_; }
    // Nothing left to draw: painted once, the last render tick found nothing
    // to redraw (an animation asks at every tick) and no layout or repaint
    // is pending.
    bool isIdle();
    // The root view a notice of the settings files opens over: the
    // editor's window the user pressed in last, else this (main) window's.
    CView& noticeOwner(CWindowSharedData& shared);
    double getWindowX() const { return windowX_; }
    double getWindowY() const { return windowY_; }
    double getPositionX() const { return positionX_; }
    double getPositionY() const { return positionY_; }
    // Device pixels per point (the first value of the scale record).
    virtual double getPixelRatio() const;
    // The window on the screen: its position and its root view's size, in
    // points.
    virtual CUIRect getScreenRect() const;
    // Whether the root view's "is-blocked" is set.
    bool isBlocked() const;

    // --- what the views of the window read (their window services)
    // The pointer is inside the window (mouse dispatch).
    bool isPointerInside() const { return pointerInside_ != 0; }
    void setPointerInside(bool inside) { pointerInside_ = inside ? 1 : 0; }
    // A mouse move reached the window.
    void setPointerSeen(bool seen) { pointerSeen_ = seen ? 1 : 0; }
    // The window's origin on the screen (points): its actual position.
    double getActualPosX() const { return actualPosX_; }
    double getActualPosY() const { return actualPosY_; }
    // Pointer motion per unit of mouse motion; 1.0 on this platform.
    double getPointerMotionFactor() const { return 1.0; }

    // Creator-table record: {CWindowRenderer::kTag, &CWindowRenderer::create, &CWindowRenderer::bindClass}
    static void bindClass(CClassInfo& info);

protected:
    // `init` after CObject::init: the steps that read the tree.
    CError* initWindow();
    // The main window drains the interface client's queued messages.
    CError* pollInterfaceClient();
    // The modifiers into the input state, then the dispatch unless the
    // window is blocked.
    CError* handleKeyEvent(CAttrMap& args, KeyAction action);

    // --- the paint's steps (CWindowRendererPaint.cpp)
    // Clock, paint count, first-paint scale and "render", layout, frame.
    CError* beginPaint();
    // Prepares every dirty cell in ascending key order into the render
    // list and empties the dirty set.
    void collectDirtyCells();
    // Renders the render list, over extra worker threads when the work is
    // large; a failure puts the cells it did not render back into the dirty
    // set.
    CError* renderCells();
    // Copies the cells under the paint rectangle (view points) into the
    // content view and clears the grid's dirty rectangle.
    void blitCells(const CUIRect& paintRect);
    // Finishes the image layers queued for preparation before the cells are
    // rendered, with at most that many extra threads.
    virtual CError* finishLayerPreparations(int32_t maxExtraThreads);

    // Sets the position fields and mirrors them in "x" and "y" without
    // running the attribute's handler.
    enum class PositionAxes : uint8_t { X, Y, Both };
    CError* setPosition(PositionAxes axes, double x, double y);
    // What the backend reports the content view's paint and input to: the
    // content view of the current native window, made when it opens.
    virtual CPlatformViewClient* getViewClient();
    // False (logged once) on a backend that cannot move the pointer.
    bool canWarpPointer();

    // Fields in record order (after CObject's).
    // The window's own native window; kNoView for a window embedded in a
    // host's view.
    ViewHandle nativeWindow_ = kNoView;
    // Shows the window's pixels and receives its input; kNoView until the
    // native window is created.
    ViewHandle contentView_ = kNoView;
    // The popup-follow position: where the opener's window was last seen.
    double popupFollowX_ = 0.0;
    double popupFollowY_ = 0.0;
    // The host's view from "ParentWindow"; 0 otherwise.
    uint64_t hostParentView_ = 0;
    double autoClickTime_ = 0.0;
    CUpdateTimer* autoClickTimer_ = nullptr;
    CObjectEventBridge* eventBridge_ = nullptr;
    // The applied native frame (points, global screen coordinates).
    int32_t appliedFrameX_ = 0;
    int32_t appliedFrameY_ = 0;
    int32_t appliedFrameWidth_ = 0;
    int32_t appliedFrameHeight_ = 0;
    // Where the backend has the native frame, as it took it or last told
    // where the window went (points, exact: the backend may keep it between
    // whole points); how far the backend moved the window with the editor
    // at a scale change is measured from there.
    CUIPoint nativeFrameAt_;
    CUpdateTimer* deactivateTimer_ = nullptr;
    uint8_t layerSwitch_ = 1;
    uint8_t framePending_ = 0;
    // "ui.global-settings", required.
    CTarget<CObject*> globalSettings_;
    double focusGuardTime_ = 0.0;
    uint8_t pointerSeen_ = 0;
    uint8_t isHelperWindow_ = 0;
    uint8_t embedded_ = 0;
    uint8_t isLocalPopup_ = 0;
    uint8_t isMainWindow_ = 0;
    uint8_t pointerInside_ = 0;
    uint8_t isPluginVst_ = 0;
    uint8_t isPopupWindow_ = 0;
    // Opened quietly (the root view's kOpensQuietly): without the keyboard
    // until the first press in it.
    uint8_t quietUntilPress_ = 0;
    uint8_t closing_ = 0;
    uint8_t open_ = 0;
    uint8_t isWindowPositionStored_ = 0;
    uint8_t isWindowPositionStoredGlobally_ = 0;
    int32_t paintCount_ = 0;
    // Render ticks in a row that found nothing to redraw.
    int32_t quietTicks_ = 0;
    CUpdateTimer* renderTimer_ = nullptr;
    CView* rootView_ = nullptr;
    // Owned by the root view.
    CSectorMap* sectorMap_ = nullptr;
    std::unique_ptr<CCellTakeover> cellTakeover_;
    CString uniqueName_;
    CIntervalTimer* actualPosTimer_ = nullptr;
    double actualPosX_ = 0.0;
    double actualPosY_ = 0.0;
    // The anchor of the placement: "window-x", "window-y" as integers.
    double windowX_ = 0.0;
    double windowY_ = 0.0;
    // The top-left corner as placed (points); mirrored in "x" and "y".
    double positionX_ = 0.0;
    double positionY_ = 0.0;
    // Where the placement (alignment, stored record, keeping on the
    // screen) last put the window, and how far the on-screen clamp moved it
    // there from the place chosen for it (points). While the window stands
    // there, a stored position is the chosen place; once the user moved it,
    // where it is.
    CUIPoint placedAt_;
    CUIPoint clampShift_;
    // Where the parent window stood (points) when this window was placed,
    // for a window that stores its place beside it.
    std::optional<CUIPoint> parentAtPlacement_;
    // A view of the mouse dispatch.
    CView* mouseView_ = nullptr;
    // "ui.window-shared-data", required.
    CTarget<CWindowSharedData*> sharedData_;
    // Turns the content view's input into this window's events.
    std::unique_ptr<CWindowContentView> contentViewEvents_;
    // The skipped cursor moves were logged.
    uint8_t warpSkipLogged_ = 0;
    std::function<void()> frameHook_;
};

} // namespace zel
