/*
 * Turns a view's set of state names into attribute values and runs the commands attached to its
 * events, with both kept in a record that the view makes on demand. Setting, unsetting or toggling
 * names ends in applyStates, which merges the registered states over the view's saved base values
 * and then writes the result through setters, attribute morphs or a look morph. Setters and
 * commands can call back into the view or destroy it, so each application carries a liveness token
 * and a number, and command runs carry a guard. A state must be registered before its attributes
 * take part, and nothing is applied until the children are initialised.
 */
#include "UI/Views/CViewBaseState.h"

#include "Core/CError.h"
#include "UI/Views/CViewCommand.h"
#include "UI/Views/CViewState.h"

namespace zel {

namespace {

// The names an application treats apart from ordinary attributes.
bool isDurationKey(const CString& key)
{
    return key == CViewBaseState::kDurationAttr || key == CViewBaseState::kMorphDurationAttr;
}

// Splits blank-separated names, dropping empty pieces.
void splitNames(const CString& text, CStringArray& out)
{
    text.split(' ', out, /*skipEmpty=*/true, /*clear=*/true);
}

// The state attribute names that may not be listed in "state-attrs".
bool isReservedStateAttr(const CString& name)
{
    return name == "full-name" || name == "state-attrs" || name == "state-name" || isDurationKey(name);
}

// `to` := `from`, in place when both hold the same names (no node is
// made or freed then).
void copyAttrs(const CAttrMap& from, CAttrMap& to)
{
    // Equal counts are checked first because the loop tests only the end of `from`; with unequal
    // maps `b` could run past its own end.
    bool sameNames = from.count() == to.count();
    for (auto a = from.begin(), b = to.begin(); sameNames && a != from.end(); ++a, ++b)
        sameNames = a->key == b->key;
    if (!sameNames) {
        to = from;
        return;
    }
    for (auto a = from.begin(), b = to.begin(); a != from.end(); ++a, ++b)
        b->value.assign(a->value);
}

// The names of "set-state" and "unset-state": the argument "state" as text
// (empty when absent).
CString stateArgument(const CAttrMap& args)
{
    // Works on a copy of the value, so the caller's argument map is left as it came.
    const CAttrValue* state = args.findValue("state");
    return state != nullptr ? CAttrValue(*state).getString() : CString();
}

} // namespace

CViewBaseState::~CViewBaseState()
{
    // A view that never needed a record holds null here, which delete accepts.
    delete stateData_;
    stateData_ = nullptr;
}

CError* CViewBaseState::init()
{
    if (CError* err = CViewBasePlacement::init())
        return CError::add(err, ZEL_HERE, getFullName());
    const CString colorState = getAttrString(CString(kColorStateAttr));
    const CString range = getAttrString(CString(kImageSetRangeAttr));
    // Without any of the three attributes no record is made here, and the state methods then
    // return early until a state or a command registers.
    if (colorState.isEmpty() && range.isEmpty() && !getAttrBool(CString(kHasViewStatesAttr)))
        return nullptr;
    createStateData();
    stateData_->baseLook.colorState = colorState;
    stateData_->baseLook.imageSetRange = range;
    // All four looks start equal, with an empty states key. That key is also the one for no set
    // states, and equal current and target looks mean that no cross-fade is running.
    stateData_->currentLook = stateData_->baseLook;
    stateData_->targetLook = stateData_->baseLook;
    stateData_->queuedLook = stateData_->baseLook;
    return nullptr;
}

CError* CViewBaseState::initChilds()
{
    if (CError* err = CViewBasePlacement::initChilds())
        return CError::add(err, ZEL_HERE, getFullName());
    // Has to follow the children's stage, since applyStates returns without doing anything at an
    // earlier one.
    if (CError* err = applyStates(/*immediate=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

void CViewBaseState::createStateData()
{
    if (stateData_ == nullptr)
        stateData_ = new CStateData();
}

const CString& CViewBaseState::getBaseColorState() const
{
    return stateData_ != nullptr ? stateData_->baseLook.colorState : CString::empty();
}

bool CViewBaseState::isStateSet(const CString& name) const
{
    return stateData_ != nullptr && stateData_->setStates.contains(name);
}

// --- events

double CViewBaseState::getCurrentTime()
{
    // The morphs take their start, end and progress from this clock. While it stays at 0, a period
    // longer than 0 stays at its starting position, so a class that wants timed changes overrides
    // it.
    return 0.0;
}

CError* CViewBaseState::onSetState(CAttrMap& args)
{
    if (CError* err = changeStates(stateArgument(args), StateChange::Set, /*immediate=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CViewBaseState::onUnsetState(CAttrMap& args)
{
    if (CError* err = changeStates(stateArgument(args), StateChange::Unset, /*immediate=*/false))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

// --- states

CError* CViewBaseState::registerViewState(const CString& name, CViewState* state)
{
    createStateData();
    stateData_->stateObjects[name] = state;
    // Only the names collected here are used. The values in the map are the state's, while the
    // loop below saves the view's own value under each name, the two duration names included.
    CAttrMap listed;
    if (CError* err = addViewState(state, listed))
        return CError::add(err, ZEL_HERE, getFullName());
    for (auto& entry : listed)
        stateData_->baseAttrs.get(entry.key).setText(getAttrString(entry.key));
    return nullptr;
}

CError* CViewBaseState::addViewState(CViewState* state, CAttrMap& out)
{
    out.clear();
    const CString& text = state->getAttrString(CString("state-attrs"));
    CStringArray names;
    // An empty text is not split at all, so `names` stays empty and the error below reports it.
    // Empty pieces are kept otherwise: "opacity", two blanks and "width" give three pieces, the
    // middle one empty, which the loop skips.
    if (!text.isEmpty())
        text.split(' ', names, /*skipEmpty=*/false, /*clear=*/true);
    if (names.isEmpty())
        return CError::add(nullptr, ZEL_HERE, getFullName(),
                           "@zelstr_CViewBaseState_addViewState_NoStateAttrs The state-attrs attribute is empty in %1",
                           state->getFullName());
    // The durations go in for every state, listed or not, which is why listing them in
    // "state-attrs" is refused as reserved.
    out.get(kDurationAttr).setDouble(state->getAttrDouble(CString(kDurationAttr)));
    out.get(kMorphDurationAttr).setDouble(state->getAttrDouble(CString(kMorphDurationAttr)));
    for (const CString& name : names) {
        if (isReservedStateAttr(name))
            return CError::add(
                nullptr, ZEL_HERE, getFullName(),
                "@zelstr_CViewBaseState_addViewState_ReservedStateName Reserved attribute name specified in "
                "state-attrs in %1",
                state->getFullName());
        // An empty piece (doubled blanks) names no attribute.
        if (!name.isEmpty())
            out.get(name).setText(state->getAttrString(name));
    }
    return nullptr;
}

void CViewBaseState::removeViewState(const CString& name)
{
    // The saved base values stay, so the next application writes the view's own values where this
    // state used to override them. Nothing is applied again here.
    if (stateData_ != nullptr)
        stateData_->stateObjects.remove(name);
}

CError* CViewBaseState::setState(const CString& names, bool immediate)
{
    return changeStates(names, StateChange::Set, immediate);
}

CError* CViewBaseState::unsetState(const CString& names, bool immediate)
{
    return changeStates(names, StateChange::Unset, immediate);
}

CError* CViewBaseState::changeStates(const CString& names, StateChange change, bool immediate)
{
    // Without a record the names are dropped, not remembered for later.
    if (stateData_ == nullptr || names.isEmpty())
        return nullptr;
    CStringArray pieces;
    splitNames(names, pieces);
    // Setting a name twice leaves one entry, and unsetting an absent one changes nothing. The
    // states are applied afterwards in either case, even when the set is the same as before.
    for (const CString& name : pieces) {
        if (change == StateChange::Set)
            stateData_->setStates[name] = true;
        else
            stateData_->setStates.remove(name);
    }
    if (CError* err = applyStates(immediate))
        return CError::add(err, ZEL_HERE, getFullName());
    return nullptr;
}

CError* CViewBaseState::toggleState(const CString& name, bool immediate)
{
    if (stateData_ == nullptr || name.isEmpty())
        return nullptr;
    // The lookup takes the whole text, while names are entered piece by piece. So "a b" is not
    // found even with both a and b set, and the call goes to setState, which sets each of them.
    CError* err = stateData_->setStates.contains(name) ? unsetState(name, immediate) : setState(name, immediate);
    return err != nullptr ? CError::add(err, ZEL_HERE, getFullName()) : nullptr;
}

CError* CViewBaseState::applyStates(bool immediate)
{
    if (stateData_ == nullptr || getStage() < kStageChildrenInitialised)
        return nullptr;
    // The number is raised before any setter runs, so an application started from inside one gets
    // a higher number and this one can tell that it was overtaken.
    const CApplication run{liveRef(), ++stateData_->applications};
    double duration = 0.0;
    double morphDuration = 0.0;
    if (CError* err = mergeSetStates(duration, morphDuration))
        return CError::add(err, ZEL_HERE, getFullName());
    // Zeroed after the merge, because the merge fills in both durations from the base values or a
    // state.
    if (immediate) {
        duration = 0.0;
        morphDuration = 0.0;
    }
    bool lookChanged = false;
    CError* err = applyMerged(duration, run, lookChanged);
    if (err == nullptr && lookChanged && isCurrent(run)) {
        // A copy: the morph's start may apply states again.
        const CStateLook look = stateData_->newLook;
        err = startLookMorph(look, morphDuration);
    }
    if (err == nullptr)
        return nullptr;
    // Checked before getFullName, which would read a destroyed view.
    if (!run.alive.isAlive()) {
        // The view went with its own application: nothing of it to name.
        CError::logAndRelease(CError::add(err, ZEL_HERE));
        return nullptr;
    }
    return CError::add(err, ZEL_HERE, getFullName());
}

bool CViewBaseState::isCurrent(const CApplication& run) const
{
    // The token is tested first: once the view is gone, stateData_ must not be read.
    return run.alive.isAlive() && stateData_->applications == run.number;
}

CError* CViewBaseState::mergeSetStates(double& duration, double& morphDuration)
{
    CStateData& data = *stateData_;
    // Every name a registered state lists is among the base names, so the
    // merged map keeps its names from one application to the next.
    copyAttrs(data.baseAttrs, data.merged);
    // These are the view's own durations, used when none of the set states has a registered
    // object.
    CAttrValue* baseDuration = data.baseAttrs.findValue(kDurationAttr);
    CAttrValue* baseMorphDuration = data.baseAttrs.findValue(kMorphDurationAttr);
    duration = baseDuration != nullptr ? baseDuration->getDouble(0.0) : 0.0;
    morphDuration = baseMorphDuration != nullptr ? baseMorphDuration->getDouble(0.0) : 0.0;

    // The key takes in every set name, even one without a state object, so two looks with
    // different sets differ although their values may be equal. Names "pressed" and "hover" give
    // "hover pressed" in whichever order they were set.
    CString& key = data.newLook.statesKey;
    key.clear();
    for (auto& set : data.setStates) {
        if (!key.isEmpty())
            key.appendChar(' ');
        key.append(set.key);
        CViewState** state = data.stateObjects.lookup(set.key);
        if (state == nullptr)
            continue;
        // The state's attributes are read afresh at each application, so a value changed on the
        // state object takes effect the next time states are applied.
        if (CError* err = addViewState(*state, data.stateAttrs))
            return CError::add(err, ZEL_HERE, getFullName());
        // Overwritten by each registered state in turn, so the last one in name order decides both
        // durations for the whole application.
        duration = (*state)->getAttrDouble(CString(kDurationAttr));
        morphDuration = (*state)->getAttrDouble(CString(kMorphDurationAttr));
        for (auto& entry : data.stateAttrs) {
            // The durations steer the application and are not laid over the view: `merged` keeps
            // the view's own values for these two names.
            if (isDurationKey(entry.key))
                continue;
            CAttrValue& target = data.merged.get(entry.key);
            const CString& text = entry.value.getString();
            // With the base value "a" and states giving "b", "/c" and "d" in name order, the
            // target goes from "a" to "ab", then "c", then "cd". Other attributes are simply
            // replaced, so the last state wins.
            if (entry.key == kColorStateAttr) {
                // Colour states add up in name order; "/" starts afresh.
                if (text.startsWith(CString("/"))) {
                    target.setText(text.substring(1));
                } else {
                    CString sum = target.getString();
                    sum.append(text);
                    target.setText(sum);
                }
            } else {
                target.assign(entry.value);
            }
        }
    }
    return nullptr;
}

CError* CViewBaseState::applyMerged(double duration, const CApplication& run, bool& lookChanged)
{
    CStateData& data = *stateData_;
    // Starts from the current look, so a part that no registered state lists keeps its present
    // value.
    data.newLook.colorState = data.currentLook.colorState;
    data.newLook.imageSetRange = data.currentLook.imageSetRange;
    for (auto& entry : data.merged) {
        if (entry.key == kColorStateAttr) {
            data.newLook.colorState = entry.value.getString();
            // Set whenever a look attribute is among the merged entries, even if its text is
            // unchanged; startLookMorph then compares the looks by their states key.
            lookChanged = true;
            continue;
        }
        if (entry.key == kImageSetRangeAttr) {
            data.newLook.imageSetRange = entry.value.getString();
            lookChanged = true;
            continue;
        }
        if (entry.key.isEmpty())
            continue;
        // Copies: a setter may apply states again, which refills the map.
        const CString name = entry.key;
        const CString text = entry.value.getString();
        CAttrMorph* morph = findMorph(name);
        // Either call can reach code that applies states again or destroys the view. The run is
        // checked before the loop advances, because the iterator belongs to a map in the record.
        CError* err = morph != nullptr ? startAttrMorph(*morph, name, text, duration) : setAttribute(name, text);
        if (err != nullptr)
            return CError::add(err, ZEL_HERE);
        // A later application (or the view's end) overtook this one.
        if (!isCurrent(run))
            return nullptr;
    }
    return nullptr;
}

// The result points into the record, so the caller needs a record and may use the pointer only
// while the view lives.
CViewBaseState::CAttrMorph* CViewBaseState::findMorph(const CString& attrName)
{
    if (attrName == "opacity")
        return &stateData_->opacityMorph;
    if (attrName == "width")
        return &stateData_->widthMorph;
    if (attrName == "height")
        return &stateData_->heightMorph;
    return nullptr;
}

// --- commands

CViewBaseState::CCommandList* CViewBaseState::findCommandList(const CString& event, bool create)
{
    if (stateData_ == nullptr)
        return nullptr;
    // Indexing inserts an empty list for a new event, whereas lookup leaves the map unchanged.
    return create ? &stateData_->commands[event] : stateData_->commands.lookup(event);
}

CError* CViewBaseState::addViewCommand(const CString& event, CViewCommand* command)
{
    // Comes first, as findCommandList answers null without a record, even when asked to create.
    createStateData();
    CCommandList* list = findCommandList(event, /*create=*/true);
    // A command added twice for one event is kept once, so it runs once each time.
    if (list->indexOf(command) < 0)
        list->add(command);
    return nullptr;
}

void CViewBaseState::removeViewCommand(const CString& event, CViewCommand* command)
{
    CCommandList* list = findCommandList(event, /*create=*/false);
    if (list == nullptr)
        return;
    const int32_t i = list->indexOf(command);
    if (i >= 0)
        list->removeAt(i);
    // Dropping the empty list ends the life of what `list` points to, which is why runCommand
    // looks its list up again after each command.
    if (list->isEmpty())
        stateData_->commands.remove(event);
}

CError* CViewBaseState::runCommand(const CString& event, CAttrMap* args)
{
    const CCommandList* list = findCommandList(event, /*create=*/false);
    if (list == nullptr || list->isEmpty())
        return nullptr;
    CViewCommand::CRunGuard guard{liveRef(), {}};
    // The count is read anew on each pass, so a command appended to this event during the run
    // still gets its turn.
    for (int32_t i = 0; list != nullptr && i < list->count(); ++i) {
        CViewCommand* command = (*list)[i];
        // The token is taken before the run, because afterwards the command may no longer exist to
        // be asked for one.
        guard.command = command->liveRef();
        CError* err = command->run(*this, args, guard);
        if (!guard.isIntact()) {
            // The view or the command went with the run: touch neither.
            if (err != nullptr)
                CError::logAndRelease(CError::add(err, ZEL_HERE));
            return nullptr;
        }
        if (err != nullptr)
            return CError::add(err, ZEL_HERE, getFullName());
        // Commands may have come or gone with the run.
        list = findCommandList(event, /*create=*/false);
    }
    return nullptr;
}

void CViewBaseState::bindClass(CClassInfo& info)
{
    CViewBasePlacement::bindClass(info);
    ZEL_BIND_EVENT_ARGS(info, CViewBaseState, "set-state", onSetState);
    // The render registration names its handler "timer", so this binding is what leads the
    // window's render events to onTimer.
    ZEL_BIND_EVENT(info, CViewBaseState, "timer", onTimer);
    ZEL_BIND_EVENT_ARGS(info, CViewBaseState, "unset-state", onUnsetState);
}

} // namespace zel
