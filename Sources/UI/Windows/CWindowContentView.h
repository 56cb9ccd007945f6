#pragma once
// Main thread only.
//
// The content view of an editor window: the one place that turns a
// backend's raw input (buttons, click counts, modifiers, wheel deltas,
// characters, dropped paths, paints, scale changes) into the window's named
// events and their argument sets, so that every backend raises the same
// events. It does no work of its own: each event runs synchronously on the
// window object; an error that comes back is logged and freed.
//
// Mouse events carry the pointer's current position in global points and
// the current state of the left and right buttons, not the event's own.
// Drags raise "mouse-move" only while the left or right button is held.
//
// It also keeps the process-wide key-capture holder: the one content view
// whose window receives the keyboard (none: the host keeps it).

#include "Core/CError.h"
#include "Platform/CPlatformUI.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zel {

class CAttrMap;
class CObject;
class CString;

class CWindowContentView : public CPlatformViewClient {
public:
    // Button codes of "button": the letters L and R, the native number of
    // the others.
    static constexpr int32_t kButtonLeft = 76;
    static constexpr int32_t kButtonRight = 82;
    static constexpr int32_t kButtonMiddle = 2;
    // Wheel deltas below this (absolute) are dropped.
    static constexpr double kMinWheelDelta = 0.01;

    // `window` (not owned) receives the events; null: every event is
    // ignored. A view made with a window closes it when the backend destroys
    // the view first.
    explicit CWindowContentView(CObject* window);
    ~CWindowContentView() override;

    CWindowContentView(const CWindowContentView&) = delete;
    CWindowContentView& operator=(const CWindowContentView&) = delete;

    CObject* getWindow() const { return window_; }
    // The backend's handle of this view (for the keyboard capture).
    void setHandle(ViewHandle handle) { handle_ = handle; }
    ViewHandle getHandle() const { return handle_; }
    // The window closes the native side itself: the view's destruction must
    // not close the window again.
    void setDontNeedDestroyZelWindow() { needDestroyWindow_ = false; }

    // --- what the backend calls
    void onPaint(const CUIRect& dirty) override;
    void onPointer(const CPointerEvent& event) override;
    bool onKey(const CKeyEvent& event) override;
    void onDropFiles(const std::vector<std::string>& paths, const CUIPoint& where) override;
    void onBackingScaleChanged(double scale) override;
    // "window-moved" on the window, or "window-held" for a place the
    // system imposed.
    void onMoved(const CUIPoint& topLeft, MoveCause cause) override;
    // The system's close of the window: "close-window", as its own close
    // button runs it; a window blocked by a modal window refuses and brings
    // that one forward, as a press on it does.
    void onCloseRequest() override;
    void onViewDestroyed() override;
    // "activate-window" or "deactivate-window" on the window.
    void onHostActivation(bool active) override;
    // The window's key focus is released.
    void onHostKeyFocusLost() override;
    // The editor's other windows hide and show with the host's window.
    void onHostVisibility(bool viewable) override;
    // A press outside the editor's menus ends them all.
    void onPressOutside() override;

    // A key event; false when the host should have it (no editor window
    // holds the keyboard and the window has no use for it, or no window). A
    // key meant for another editor window is handled by that window's view.
    bool handleKey(const CKeyEvent& event);

    // --- the key-capture holder (a recursive mutex and the capture view)
    // Makes `view`'s window the key-capture window (the previous one is
    // released) and gives its native view the keyboard.
    static void setKeyCaptureWindow(CWindowContentView* view);
    // Clears the key-capture window when it is `view`'s.
    static void releaseKeyCaptureWindow(CWindowContentView* view);
    // The view of the key-capture window, or null.
    static CWindowContentView* getKeyCaptureWindow();

private:
    // The user pressed or struck a key here: the editor they act in.
    void noteUserAction();
    // A press while no editor window holds the keyboard: the window's own
    // keys (CWindowRenderer::answerOwnKey).
    bool answerOwnKey(const CKeyEvent& event);
    // Builds a mouse event's argument set and name; false when the event
    // raises nothing.
    bool buildPointerEvent(const CPointerEvent& event, const char*& name, CAttrMap& args) const;
    // The common set of the mouse events ("is-button-l" .. "y").
    static void addCommonMouseArgs(uint32_t modifiers, CAttrMap& args);
    static void addModifierArgs(uint32_t modifiers, CAttrMap& args);
    void run(const char* event);
    void run(const char* event, CAttrMap& args);

    CObject* window_ = nullptr;
    ViewHandle handle_ = kNoView;
    bool needDestroyWindow_ = false;
};

} // namespace zel
