/*
 * Switches targets between states according to UI parameter values. At load the switch's subtree
 * is read once into conditional states and one default state, and a forced pass applies them;
 * afterwards parameter updates rerun the pass. A pass evaluates the conditions, then applies the
 * matching states, for each the template swap first and the attributes second. passRunning_ and
 * passRequested_ turn updates that arrive during a pass into a repeat, and an error ends the pass
 * and travels up to the caller.
 */
#include "UI/Params/CStateSwitch.h"

#include "Core/CLog.h"
#include "Core/CStringArray.h"
#include "UI/Params/CUIParam.h"

#include <string>

namespace zel {

namespace {

// Attributes of a state-data object that describe the state itself.
const char* const kReservedStateAttrs[] = {"full-name", "if", "state-attrs", "state-tag", "state-target"};

bool isReservedStateAttr(const CString& name)
{
    for (const char* reserved : kReservedStateAttrs)
        if (name == CString(reserved))
            return true;
    return false;
}

} // namespace

CError* CStateSwitch::initChilds()
{
    if (CError* error = CObject::initChilds())
        return CError::add(error, ZEL_HERE, getFullName());

    CStringArray paths;
    getAttrString("target").split(' ', paths, true, true);
    for (const CString& path : paths) {
        CTarget<CObject*>* target = targets_.add();
        target->set(this, path, CString(), nullptr, CString());
        target->required = true;
    }

    defaultBridge_ = getAttrString("bridge");
    // The same key that onUIParamRegistered uses for a parameter without a bridge object.
    if (defaultBridge_.isEmpty() && getAttrBool("is-simple-value"))
        defaultBridge_ = CString(kSimpleValueKey);

    if (CError* error = registerState(this))
        return CError::add(error, ZEL_HERE, getFullName());
    // Forced, because updateStates otherwise returns at once before the loaded stage and the
    // initial state would not be applied.
    if (CError* error = updateStates(true))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CStateSwitch::removeChild(CObject* child)
{
    for (auto* node = params_.first(); node != nullptr;) {
        // params_ holds plain pointers, so entries for the child must go before the child does.
        // The next node is fetched first, since an erased node can't be read.
        auto* next = decltype(params_)::next(node);
        if (static_cast<CObject*>(node->value) == child)
            params_.erase(node);
        node = next;
    }
    CObject::removeChild(child);
}

// --- update handler

void CStateSwitch::onUIParamRegistered(CUIParam* param)
{
    const CString key = param->getBridge() != nullptr ? param->getBridge()->getFullName() : CString(kSimpleValueKey);
    params_[key] = param;
}

CError* CStateSwitch::onUIParamUpdate(CUIParam*, int32_t, int32_t)
{
    if (CError* error = updateStates(false))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

// --- registration

CError* CStateSwitch::registerState(CObject* object)
{
    if (object->getTag() == CString(kStateDataTag)) {
        CAttrMap collected;
        if (CError* error = collectStateAttrs(object, collected))
            return error;
        const CString condition = object->getAttrString("if");
        // Data objects without an "if" share defaultState_, where a later tag or attribute
        // overrides an earlier one. Each condition opens its own state, and states_ keeps tree
        // order, in which runPass applies them.
        CState* state = &defaultState_;
        if (!condition.isEmpty()) {
            state = states_.add();
            if (CError* error = buildExpression(condition, state->condition))
                return CError::add(error, ZEL_HERE, getFullName());
        }
        const CString& stateTag = object->getAttrString("state-tag");
        if (!stateTag.isEmpty())
            state->stateTag = stateTag;
        CAttrMap& set = state->attributeSets[object->getAttrString("state-target")];
        for (auto& entry : collected)
            set.get(entry.key).assign(entry.value);
    }
    // By index: compiling a condition may add UI parameters to this switch.
    for (int32_t i = 0; i < object->getChildCount(); ++i)
        if (CError* error = registerState(object->getChild(i)))
            return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CStateSwitch::collectStateAttrs(CObject* stateData, CAttrMap& out)
{
    // Empty names are kept: they collect empty text, which sets nothing.
    CStringArray names;
    stateData->getAttrString("state-attrs").split(' ', names, false, true);
    if (names.count() == 0 && stateData->getAttrString("state-tag").isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CStateSwitch_registerState_NoStateAttrs Both state-attrs and state-tag are empty "
                           "in %1",
                           stateData->getFullName());
    for (const CString& name : names) {
        if (isReservedStateAttr(name))
            return CError::add(nullptr, ZEL_HERE, getFullName(),
                               "@zelstr_CStateSwitch_registerState_ReservedStateName Reserved attribute name specified "
                               "in state-attrs in %1",
                               stateData->getFullName());
        // The value comes from the data object's own attribute of that name, read once at
        // registration: with "state-attrs" of "color", its "color" text is what the target gets.
        out.get(name).setText(stateData->getAttrString(name));
    }
    return nullptr;
}

// --- applying

CError* CStateSwitch::updateStates(bool force)
{
    if (passRunning_) {
        // A state changed a parameter this switch follows: one more pass
        // after the current one, never a nested one (also during the forced
        // pass of the load, whose outcome would be stale otherwise).
        passRequested_ = true;
        return nullptr;
    }
    if (getStage() < kStageLoaded && !force)
        return nullptr;
    passRunning_ = true;
    CError* error = nullptr;
    for (int32_t pass = 1;; ++pass) {
        // Cleared before the pass, so just requests made during it lead to another.
        passRequested_ = false;
        error = runPass();
        if (error != nullptr || !passRequested_)
            break;
        // States that keep changing parameters they depend on would loop forever. Reaching the
        // limit is logged but is no error, and the states applied last stay in force.
        if (pass == kMaxPassesInARow) {
            logWithName(
                ("State switch still changing after " + std::to_string(kMaxPassesInARow) + " passes in a row; stopped")
                    .c_str());
            break;
        }
    }
    // Both flags are cleared after a failed pass too; with passRunning_ left set, later updates
    // would only leave a request and never run.
    passRunning_ = false;
    passRequested_ = false;
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CStateSwitch::runPass()
{
    // All conditions first: applying a state may change the values.
    CArray<int32_t, 16> holding;
    for (int32_t i = 0; i < states_.count(); ++i)
        if (evaluateCondition(states_[i]->condition))
            holding.add(i);
    // The default state applies only when no condition holds. Otherwise the holding states apply
    // in order: if states 0 and 2 set the same attribute of an object, the value of state 2
    // remains.
    if (holding.count() == 0) {
        if (CError* error = applyState(defaultState_))
            return CError::add(error, ZEL_HERE, getFullName());
        return nullptr;
    }
    for (int32_t i = 0; i < holding.count(); ++i)
        if (CError* error = applyState(*states_[holding[i]]))
            return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CStateSwitch::applyState(CState& state)
{
    // The swap comes first because it destroys the targets: attributes set on them earlier would
    // be lost, and the paths below must find the new objects. An empty tag keeps the template now
    // in place.
    if (!state.stateTag.isEmpty()) {
        if (CError* error = setStateTag(state.stateTag))
            return CError::add(error, ZEL_HERE, getFullName());
    }
    for (auto& entry : state.attributeSets) {
        CStringArray paths;
        entry.key.split(' ', paths, true, true);
        for (const CString& path : paths) {
            // Looked up on each application, as a swap may have replaced the object since the last
            // time.
            CObject* object = nullptr;
            if (CError* error = findObjectChecked(object, path))
                return CError::add(error, ZEL_HERE, getFullName());
            if (CError* error = object->applyAttributes(entry.value, true))
                return CError::add(error, ZEL_HERE, getFullName());
        }
    }
    return nullptr;
}

CError* CStateSwitch::setStateTag(const CString& templateName)
{
    // An unchanged tag keeps the existing objects, and with them the attributes set so far.
    if (templateName == currentStateTag_)
        return nullptr;
    // The targets are all checked before the first swap, so a refusal leaves them untouched.
    if (CError* error = checkTargetsSwappable())
        return error;
    for (CTarget<CObject*>* target : targets_)
        if (CError* error = swapTarget(*target, templateName))
            return CError::add(error, ZEL_HERE, getFullName());
    // Stored only after all swaps, so after a failure the next pass with this template swaps again
    // instead of returning early.
    currentStateTag_ = templateName;
    return nullptr;
}

CError* CStateSwitch::checkTargetsSwappable()
{
    for (CTarget<CObject*>* target : targets_) {
        CObject* object = target->resolve();
        if (object != nullptr && object->getParent() == nullptr)
            return CError::add(nullptr, ZEL_HERE, getFullName(),
                               "@zelstr_CStateSwitch_setStateTag_TargetIsRoot State target '%1' cannot be replaced: it "
                               "is a root.",
                               object->getFullName());
        // The walk starts at the switch itself and climbs its parents: destroying one of these
        // would take the running switch with it.
        for (const CObject* up = this; object != nullptr && up != nullptr; up = up->getParent())
            if (up == object)
                return CError::add(nullptr, ZEL_HERE, getFullName(),
                                   "@zelstr_CStateSwitch_setStateTag_TargetHoldsSwitch State target '%1' cannot be "
                                   "replaced: it holds the switch.",
                                   object->getFullName());
    }
    return nullptr;
}

CError* CStateSwitch::swapTarget(CTarget<CObject*>& target, const CString& templateName)
{
    CObject* object = target.resolve();
    if (object == nullptr) {
        // Destroyed elsewhere, or never there: nothing to put a state in
        // place of (resolve has logged the path).
        logWithName(("State target skipped: " + target.getTargetName().toStdString()).c_str());
        return nullptr;
    }
    // Parent and name are taken before the object is destroyed; the replacement gets the same
    // name, so paths that use it can still lead there.
    CObject* parent = object->getParent();
    const CString name = object->getName();
    CObject::destroy(object);
    CObject* made = nullptr;
    if (CError* error = parent->createChild(&made, templateName, name, true, nullptr, nullptr))
        return CError::add(error, ZEL_HERE, getFullName());
    // The target led to an object that is now destroyed, so it is pointed at the replacement for
    // the next swap.
    target.set(this, made->getFullName(), CString(), nullptr, CString());
    target.required = true;
    return nullptr;
}

} // namespace zel
