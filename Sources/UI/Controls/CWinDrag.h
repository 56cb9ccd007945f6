#pragma once
// Main thread only.
//
// A frame by which the user moves its window (tag "ui:window-drag"): a
// press stores the window's actual position and the pointer's screen
// position, every move then places the window at that position plus the
// pointer's travel since the press (one native move per event), and a
// release asks the window to come back inside the screen
// ("constrain-window"). Only on a root view with "is-window-draggable";
// otherwise the press still runs its "mouse-press" commands, and moves do
// nothing at all. A draggable frame takes the pointer from its own press to
// the release (it intercepts). The window is the object named by the root
// view's "window". The base of the error-message window's content.

#include "Core/CTarget.h"
#include "UI/Controls/CFrame.h"

namespace zel {

class CWinDrag : public CFrame {
public:
    static constexpr char kTag[] = "ui:window-drag";
    static constexpr char kConstrainEvent[] = "constrain-window";

    CWinDrag() = default;
    ~CWinDrag() override;

    static CObject* create() { return new CWinDrag(); }
    static void bindClass(CClassInfo& info) { CFrame::bindClass(info); }

    CError* init() override;
    CError* onMousePress(CAttrMap& args) override;
    CError* onMouseMove(CAttrMap& args) override;
    CError* onMouseRelease(CAttrMap& args) override;

    bool isDraggable() const { return draggable_; }
    bool isDragging() const { return dragging_; }

private:
    CTarget<CObject*> window_;
    double pointerAtPressX_ = 0.0;
    double pointerAtPressY_ = 0.0;
    double windowAtPressX_ = 0.0;
    double windowAtPressY_ = 0.0;
    bool draggable_ = false;
    bool dragging_ = false;
};

} // namespace zel
