/*
 * Keeps a process's audio modules in step with its input format and parameters. Modules sit in
 * slots, one for the whole port or one per channel id, and retired modules wait in a spare list
 * for reuse. init binds the declared parameters; update then either rebuilds the slots after a
 * format change or hands changed parameters to the modules they concern, directly or by way of a
 * crossfade that keeps a second module running. The steps in between mostly set dirty flags, from
 * which update and reset bring the run list up to date at their end.
 */
#include "Audio/Processes/CAudioProcessTerminal.h"

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Params/CAudioParamAllocDef.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Core/CLog.h"

#include <cmath>

namespace zel {

namespace {

// Nearest integer, halves away from zero.
int32_t roundHalfAway(double v)
{
    // The negative branch mirrors the positive one: 2.5 gives floor(3.0) = 3, and -2.5 gives
    // -floor(3.0) = -3.
    return v >= 0.0 ? int32_t(std::floor(v + 0.5)) : -int32_t(std::floor(0.5 - v));
}

} // namespace

CAudioProcessTerminalBase::CAudioProcessTerminalBase() = default;

// A module belongs either to the spare list or to one slot, as module or fadedOut, so it is
// deleted once. The run list and the list of fading slots only borrow.
CAudioProcessTerminalBase::~CAudioProcessTerminalBase()
{
    for (int32_t i = spares_.count() - 1; i >= 0; --i)
        delete spares_[i];
    for (int32_t i = slots_.count() - 1; i >= 0; --i) {
        CModuleSlot* slot = slots_[i];
        delete slot->fadedOut;
        delete slot->module;
        delete slot;
    }
}

// The module parameters and options of a definition from the product data:
// its allocations in ascending index, "xfade-length", "is-smooth-update" and
// "is-terminal-whole".
void CAudioProcessTerminalBase::takeDefinition(const CAudioProcessDefBase& definition)
{
    // Attribute reads resolve lazily in the object; the definition itself is
    // not changed.
    auto& object = const_cast<CAudioProcessDefBase&>(definition);
    options_.crossfadeSeconds = object.getAttrDouble(CString("xfade-length"));
    options_.smoothUpdate = definition.isSmoothUpdate();
    options_.wholePort = definition.isTerminalWhole();
    // Starting from an empty table lets init run again without doubling the declarations.
    decls_.clear();
    for (const auto& node : definition.allocations()) {
        const CAudioParamAllocDef* alloc = node.value;
        // The leading dot makes the name relative: findParamInfo gets it as it is, while fullName
        // puts the process path in front when there is one.
        const CString relative = CString::concat(".", alloc->getParamName());
        CModuleParamDecl decl;
        decl.id = node.key;
        decl.fullName = getPath() != nullptr ? CString::concat(*getPath(), relative) : relative;
        decl.info = definition.findParamInfo(relative);
        decl.smooth = alloc->isSmoothUpdate();
        decl.allGroups = alloc->usesAllGroups();
        decl.allElements = alloc->usesAllElements();
        decls_.push_back(decl);
    }
}

CError* CAudioProcessTerminalBase::init()
{
    if (getDefinition() != nullptr)
        takeDefinition(*getDefinition());
    // Stays -1 without parameters, which makes placeModule size changedFlags to zero entries.
    highestId_ = -1;
    params_.resize(int32_t(decls_.size()));
    // Bindings keep the addresses of the entries: the table never moves.
    for (int32_t i = 0; i < params_.count(); ++i) {
        const CModuleParamDecl& decl = decls_[size_t(i)];
        // Storage and change word start empty and are filled through the binding, which is given
        // their addresses.
        params_[i] = {decl.id, 0, uint8_t(decl.smooth), uint8_t(decl.allGroups), nullptr};
        if (decl.id > highestId_)
            highestId_ = decl.id;
        bindParam(decl.fullName, {&params_[i].storage, &params_[i].changeWord},
                  decl.allGroups ? EParamReach::All : EParamReach::Own,
                  decl.allElements ? EParamReach::All : EParamReach::Own, decl.info);
    }
    runList_.clear();
    runListDirty_ = 0;
    // NaN needs its own test: std::max with NaN as its first argument returns NaN, because the
    // comparison is false, and the fade length would then be computed from it.
    crossfadeSeconds_ = std::isnan(options_.crossfadeSeconds) ? kMinCrossfadeSeconds
                                                               : std::max(options_.crossfadeSeconds, kMinCrossfadeSeconds);
    return nullptr;
}

// Gives the caller the storage pointer as it stands at the time of the call. For an id that was
// not declared, *result is left untouched and the failure is only logged.
void CAudioProcessTerminalBase::regModuleParam(int32_t id, const CAudioParamStorage** result)
{
    for (const CModuleParam& p : params_) {
        if (p.id == id) {
            *result = p.storage;
            return;
        }
    }
    const CString* path = getPath();
    if (path != nullptr && !path->isEmpty()) {
        const CString name = path->narrowCopy();
        logFormat("regModuleParam error %i // %s", id, name.c_str());
    } else {
        logFormat("regModuleParam error %i", id);
    }
}

void CAudioProcessTerminalBase::findParamSlots(CAudioProcessChannel* const** out,
                                               CAudioProcessChannel* const* const* channels, int32_t n,
                                               int32_t port) const
{
    // Without such a port the results are null, as they are for a null input.
    const CInputPort* p = findPort(port);
    for (int32_t k = 0; k < n; ++k) {
        out[k] = nullptr;
        const CAudioProcessChannel* c = channels[k] != nullptr ? *channels[k] : nullptr;
        if (p == nullptr || c == nullptr)
            continue;
        CAudioProcessChannel* const* sameGroup = nullptr;
        for (int32_t j = 0; j < p->channelCount; ++j) {
            const CAudioProcessChannel& r = p->records[j];
            if (r.group != c->group)
                continue;
            if (r.channel == c->channel) {
                out[k] = &p->refs[j];
                break;
            }
            // Remembers a record of the right group as a fallback, used only for a single request.
            // If group 1 has channels 0 and 1 and channel 2 is asked for, one request gets the
            // record of channel 1, the last seen, while the same request among several gets null.
            sameGroup = &p->refs[j];
        }
        if (out[k] == nullptr && n == 1)
            out[k] = sameGroup;
    }
}

// --- slots and modules

CAudioModule* CAudioProcessTerminalBase::placeModule()
{
    // A spare comes back with its registrations and old contents; newSlot sets its group and
    // channel, and buildSlots then sets it up like a new one.
    if (!spares_.isEmpty()) {
        CAudioModule* module = spares_[spares_.count() - 1];
        spares_.removeAt(spares_.count() - 1);
        return module;
    }
    CAudioModule* module = createModule();
    module->terminal = this;
    module->context = getContext();
    module->pool = getPool();
    module->element = getElementIndex();
    // One entry per id up to the highest, so ids 0, 2 and 5 need 6 entries. The table has to be
    // sized and nulled before registerParams, and init must have set highestId_ before the first
    // module is made.
    module->changedFlags.resize(highestId_ + 1);
    for (uint8_t*& flag : module->changedFlags)
        flag = nullptr;
    module->registerParams();
    return module;
}

// Moves a module to the spares and nulls the caller's pointer, so that ownership passes over and
// the slot cannot free it as well. A null pointer is ignored.
void CAudioProcessTerminalBase::retire(CAudioModule*& module)
{
    if (module != nullptr) {
        spares_.add(module);
        module = nullptr;
    }
}

CAudioProcessTerminalBase::CModuleSlot* CAudioProcessTerminalBase::newSlot(uint32_t groupIndex, int32_t channelId)
{
    auto* slot = new CModuleSlot();
    slot->module = placeModule();
    slot->module->group = groupIndex;
    slot->module->channel = channelId;
    slots_.add(slot);
    return slot;
}

// The slot must not be in crossfading_ any more, since that list holds bare slot pointers; update
// cancels the fades before it calls buildSlots.
void CAudioProcessTerminalBase::removeSlot(int32_t index)
{
    CModuleSlot* slot = slots_[index];
    retire(slot->fadedOut);
    retire(slot->module);
    delete slot;
    slots_.removeAt(index);
}

void CAudioProcessTerminalBase::buildSlots()
{
    CArray<CAudioModule*, 8> added;
    CInputPort* port = port0();
    if (options_.wholePort) {
        // The single slot is made once and kept over later format changes; only its inputs are
        // gathered again, up to kMaxInputs of them.
        if (slots_.isEmpty())
            added.add(newSlot(getGroupIndex(), CAudioModule::kWholePort)->module);
        CAudioModule& module = *slots_[0]->module;
        module.inputCount = 0;
        for (int32_t k = 0; port != nullptr && k < port->channelCount && k < CAudioModule::kMaxInputs; ++k)
            module.inputs[module.inputCount++] = &port->refs[k];
    } else {
        buildPerChannelSlots(added);
    }
    // Outputs are derived from the inputs, so this follows the gathering, and init comes after it
    // so that a module starts with its rate, latency and outputs already set.
    for (CModuleSlot* slot : slots_)
        configureOutputs(*slot->module);
    for (CAudioModule* module : added)
        module->init();
    runListDirty_ = 1;
}

void CAudioProcessTerminalBase::buildPerChannelSlots(CArray<CAudioModule*, 8>& added)
{
    struct Entry {
        bool present;
        uint32_t group;
        int32_t position;
    };
    Entry table[kMaxChannelIds] = {};
    CInputPort* port = port0();
    for (int32_t k = 0; port != nullptr && k < port->channelCount; ++k) {
        const int32_t id = port->records[k].channel;
        if (id < 0 || id >= kMaxChannelIds) {
            logFormat("CAudioProcessTerminal: channel id %d refused; a terminal takes ids 0 to %d", id,
                      kMaxChannelIds - 1);
            continue;
        }
        // Indexed by channel id, so a repeated id overwrites the earlier one: id 3 at positions 1
        // and 4 ends up with position 4 and that record's group.
        table[id] = {true, port->records[k].group, k};
    }
    bool hasSlot[kMaxChannelIds] = {};
    for (int32_t i = 0; i < slots_.count();) {
        CAudioModule& module = *slots_[i]->module;
        const int32_t id = module.channel;
        // A slot whose channel id is still present keeps its module, even if the channel has moved
        // to another position or group. The others are removed, and the index then stays put
        // because the next slot moves up.
        if (id >= 0 && id < kMaxChannelIds && table[id].present) {
            module.group = table[id].group;
            module.inputs[0] = &port->refs[table[id].position];
            module.inputCount = 1;
            hasSlot[id] = true;
            ++i;
        } else {
            removeSlot(i);
        }
    }
    for (int32_t id = 0; id < kMaxChannelIds; ++id) {
        if (!table[id].present || hasSlot[id])
            continue;
        CModuleSlot* slot = newSlot(table[id].group, id);
        // The port cannot be null here, because an entry is present only if it was read from the
        // port.
        slot->module->inputs[0] = &port->refs[table[id].position];
        slot->module->inputCount = 1;
        added.add(slot->module);
    }
}

// Outputs mirror the inputs, at the process's input latency.
void CAudioProcessTerminalBase::configureOutputs(CAudioModule& module) const
{
    module.sampleRate = getInputSampleRate();
    module.inputLatency = getInputLatency();
    // An input whose reference is null still gets an output, with channel and group 0, so output k
    // keeps matching input k.
    module.outputCount = module.inputCount;
    for (int32_t k = 0; k < module.inputCount; ++k) {
        const CAudioProcessChannel* c = *module.inputs[k];
        CAudioModuleOutput& out = module.outputs[k];
        out.channel = c != nullptr ? c->channel : 0;
        out.group = c != nullptr ? c->group : 0;
        out.latency = getInputLatency();
    }
}

// --- parameters

void CAudioProcessTerminalBase::markChanged(CAudioModule& module, int32_t id)
{
    // The per-id flag is set only where the module has one; paramsChanged is raised regardless, so
    // the module is still picked up by the update.
    if (id >= 0 && id < module.changedFlags.count() && module.changedFlags[id] != nullptr)
        *module.changedFlags[id] = 1;
    module.paramsChanged = 1;
}

void CAudioProcessTerminalBase::clearIdFlags(CAudioModule& module)
{
    for (uint8_t* flag : module.changedFlags)
        if (flag != nullptr)
            *flag = 0;
}

// Every parameter, as after a format change.
void CAudioProcessTerminalBase::readAllParams(CAudioModule& module)
{
    // reconfigure is raised only around this updateParams call, which lets a module tell a full
    // setup from a plain parameter change. The flags are cleared afterwards so that the next
    // update reports new changes only.
    for (const CModuleParam& p : params_)
        markChanged(module, p.id);
    module.reconfigure = 1;
    module.paramsChanged = 1;
    module.updateParams();
    module.reconfigure = 0;
    module.paramsChanged = 0;
    clearIdFlags(module);
}

// Marks the modules each change concerns; true when the update is smooth and
// something changed.
bool CAudioProcessTerminalBase::applyParamChanges()
{
    bool changed = false;
    bool smooth = options_.smoothUpdate;
    for (const CModuleParam& p : params_) {
        if (p.changeWord == 0)
            continue;
        for (CModuleSlot* slot : slots_) {
            CAudioModule& module = *slot->module;
            bool concerned = p.allGroups != 0;
            if (!concerned) {
                const bool groupZero = p.storage == nullptr || !p.storage->isLayoutValid() ||
                                       p.storage->layout().singleGroup;
                // A change word has one bit per group, numbered modulo 32: a module in group 35
                // looks at bit 3. Without a valid layout, or with a single group, bit 0 speaks for
                // all modules.
                const uint32_t bit = groupZero ? 0u : module.group % 32u;
                concerned = (p.changeWord >> bit) & 1u;
            }
            if (concerned)
                markChanged(module, p.id);
        }
        changed = true;
        // One smooth parameter among the changed ones makes the whole pass smooth, including
        // modules it does not concern.
        smooth = smooth || p.smooth != 0;
    }
    if (!changed)
        return false;
    for (CModuleSlot* slot : slots_) {
        CAudioModule& module = *slot->module;
        if (module.paramsChanged == 0)
            continue;
        if (!smooth) {
            module.updateParams();
            module.reconfigure = 0;
            module.paramsChanged = 0;
        } else if (slot->crossfading != 0) {
            // A slot that is already fading cannot start another fade, so the change is noted and
            // retireCrossfades begins the next fade once this one has finished.
            slot->pending = 1;
            module.paramsChanged = 0;
        } else if (startCrossfade(*slot)) {
            crossfading_.add(slot);
        }
    }
    // Cleared only after all slots have been served, since updateParams may read the flags.
    for (CModuleSlot* slot : slots_)
        clearIdFlags(*slot->module);
    return true;
}

// --- the update step

void CAudioProcessTerminalBase::update()
{
    if (isFormatChanged()) {
        // Fades end first because buildSlots may delete slots that crossfading_ still points to.
        cancelCrossfades();
        buildSlots();
        republish_ = 1;
        dropTimedFlags();
        // A fade of 0.0125 seconds at 44100 Hz gives 551.25 and so 551 samples. It depends on the
        // rate and is therefore recomputed with each new format.
        crossfadeLength_ = roundHalfAway(getInputSampleRate() * crossfadeSeconds_);
        for (CModuleSlot* slot : slots_)
            readAllParams(*slot->module);
    } else {
        applyParamChanges();
    }
    // Runs after the parameter changes, so a fade that has finished and was marked pending just
    // above starts its successor in this same update.
    retireCrossfades();
    if (republish_ != 0) {
        republish_ = 0;
        // A republish also settles a pending rebuild of the output list, so only one of the two
        // branches runs.
        outputListDirty_ = 0;
        publishFormat();
    } else if (outputListDirty_ != 0) {
        outputListDirty_ = 0;
        rebuildOutputList();
    }
    // Last, because building slots and ending fades both raise this flag. A module that has gone
    // to the spares would otherwise still be in the run list.
    if (runListDirty_ != 0) {
        runListDirty_ = 0;
        rebuildRunList();
    }
}

// Clears the fade state and sends the outgoing module to the spares. It does not touch
// crossfading_; the callers remove the entry themselves.
void CAudioProcessTerminalBase::endCrossfade(CModuleSlot& slot)
{
    slot.crossfading = 0;
    slot.finished = 0;
    slot.pending = 0;
    slot.oscillators.clear();
    retire(slot.fadedOut);
    runListDirty_ = 1;
}

void CAudioProcessTerminalBase::cancelCrossfades()
{
    for (CModuleSlot* slot : crossfading_)
        endCrossfade(*slot);
    crossfading_.clear();
}

void CAudioProcessTerminalBase::retireCrossfades()
{
    for (int32_t i = 0; i < crossfading_.count();) {
        CModuleSlot& slot = *crossfading_[i];
        // An unfinished fade stays. A finished one without a pending change ends, and one with a
        // pending change goes straight into the next fade, keeping its entry if that starts.
        if (slot.finished == 0) {
            ++i;
        } else if (slot.pending == 0) {
            endCrossfade(slot);
            crossfading_.removeAt(i);
        } else if (startCrossfade(slot)) {
            ++i;
        } else {
            crossfading_.removeAt(i);
        }
    }
}

void CAudioProcessTerminalBase::reset()
{
    CAudioProcessBase::reset();
    // A bypass fade ends where it was going.
    if (bypassMix_ == EBypassMix::kFromInput)
        bypassMix_ = EBypassMix::kNone;
    else if (bypassMix_ == EBypassMix::kToInput)
        bypassMix_ = EBypassMix::kInputOnly;
    // Stops the bypass fade itself, after its end state has been settled above.
    bypassFadeStarting_ = false;
    bypassFadeLeft_ = 0;
    dropTimedFlags();
    for (CModuleSlot* slot : slots_)
        slot->module->reset();
    cancelCrossfades();
    // Cancelling fades retires modules that the run list may still name, so it is rebuilt here and
    // does not wait for the next update.
    if (runListDirty_ != 0) {
        runListDirty_ = 0;
        rebuildRunList();
    }
}

void CAudioProcessTerminalBase::rebuildRunList()
{
    runList_.clear();
    for (CModuleSlot* slot : slots_) {
        runList_.add(slot->module);
        // During a fade both modules run. With two slots, one of them fading, the list holds three
        // modules and the closing null.
        if (slot->crossfading != 0 && slot->fadedOut != nullptr)
            runList_.add(slot->fadedOut);
    }
    // The null marks the end, so count() is one more than the number of modules.
    runList_.add(nullptr);
}

void CAudioProcessTerminalBase::rebuildOutputList()
{
    outputCount_ = 0;
    for (CModuleSlot* slot : slots_) {
        CAudioModule& module = *slot->module;
        for (int32_t k = 0; k < module.outputCount; ++k) {
            // When the table is full the records entered so far stay valid and the remaining
            // outputs are left out.
            if (outputCount_ == kMaxOutputRecords) {
                logFormat("CAudioProcessTerminal: output record refused; a terminal has at most %d outputs",
                          kMaxOutputRecords);
                return;
            }
            // Records point into the modules, so the list has to be rebuilt when a slot gets
            // another module.
            outputRecords_[outputCount_++] = &module.outputs[k];
        }
    }
}

} // namespace zel
