#pragma once
// Main thread only.
//
// "ui:view-command": a small declarative action attached to an event of its
// parent view ("on-event", read at init; the command leaves the list it
// joined, even when "on-event" changed since). When the view runs
// the commands of that event (`CViewBaseState::runCommand`), each command in
// turn, reading its attributes afresh:
//   a, b  "condition-state-set" / "condition-state-unset": runs only while
//         that state is set / not set and no morph of the view runs;
//   c     "run-event" on each target of "run-event-target" (blank-separated
//         paths from the view), with the parameters of the "ui:param-data"
//         children of the object "run-event-params" names (from the
//         command), its "popup-tag", and the event's arguments named by
//         "run-event-forward-params"; "is-run-event-bridged" posts it through
//         the target's event bridge instead;
//   d-f   "set-state", "unset-state", "toggle-state" on "state-target";
//   g     "set-attr" to "set-attr-value" on "set-attr-target" (or the view);
//   h     "toggle-attr" (a bool, written as 0 or 1) on "toggle-attr-target"
//         (or the view);
//   i     "reset-shared-attr": the shared attribute back to its default.

#include "Core/CObject.h"
#include "Core/CString.h"
#include "UI/Views/CLiveToken.h"

namespace zel {

class CView;
class CViewBaseState;

class CViewCommand : public CObject {
public:
    static constexpr char kTag[] = "ui:view-command";
    static constexpr char kParamDataTag[] = "ui:param-data";

    // What a run holds on to: whether the view and the running command still
    // exist after each action.
    struct CRunGuard {
        CLiveToken::Ref view;
        CLiveToken::Ref command;
        bool isIntact() const { return view.isAlive() && command.isAlive(); }
    };

    CViewCommand() = default;
    ~CViewCommand() override = default;

    // The parent must be a view; the command joins the view's list of its
    // "on-event".
    CError* init() override;
    // Leaves the view's list that init put it in.
    void detachFromParent() override;

    // The actions a to i on `view`, the command's parent. Returns at once,
    // with the error of that step or none, when a step fails or leaves the
    // guard broken.
    CError* run(CViewBaseState& view, CAttrMap* args, const CRunGuard& guard);

    CView* getView() const { return view_; }
    CLiveToken::Ref liveRef() { return liveToken_.ref(); }

    static CObject* create() { return new CViewCommand(); }

private:
    // a and b.
    bool conditionsHold(CViewBaseState& view);
    // c.
    CError* runEventOnTargets(CViewBaseState& view, CAttrMap* args, const CRunGuard& guard);
    // The parameters of one target: the parameter object's, then the
    // forwarded arguments.
    CError* buildParams(CAttrMap& params, CAttrMap* args);
    // d to f.
    CError* changeStates(CViewBaseState& view, const CRunGuard& guard);
    // g to i.
    CError* changeAttributes(CViewBaseState& view, const CRunGuard& guard);
    // The text of an attribute, as a copy that outlives the actions.
    CString text(const char* attr);

    CView* view_ = nullptr;
    // The event whose list holds the command.
    CString event_;
    CLiveToken liveToken_;
};

} // namespace zel
