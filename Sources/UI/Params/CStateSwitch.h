#pragma once
// Main thread only.
//
// "ui:state-switch": puts other objects in place of its targets and sets
// attributes on chosen objects, by conditions on the values of audio
// parameters. Each "ui:state-data" object in its subtree (plain objects that
// only the switch reads) describes one state:
//
//   "if"            the condition (CStateCondition.h); none: the state-data
//                   joins the one default state, applied when no condition
//                   holds
//   "state-tag"     run-time template that replaces each target ("target":
//                   blank-separated paths) while the state applies
//   "state-attrs"   blank-separated names of further attributes of the
//                   state-data whose values the state sets ...
//   "state-target"  ... on these objects (blank-separated paths from the
//                   switch)
//
//   <ui:state-switch name="sw" target="^.slot" group-selector="ui.groupsel">
//     <ui:state-data if="ui.mode-bridge = 0 1" state-tag="slot-off"/>
//     <ui:state-data if="ui.mode-bridge[2] != 0" state-attrs="is-hidden"
//                    is-hidden="true" state-target="^.label"/>
//   </ui:state-switch>
//
// The switch follows the UI parameters that are its children: declared
// ones, and one "ui-param-dynamic" made from the run-time template
// "ui:ui-param" for each bridge a condition names that has none yet. They
// are keyed by their bridge's full name ("*simple-value*" without a bridge),
// so a condition finds its parameter only when it names the bridge by its
// full name. Once the switch is loaded, every update of any of them
// evaluates all conditions and applies every true state in registration
// order (depth-first), or the default state; while loading only the forced
// pass at the end of `initChilds` applies.
//
// A state whose attributes change a parameter the switch follows asks for
// one more pass instead of recursing; more than kMaxPassesInARow passes in a
// row stop with a log line. A target that does not resolve when a state tag
// applies is skipped with a log line; a target that is the switch or one of
// its ancestors is refused before anything is destroyed.

#include "Core/CAttrValue.h"
#include "Core/CObjArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/Params/CStateCondition.h"
#include "UI/Params/CUIParamUpdateHandler.h"

#include <cstdint>

namespace zel {

class CUIParam;

class CStateSwitch : public CObject, public CUIParamUpdateHandler {
public:
    static constexpr char kTag[] = "ui:state-switch";
    static constexpr char kStateDataTag[] = "ui:state-data";
    // Map key and default bridge name of a parameter without a bridge.
    static constexpr char kSimpleValueKey[] = "*simple-value*";
    static constexpr char kDynamicParamName[] = "ui-param-dynamic";
    static constexpr char kUIParamTemplate[] = "ui:ui-param";
    static constexpr int32_t kMaxPassesInARow = 16;

    // One state: its condition (empty for the default state), the attribute
    // sets keyed by their "state-target" text, and its run-time template.
    struct CState {
        CStateConditionProgram condition;
        CTreeMap<CString, CAttrMap> attributeSets;
        CString stateTag;
    };

    CStateSwitch() = default;
    ~CStateSwitch() override = default;

    // Targets, default bridge, the states registered (compiling their
    // conditions), then one forced pass.
    CError* initChilds() override;
    // A destroyed child UI parameter leaves the map.
    void removeChild(CObject* child) override;

    // --- update handler (direct mode)
    void onUIParamRegistered(CUIParam* param) override;
    CError* onUIParamUpdate(CUIParam* param, int32_t elementOffset, int32_t elementCount) override;

    // Registers the state-data objects of the object's subtree, the object
    // included.
    CError* registerState(CObject* object);
    // Applies the true states (or the default state); before the switch is
    // loaded only with force.
    CError* updateStates(bool force);
    CError* applyState(CState& state);
    // Replaces every target by an instance of the template, unless the name
    // is the current state tag.
    CError* setStateTag(const CString& templateName);
    // Makes sure the map will hold a UI parameter for the bridge.
    CError* ensureUIParam(const CString& bridgeName);
    // Compiles an "if" text into `program` (appending); stops at the first
    // error, leaving what was built.
    CError* buildExpression(const CString& text, CStateConditionProgram& program);
    bool evaluateCondition(const CStateConditionProgram& program);

    // --- read access
    const CString& getDefaultBridgeName() const { return defaultBridge_; }
    const CString& getCurrentStateTag() const { return currentStateTag_; }
    const CState& getDefaultState() const { return defaultState_; }
    int32_t getStateCount() const { return states_.count(); }
    const CState& getState(int32_t i) const { return *states_[i]; }
    const CTreeMap<CString, CUIParam*>& getUIParams() const { return params_; }

    static CObject* create() { return new CStateSwitch(); }

private:
    // One `updateStates` pass over the current values.
    CError* runPass();
    // The state-data object's attribute set, its error or none.
    CError* collectStateAttrs(CObject* stateData, CAttrMap& out);
    // A refusal when a target is this switch or one of its ancestors.
    CError* checkTargetsSwappable();
    // Destroys the target's object and creates the template in its place.
    CError* swapTarget(CTarget<CObject*>& target, const CString& templateName);

    // Fields in record order.
    CString defaultBridge_;
    CState defaultState_;
    CString currentStateTag_;
    CObjArray<CState> states_;
    CObjArray<CTarget<CObject*>> targets_;
    CTreeMap<CString, CUIParam*> params_; // not owning: children
    bool passRunning_ = false;
    bool passRequested_ = false;
};

} // namespace zel
