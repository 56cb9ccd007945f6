#pragma once
// Main thread only.
//
// The drag tracker: a member of each control that follows the mouse while a
// button is held. Between `beginDrag` (the press) and `endDrag` (release,
// cancel or destruction) every `update` turns pointer motion into a step and
// an accumulated position, in drag coordinates: device pixels of the window,
// (screen point - window origin) x backing factor. Options: a fine factor
// while Shift is held ("shift-key-precision" of "ui.global-settings"), limits
// of two kinds (clamp mode clamps the position, range mode cuts the steps so
// the position lands on a limit), a hidden cursor that is put back where the
// drag began, and following another tracker (a linked control moving with
// its master).
//
// While dragging, the tracker is registered with the editor's input state
// record, so the window tells it when the program moved the cursor; that
// move then counts as no motion. A cursor hidden by a drag is always shown
// again by `endDrag`, also when a drag is begun again while one runs.
//
// Without "ui.global-settings" (the missing object is logged once per drag)
// the tracker behaves as in tablet mode: it never hides, moves, centres or
// wraps the cursor, and the fine factor is 1.

#include "Core/CError.h"
#include "Core/CTarget.h"
#include "UI/Views/CHIDInfoUpdateHandler.h"
#include "UI/Views/CViewRect.h"

#include <cstdint>

namespace zel {

class CGlobalSettings;
struct CHIDInfo;
class CView;

class CDragInfo : public CHIDInfoUpdateHandler {
public:
    // Which limits `setLimits` and `setOneSidedLimit` set.
    enum class Axis : uint8_t { Horizontal = 0, Vertical = 1 };

    // The result an owner reads after each `update`, in drag coordinates.
    struct CStep {
        // The step just applied, after the fine factor and the limits.
        double dx = 0.0;
        double dy = 0.0;
        // The position relative to the start point, within the limits.
        double x = 0.0;
        double y = 0.0;
        // The sum of all steps before the limits (range mode works on it).
        double rawX = 0.0;
        double rawY = 0.0;
    };

    CDragInfo();
    // Ends a running drag (showing a cursor it hid).
    ~CDragInfo() override;
    CDragInfo(const CDragInfo&) = delete;
    CDragInfo& operator=(const CDragInfo&) = delete;

    // Starts a drag of `view` along `axis`; the start point is the source's
    // (when following) or the current pointer position. A drag already
    // running is replaced: a cursor it hid is shown again first, and the
    // tracker stays registered once. Never fails.
    CError* beginDrag(CView* view, CDragInfo* source, Axis axis, bool isHideCursor, bool isRestoreCursor);
    // Range mode with the low and high limit of the drag's axis only.
    void setLimits(double low, double high);
    // Clamp mode with one limit at the current position on the drag's axis:
    // the high limit when the position is above 0, else the low limit.
    void setOneSidedLimit();
    // Clamp mode with all four limits: `item` may move until only its edge
    // still touches `bounds` (both in drag coordinates).
    void setLimitsFromRects(const CViewRect& bounds, const CViewRect& item);
    // One mouse move of the drag: the fine factor when isUseShiftFactor (the
    // caller passes whether Shift is held), the window's pointer-motion
    // factor when isUseWindowFactor. Nothing when no drag runs. Allocates
    // nothing.
    void update(bool isUseShiftFactor, bool isUseWindowFactor);
    // While a drag runs, out of tablet mode: hides the cursor (once, when
    // the drag hides it) and puts it at the start point, so that a hidden
    // cursor stays where the drag began.
    void hideMouseCursor();
    // Out of tablet mode: moves the cursor to the centre of `rect` (view
    // coordinates), which becomes the start point.
    void centerMouseCursor(const CViewRect& rect);
    // While a drag runs, out of tablet mode: lets the window move a cursor
    // that came close to a display edge to the other side; the new position
    // is no motion.
    void wrapMouseCursor();
    // Ends the drag: unregisters, puts the cursor back at the start point
    // (with isRestoreCursor, out of tablet mode) and shows a cursor the drag
    // hid. Nothing when no drag runs.
    void endDrag();

    // Distance between the start point and the current pointer position; 0
    // without a view.
    double getDistance() const;
    // The current pointer position in drag coordinates; (0, 0) without a
    // view.
    CViewPoint getPointerPos() const;

    // The window moved the cursor itself: the new position is no motion
    // (checked at the next step: a move that did not take is undone).
    void onHIDInfoUpdate() override;

