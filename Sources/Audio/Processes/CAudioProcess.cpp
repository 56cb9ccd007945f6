// Records, state evaluation and the per-block steps of the container; the
// rebuild of its connections and run order is in CAudioProcessRebuild.cpp.
#include "Audio/Processes/CAudioProcess.h"

#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessLinkStateDef.h"
#include "Audio/Processes/CAudioProcessNamedParam.h"

namespace zel {

namespace {

constexpr const char* kNodeTag = "audio:modNode";

// A state parameter's value at (group, element): element 0 / group 0 of a
// single-element / single-group parameter, the fallback defaults where the
// group holds no such element, `invalid` without a valid layout.
double readStateValue(const CAudioParamStorage* values, uint32_t group, uint32_t element, double invalid)
{
    // Only the dimensions that the layout marks as single are forced to 0: group 2, element 5 of a
    // single-group parameter reads (0, 5).
    if (values == nullptr || !values->isLayoutValid())
        return invalid;
    const CAudioParamLayout& layout = values->layout();
    return values->value(layout.singleGroup ? 0 : int32_t(group), layout.singleElement ? 0 : int32_t(element), 0);
}

} // namespace

// --- state records

CAudioProcess::CLinkStateRec::CLinkStateRec(uint32_t group, const CAudioProcessLinkStateDef* definition)
    : group_(group)
    , definition_(definition)
{
}

bool CAudioProcess::CLinkStateRec::update()
{
    const double value = values_ == nullptr || !values_->isLayoutValid()
                             ? double(kUnknownState)
                             : values_->value(values_->layout().singleGroup ? 0 : int32_t(group_), 0, 0);
    // Rounding keeps small movements from causing a rebuild: a value going from 1.0 to 1.2 stays
    // state 1, while 1.8 becomes state 2. Without a valid layout the result is `kUnknownState`,
    // which is also the initial state, so a parameter that has no values yet reports no change.
    const int32_t state = nearestInt(value);
    if (state == state_)
        return false;
    state_ = state;
    return true;
}

CAudioProcess::CBypassStateRec::CBypassStateRec(uint32_t group, const CAudioProcessBypassStateDef* definition)
    : group_(group)
    , definition_(definition)
{
}

bool CAudioProcess::CBypassStateRec::isOn(uint32_t element) const
{
    // A parameter without a valid layout counts as 0.0 here, and the definition then decides what
    // that means for the state.
    const double first = readStateValue(first_, group_, element, 0.0);
    const double second = hasSecond_ ? readStateValue(second_, group_, element, 0.0) : 0.0;
    return definition_->isOnFor(first, hasSecond_, second);
}

// --- the container

CAudioProcess::CAudioProcess()
{
    // Marks the container as a composite, so the base passes its wiring on to its children instead
    // of opening connections for the container itself.
    setHasOwnConnections(false);
}

CAudioProcess::~CAudioProcess()
{
    // The children still point at each other and at this container's
    // forwards: unwire everything before anything is destroyed.
    CAudioProcessBase::disconnect();
    // Every child is disconnected in a pass of its own before the first is deleted, because a
    // child may still refer to one that comes later in the list. The records themselves are owned
    // by `names_`; only their processes are deleted here.
    for (CChildRecord* record : records_)
        if (record->process != nullptr)
            record->process->disconnect();
    for (CChildRecord* record : records_)
        destroyProcess(record);
    for (CLinkStateRec* record : linkStates_)
        delete record;
    for (CBypassStateRec* record : bypassStates_)
        delete record;
}

const CAudioProcessDef& CAudioProcess::containerDef() const
{
    return *static_cast<const CAudioProcessDef*>(getDefinition());
}

// Only records and parameter bindings are made here; the children's processes come later, in the
// rebuild that `update` runs. A failure returns at once and leaves the records added so far, which
// the destructor cleans up.
CError* CAudioProcess::init()
{
    const CString& path = getPath() != nullptr ? *getPath() : CString::empty();
    if (dynamic_cast<const CAudioProcessDef*>(getDefinition()) == nullptr)
        return CError::add(nullptr, ZEL_HERE, path,
                           "@zelstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class "
                           "supplied.");
    const CAudioProcessDef& definition = containerDef();
    for (const CAudioProcessDefBase* child : definition.childDefinitions()) {
        if (child->isPrototype())
            continue;
        if (CError* err = addProcess(child, child->getName()))
            return CError::add(err, ZEL_HERE, path);
    }
    for (const CAudioProcessLinkStateDef* stateDef : definition.linkStates()) {
        auto* record = new CLinkStateRec(getGroupIndex(), stateDef);
        linkStates_.add(record);
        bindStateParam(stateDef->getParamName(), record->slot());
        rebuildNeeded_ = true;
    }
    for (const CAudioProcessBypassStateDef* stateDef : definition.bypassStates()) {
        auto* record = new CBypassStateRec(getGroupIndex(), stateDef);
        bypassStates_.add(record);
        // Bypass parameter names are resolved against the container's path, whereas the link state
        // names above are bound exactly as the definition gives them.
        bindStateParam(CAudioProcessDefBase::resolvePath(stateDef->getParamName(), path), record->firstSlot());
        // `secondSlot` also marks the state as having a second parameter, so it must not be called
        // when the name is empty.
        if (!stateDef->getSecondParamName().isEmpty())
            bindStateParam(CAudioProcessDefBase::resolvePath(stateDef->getSecondParamName(), path),
                           record->secondSlot());
        // The table finds a state by id. If two definitions share an id, the later one takes the
        // entry, while both stay in `bypassStates_` and are watched for changes.
        bypassTable_[stateDef->getId()] = record;
        rebuildNeeded_ = true;
    }
    return nullptr;
}

void CAudioProcess::bindStateParam(const CString& fullName, const CParamSlot& slot)
{
    bindNamedParam(*this, fullName, slot, EParamReach::Own, EParamReach::Own);
}

CError* CAudioProcess::addProcess(const CAudioProcessDefBase* definition, const CString& name)
{
    bool inserted = false;
    // The name is entered first, so a duplicate is detected before a record is allocated and the
    // existing child is left as it was.
    auto* node = names_.findOrInsert(name, &inserted);
    if (!inserted)
        return CError::add(nullptr, ZEL_HERE, getPath() != nullptr ? *getPath() : CString::empty(),
                           "@zelstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.", name);
    auto* record = new CChildRecord();
    // The path is the container's, a dot and the name: `main.fx` with child `eq` gives
    // `main.fx.eq`. A container without a path gives `.eq`.
    record->path = CString::concat(getPath() != nullptr ? *getPath() : CString::empty(), ".");
    record->path.append(name);
    record->node = definition->getTag() == kNodeTag;
    record->definition = definition;
    node->value = record;
    records_.add(record);
    rebuildNeeded_ = true;
    return nullptr;
}

bool CAudioProcess::deactivateProcess(const CString& name)
{
    CChildRecord* record = childByName(name);
    if (record == nullptr)
        return false;
    // The record is only marked here. It may still have a running process and connections, so its
    // removal waits for the rebuild.
    record->active = false;
    ++pendingRemovals_;
    rebuildNeeded_ = true;
    return true;
}

const CAudioProcess::CChildRecord* CAudioProcess::findRecord(const CString& name) const
{
    return childByName(name);
}

CAudioProcess::CChildRecord* CAudioProcess::childByName(const CString& name) const
{
    CChildRecord* const* found = names_.lookup(name);
    return found != nullptr ? *found : nullptr;
}

void CAudioProcess::update()
{
    // Each link state must be updated, even after one has changed, because `update` also stores
    // the new value. The bypass loop below may stop at the first change, since `isChanged` only
    // reads.
    for (CLinkStateRec* record : linkStates_)
        if (record->update())
            rebuildNeeded_ = true;
    bool bypassChanged = false;
    for (const CBypassStateRec* record : bypassStates_)
        bypassChanged = bypassChanged || record->isChanged();
    rebuildNeeded_ = rebuildNeeded_ || bypassChanged;
    // Runs before the test below, so a rebuild requested in this step happens in the same update.
    finishBypassFades();
    if (rebuildNeeded_) {
        // Cleared before the work starts, so a request raised while the rebuild runs is kept for
        // the next update.
        rebuildNeeded_ = false;
        if (bypassChanged)
            startBypassFades();
        rebuild();
        noteBypassed();
        // Must be set before the pending fade is started: otherwise `beginOutputFade` would only
        // store the request again instead of passing it to the children.
        built_ = true;
        if (outputFadePending_) {
            outputFadePending_ = false;
            beginOutputFade(pendingFade_, pendingFadeSeconds_);
        }
    }
}

void CAudioProcess::process()
{
    // Gathering can run the update step, and with it a rebuild, so the run order is read only
    // afterwards. The forwards have handed the inputs on by then, which lets the container drop
    // its own references before the children work.
    gatherInputs();
    releaseBuffers();
    for (CAudioProcessBase* child : runOrder_)
        child->process();
}

void CAudioProcess::reset()
{
    CAudioProcessBase::reset();
    for (CAudioProcessBase* child : runOrder_)
        child->reset();
}

bool CAudioProcess::beginOutputFade(EOutputFade direction, double seconds)
{
    // Before the first rebuild there are no children to ask, so the request is stored and accepted
    // without knowing whether they can fade. A second call before that rebuild replaces the first.
    if (!built_) {
        outputFadePending_ = true;
        pendingFade_ = direction;
        pendingFadeSeconds_ = seconds;
        return true;
    }
    bool faded = false;
    for (const CSourceEntry& entry : outputSources_) {
        if (entry.current < 1 || entry.source == nullptr || entry.source->process == nullptr)
            return false; // the container's input reaches its outputs unfaded
        if (!entry.source->process->beginOutputFade(direction, seconds))
            return false;
        faded = true;
    }
    // Stays false when nothing feeds the outputs, so the caller learns that no fade was started.
    return faded;
}

void CAudioProcess::disconnect()
{
    // The children in use are unwired first, then the container's own targets, output children and
    // forwards.
    for (auto* node = inUse_.first(); node != nullptr; node = CInUseTable::next(node))
        if (node->key != nullptr && node->key->process != nullptr)
            node->key->process->disconnect();
    CAudioProcessBase::disconnect();
}

void CAudioProcess::destroyProcess(CChildRecord* record)
{
    delete record->process;
    // The record outlives its process; the null marks it as having none, so a later rebuild can
    // create a new one.
    record->process = nullptr;
}

} // namespace zel
