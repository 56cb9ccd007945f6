#pragma once
// Main thread only.
//
// An invisible view that turns the pointer events it receives into named
// events of another view (tag "ui:mouse-move-notifier"). For each pointer
// event an attribute ("mouse-enter-event", "mouse-move-event", ...) names
// the event to run on the view at "target-view", with the pointer event's
// parameters where it has some; with "is-send-to-parent" every pointer
// event first runs under its own name on the parent view, so the view
// underneath keeps reacting. A failure of the parent stops the forwarding.
// No view command of the notifier's own pointer events runs, and it takes
// no hover state. The attributes are read once, in init.
//
//   <ui:mouse-move-notifier target-view="^.knob" mouse-enter-event="show-hint"
//                           mouse-exit-event="hide-hint" is-send-to-parent="true"/>

#include "Core/CTarget.h"
#include "UI/Views/CView.h"

#include <array>

namespace zel {

class CMouseMoveNotifier : public CView {
public:
    static constexpr char kTag[] = "ui:mouse-move-notifier";

    // The pointer events, in the order of the configured names.
    enum class Pointer : int32_t {
        kCancel = 0,
        kCancelR,
        kEnter,
        kEnterTop,
        kExit,
        kExitTop,
        kTopExit,
        kMove,
        kPress,
        kPressR,
        kRelease,
        kReleaseR,
        kWheel,
        kXbuttonPress,
        kXbuttonRelease,
        kCount
    };
    static constexpr int32_t kPointerCount = int32_t(Pointer::kCount);
    // The pointer event's name.
    static const char* eventName(Pointer p);

    CMouseMoveNotifier() = default;
    ~CMouseMoveNotifier() override = default;

    static CObject* create() { return new CMouseMoveNotifier(); }
    static void bindClass(CClassInfo& info) { CView::bindClass(info); }

    CError* init() override;

    CError* onMouseCancel() override { return notify(Pointer::kCancel); }
    CError* onMouseCancelR() override { return notify(Pointer::kCancelR); }
    CError* onMouseEnter() override { return notify(Pointer::kEnter); }
    CError* onMouseEnterTop() override { return notify(Pointer::kEnterTop); }
    CError* onMouseExit() override { return notify(Pointer::kExit); }
    CError* onMouseExitTop() override { return notify(Pointer::kExitTop); }
    CError* onMouseTopExit() override { return notify(Pointer::kTopExit); }
    CError* onMouseMove(CAttrMap& args) override { return notifyWithData(Pointer::kMove, args); }
    CError* onMousePress(CAttrMap& args) override { return notifyWithData(Pointer::kPress, args); }
    CError* onMousePressR(CAttrMap& args) override { return notifyWithData(Pointer::kPressR, args); }
    CError* onMouseRelease(CAttrMap& args) override { return notifyWithData(Pointer::kRelease, args); }
    CError* onMouseReleaseR(CAttrMap& args) override { return notifyWithData(Pointer::kReleaseR, args); }
    CError* onMouseWheel(CAttrMap& args) override { return notifyWithData(Pointer::kWheel, args); }
    CError* onMouseXbuttonPress(CAttrMap& args) override { return notifyWithData(Pointer::kXbuttonPress, args); }
    CError* onMouseXbuttonRelease(CAttrMap& args) override
    {
        return notifyWithData(Pointer::kXbuttonRelease, args);
    }

    // Forwarding of an event without and with parameters.
    CError* notify(Pointer p);
    CError* notifyWithData(Pointer p, CAttrMap& args);

    const CString& getConfiguredName(Pointer p) const { return names_[size_t(p)]; }

private:
    // Runs the event on the parent (when sending to it), then the
    // configured one on the target; args null for events without data.
    CError* forward(Pointer p, CAttrMap* args);

    std::array<CString, kPointerCount> names_;
    CView* parent_ = nullptr;
    CTarget<CView*> target_;
};

} // namespace zel