    // An owner's own drag scale, 1 after `beginDrag`; the tracker never
    // uses it.
    double scale = 1.0;

    const CStep& getStep() const { return step_; }
    bool isActive() const { return isActive_; }
    bool isRangeMode() const { return isRangeMode_; }
    bool isCursorHiddenByDrag() const { return isCursorHiddenByDrag_; }
    Axis getAxis() const { return axis_; }
    CViewPoint getStart() const { return {startX_, startY_}; }
    // Moves the start point (where `endDrag` puts the cursor back), as a
    // control that moved during the drag asks.
    void moveStart(double dx, double dy)
    {
        startX_ += dx;
        startY_ += dy;
    }
    CViewPoint getLast() const { return {lastX_, lastY_}; }
    CDragInfo* getSource() const { return source_; }
    CView* getView() const { return view_; }
    // The limits in force: the switch, and the value (0 when off).
    bool isLimitLowX() const { return isLimitLowX_; }
    bool isLimitLowY() const { return isLimitLowY_; }
    bool isLimitHighX() const { return isLimitHighX_; }
    bool isLimitHighY() const { return isLimitHighY_; }
    double limitLowX() const { return limitLowX_; }
    double limitLowY() const { return limitLowY_; }
    double limitHighX() const { return limitHighX_; }
    double limitHighY() const { return limitHighY_; }

private:
    void clearLimits();
    // Adds the unlimited step to the raw offset and applies it to the
    // position within the limits.
    void applyLimits(double dx, double dy);
    // The global settings now (null when missing, which reads as tablet
    // mode); looked up at every use, so a change takes effect at once.
    CGlobalSettings* currentSettings();
    bool isCursorFree();
    // Hides the cursor when the drag hides it and has not hidden it yet,
    // out of tablet mode.
    void hideCursorOnce();
    // Shows a cursor this drag hid.
    void showHiddenCursor();
    // Moves the cursor to the start point (window pixels).
    void moveCursorToStart();

    // --- what the tracker takes from its view
    static CHIDInfo* hidInfoOf(const CView* view);
    CHIDInfo* hidInfo() const { return hidInfoOf(view_); }
    // A screen point in drag coordinates.
    CViewPoint toDragCoordinates(double screenX, double screenY) const;
    void registerWithHIDInfo();
    void unregisterFromHIDInfo();

    // Fields in record order.
    bool isLimitLowX_ = false;
    bool isLimitLowY_ = false;
    bool isLimitHighX_ = false;
    bool isLimitHighY_ = false;
    double limitLowX_ = 0.0;
    double limitLowY_ = 0.0;
    double limitHighX_ = 0.0;
    double limitHighY_ = 0.0;
    CStep step_;
    CTarget<CGlobalSettings*> settings_;
    bool isRangeMode_ = false;
    bool isCursorHiddenByDrag_ = false;
    bool isRestoreCursor_ = false;
    bool isActive_ = false;
    Axis axis_ = Axis::Horizontal;
    double lastX_ = 0.0;
    double lastY_ = 0.0;
    CDragInfo* source_ = nullptr; // not owned
    bool isHideCursor_ = false;
    double startX_ = 0.0;
    double startY_ = 0.0;
    CView* view_ = nullptr; // not owned; the control that owns the tracker

    // A cursor move of the window is checked at the next step: with an
    // absolute pointing device it does not hold, and the drag then goes on
    // from the pointer's real position without moving the cursor again.
    // A far move (a wrap at a screen edge) may hold and be undone by the
    // device's next absolute position (a tablet, a remote desktop, XTEST):
    // its steps are watched on for the rest of the drag. A position back
    // near the device's own is taken from there and stops the moves; the
    // move's own motion (the pointer where it was sent) is no step.
    struct CWarpCheck {
        bool isPending = false;
        bool isRefused = false;
        bool isFar = false;
        bool isChecked = false; // a step came since the move
        CViewPoint from; // the device's position before the move
        CViewPoint to;   // where the cursor was sent
    };
    // Whether the drag may move the cursor: out of tablet mode, and while
    // the display's pointer follows the moves.
    bool canMoveCursor();
    // At a step: takes the reference of the device the position shows.
    void checkWarp(const CViewPoint& current);
    // Device pixels per screen point of the view's window.
    double backingFactor() const;
    CWarpCheck warp_;
};

} // namespace zel
