/*
 * Carries changes of one parameter's values from a setter to whatever follows them. The setters
 * pack their input into a change record and hand it to `setValues`, which keeps the parameter
 * locked while it writes the current values and publishes the record. Publishing has a fixed
 * order: audio side, linked registry, the owner's listeners, then the filters. A definition gives
 * the storages their layout and defaults, and the typed setters return without effect until one is
 * bound. The list of registries showing a preset name is kept apart, under a mutex of its own.
 */
#include "Audio/Params/CAudioParam.h"

#include "Audio/Params/CAudioParamChangeNotice.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamRegistryHooks.h"
#include "Audio/Params/CAudioParamSourceListener.h"
#include "Audio/Params/CAudioParamUndoNotes.h"
#include "Core/CBuffer.h"
#include "Core/CLog.h"

#include <cstring>
#include <mutex>

namespace zel {

CAudioParam::CAudioParam() = default;

CAudioParam::~CAudioParam() = default;

CAudioParamChange CAudioParam::makeChange(int32_t group, int32_t first, int32_t count, bool setCount,
                                          const void* originator, const CAudioParamLayout& layout,
                                          const double* values, const CAudioParamData* items)
{
    CAudioParamChange change;
    change.group = group;
    change.firstElement = first;
    change.elementCount = count;
    change.setCount = setCount;
    change.originator = originator;
    change.layout = layout;
    // An empty record carries no value pointer, so whoever reads it must test the count before
    // touching `values`.
    change.values = count > 0 ? values : nullptr;
    change.items = items;
    return change;
}

void CAudioParam::attach(CAudioParamCollector* owner, const CString* name)
{
    owner_ = owner;
    name_ = name;
    // Guards on this parameter enter the owner's update section; without an owner there is no
    // section to enter.
    setUpdateSection(owner != nullptr ? &owner->updateGate() : nullptr);
}

void CAudioParam::logWithName(const char* text) const
{
    if (getName().isEmpty())
        logFormat("%s", text);
    else
        logFormat("%s // %s", text, getName().narrowCopy().c_str());
}

// --- the change path

bool CAudioParam::notesUndo(const CAudioParamChangeOptions& options) const
{
    // Without a definition nothing is noted, since only its storable or persistent flag makes a
    // change worth undoing.
    return options.undo != nullptr && definition_ != nullptr && (definition_->storable || definition_->persistent);
}

void CAudioParam::applyCurrent(const CAudioParamChange& change, const CAudioParamChangeOptions& options)
{
    if (!notesUndo(options)) {
        current_.applyChange(change);
        return;
    }
    // Both notes read `current_` itself, so the first must come before the write and the second
    // after it; swapped, undo would restore the new values.
    options.undo->recordBefore(getName(), change.group, current_, false);
    current_.applyChange(change);
    options.undo->recordAfter(getName(), change.group, current_, false);
}

void CAudioParam::setValues(const CAudioParamChange& change, const CAudioParamLock* outer,
                            const CAudioParamChangeOptions& options)
{
    // Nests in the caller's guard when there is one. It lives until the method returns, so
    // listeners and filters run before another thread can change the values again.
    CAudioParamLock guard;
    acquireParamLock(guard, this, outer);
    // Only a record for a single group in the layout already held can leave a gap. A group of 2
    // elements and a record starting at 5 would leave elements 2 to 4 undefined, so it takes the
    // detour; a record starting at 2 simply appends. The detour comes back through this method,
    // hence the return before anything is written or published here.
    if (!change.isEveryGroup() && change.isWellFormed() && current_.isLayoutValid() &&
        change.layout == current_.layout()) {
        const int32_t groupEnd = current_.elementCount(change.group);
        if (change.firstElement > groupEnd) {
            setValuesFromGroupEnd(change, groupEnd, guard, options);
            return;
        }
    }
    applyCurrent(change, options);
    publishChange(change, guard, options, true);
}

void CAudioParam::setValuesFromGroupEnd(const CAudioParamChange& change, int32_t groupEnd,
                                        const CAudioParamLock& guard, const CAudioParamChangeOptions& options)
{
    const int32_t esize = change.layout.elementSize;
    const int32_t gap = change.firstElement - groupEnd;
    // Sized in components, not elements. With a group end of 2, a first element of 5, one new
    // element and an element size of 2, the gap is 3 and the array holds (3 + 1) x 2 = 8 doubles.
    CArray<double, 8> values;
    values.resize((gap + change.elementCount) * esize);
    // Item data: the record's items keep their ids in the copy, the skipped
    // elements' default items are added after them.
    CAudioParamData items;
    if (change.layout.holdsItems() && change.items != nullptr)
        items.assign(*change.items);
    for (int32_t i = 0; i < gap; ++i) {
        // The default is looked up by its position in the group, not in the gap: with a group end
        // of 2, the first skipped element takes default 2.
        const double* vector = fallbackDefault(groupEnd + i);
        if (change.layout.holdsItems())
            values[i] = items.copyItemOrEmpty(CAudioParamData::idFromValue(vector[0]), &current_.dataItems(),
                                              change.layout.dataType);
        else
            std::memcpy(values.data() + i * esize, vector, size_t(esize) * sizeof(double));
    }
    // The new elements follow the gap. An empty record has null values and is skipped here, yet
    // the gap is still filled.
    if (change.elementCount > 0)
        std::memcpy(values.data() + gap * esize, change.values,
                    size_t(change.elementCount) * size_t(esize) * sizeof(double));

    CAudioParamChange extended = change;
    extended.firstElement = groupEnd;
    extended.elementCount = change.elementCount + gap;
    extended.values = values.data();
    extended.items = &items;
    // The extended record starts exactly at the group's end, so the second pass finds no gap and
    // the recursion stops there. Undo and publishing happen once, for the whole run.
    setValues(extended, &guard, options);
}

void CAudioParam::publishChange(const CAudioParamChange& change, const CAudioParamLock& guard,
                                const CAudioParamChangeOptions& options, bool toRegistry)
{
    // Exactly one route is taken. A caller's change list outranks the owner, so the caller decides
    // when those changes reach the audio side; without list or owner, only an immediate change
    // gets there.
    if (options.changeList != nullptr)
        options.changeList->add(this, change);
    else if (owner_ != nullptr)
        owner_->appendChange(this, change, options.immediate);
    else if (options.immediate)
        applyAudioChange(change);

    if (toRegistry && linkedRegistry_ != nullptr)
        linkedRegistry_->onSelectorChange(change, options);

    if (owner_ != nullptr) {
        // The guard travels with the notice and with the filter calls, so that receivers can nest
        // in it rather than lock the parameter afresh.
        CAudioParamChangeNotice notice(change.originator, this, change, guard, options);
        owner_->notify(&notice);
    }
    // By index: a filter may attach or detach filters while it runs.
    for (int32_t i = 0; i < filters_.count(); ++i)
        filters_[i]->onSourceChange(&guard, change, options);
}

// --- setters

void CAudioParam::setValue(int32_t group, double value, const void* originator, const CAudioParamLock* outer)
{
    CAudioParamLock guard;
    acquireParamLock(guard, this, outer);
    // Item layouts hold item ids in their values, so a plain number written there would be taken
    // for an id.
    if (definition_ == nullptr || !current_.isLayoutValid() || current_.layout().holdsItems())
        return;
    // Element 0 with its first component replaced (the others keep their
    // values when the element has several).
    const CAudioParamLayout layout = current_.layout();
    // For an element (0.2, 0.7), a value of 0.5 gives (0.5, 0.7). The copy is made under the
    // guard, so no other change can slip in between reading and writing.
    CArray<double, 8> element;
    element.resize(layout.elementSize);
    std::memcpy(element.data(), current_.element(group, 0), size_t(layout.elementSize) * sizeof(double));
    element[0] = value;

    // The count is set, so a group of several elements shrinks to this one.
    setValues(makeChange(group, 0, 1, true, originator != nullptr ? originator : this, layout, element.data(),
                         &current_.dataItems()),
              &guard, CAudioParamChangeOptions{});
}

void CAudioParam::setItemValue(int32_t group, int32_t element, const CAudioParamData& items, int32_t id,
                               ParamDataType type, const void* originator, const CAudioParamLock* outer,
                               const CAudioParamChangeOptions& options)
{
    CAudioParamLock guard;
    acquireParamLock(guard, this, outer);
    if (definition_ == nullptr || definition_->dataType != type)
        return;
    // Values travel as doubles, ids included. The id has meaning only together with `items`, which
    // is why both go into the same record.
    const double value = id;
    setValues(makeChange(group, element, 1, false, originator != nullptr ? originator : this,
                         definition_->getLayout(), &value, &items),
              &guard, options);
}

void CAudioParam::setString(int32_t group, int32_t element, const CString& text, const void* originator,
                            const CAudioParamLock* guard, const CAudioParamChangeOptions& options)
{
    // The item is made before the lock is taken.
    CAudioParamData items;
    const int32_t id = items.addString(text);
    setItemValue(group, element, items, id, ParamDataType::kString, originator, guard, options);
}

void CAudioParam::setRaw(int32_t group, int32_t element, CBuffer& bytes, const void* originator,
                         const CAudioParamLock* guard, const CAudioParamChangeOptions& options)
{
    CAudioParamData items;
    const int32_t id = items.addRaw(bytes);
    setItemValue(group, element, items, id, ParamDataType::kRaw, originator, guard, options);
}

CString CAudioParam::getString(int32_t group, int32_t element) const
{
    // Both types are tested because `setDefinition` assigns the definition before the current
    // values take its layout. In between, a number from the old layout could be mistaken for an
    // item id.
    if (definition_ == nullptr || definition_->dataType != ParamDataType::kString || !current_.isLayoutValid() ||
        current_.layout().dataType != ParamDataType::kString)
        return CString();
    return current_.dataItems().getString(current_.itemId(group, element));
}

// --- definition

void CAudioParam::setDefinition(const CAudioParamInfo& info, const CAudioParamLock* outer,
                                const CAudioParamChangeOptions& options)
{
    CAudioParamLock guard;
    acquireParamLock(guard, this, outer);
    // Compared by name and layout, not by address: an equal description in another object keeps
    // the pointer already held, and the current values are not reset to defaults.
    if (definition_ != nullptr && definition_->fullName == info.fullName &&
        definition_->getLayout() == info.getLayout())
        return;
    definition_ = &info;
    // Cleared first, so a link from the previous definition does not survive. Only float
    // parameters with one component get a new one, and an object of another type leaves it null.
    linkedRegistry_ = nullptr;
    if (!info.registryName.isEmpty() && info.isFloat() && info.elementSize == 1 && owner_ != nullptr)
        linkedRegistry_ = dynamic_cast<CAudioParamRegistryHooks*>(owner_->findObject(info.registryName));

    // Group 0 of the definition's defaults re-initialises both storages
    // (group 9999); every further default group is set explicitly.
    const CAudioParamStorage& defaults = info.getDefaultValues();
    // The undo record is left out, so loading defaults adds no undo notes; the caller's change
    // list and immediate flag still apply.
    const CAudioParamChangeOptions load{nullptr, options.changeList, options.immediate};
    for (int32_t g = 0; g < defaults.groupCount(); ++g) {
        const CAudioParamChange change =
            makeChange(g == 0 ? CAudioParamChange::kEveryGroup : g, 0, defaults.elementCount(g), true, this,
                       info.getLayout(), defaults.groupValues(g), &defaults.dataItems());
        // The current values go through the full change path, while `defaults_` is written
        // silently. Three default groups give the records every group, 1 and 2.
        setValues(change, &guard, load);
        defaults_.applyChange(change);
    }
}

bool CAudioParam::resolveDefinition(const CAudioParamRemapRules& rules, const CAudioParamLock* outer,
                                    const CAudioParamChangeOptions& options)
{
    CAudioParamLock guard;
    acquireParamLock(guard, this, outer);
    if (definition_ != nullptr)
        return true;
    const CAudioParamInfo* info = findDefinition(getName(), rules);
    if (info == nullptr)
        return false;
    setDefinition(*info, &guard, options);
    return true;
}

const CAudioParamInfo* CAudioParam::findDefinition(const CString& name, const CAudioParamRemapRules& rules)
{
    CObject* shared = CObject::getSharedObject();
    if (shared == nullptr)
        return nullptr;
    // A rule swaps the prefix: from "a." to "b." turns "a.gain" into "b.gain". A matching rule
    // whose target is no parameter definition does not end the search; the next rule is tried.
    for (const CAudioParamRemapRule* rule : rules) {
        if (!name.startsWith(rule->from))
            continue;
        const CString defName = CString::concat(rule->to, name.substring(int32_t(rule->from.length())));
        if (auto* def = dynamic_cast<CAudioParamDef*>(shared->findObject(defName)))
            return &def->getInfo();
    }
    return nullptr;
}

// --- filters

void CAudioParam::addFilter(CAudioParamSourceListener* filter, const CAudioParamLock* outer)
{
    CAudioParamLock guard;
    acquireParamLock(guard, this, outer);
    filters_.add(filter);
    // Nothing to introduce yet. The filter is already listed, so it hears the defaults when a
    // definition is bound.
    if (definition_ == nullptr)
        return;
    // The present state, written straight through: the fallback defaults as a
    // change of every group, then each group.
    const CAudioParamChangeOptions immediate{nullptr, nullptr, true};
    const CAudioParamLayout layout = definition_->getLayout();
    // Called on the new filter directly, so listeners and the other filters hear nothing. The
    // guard spans all the calls, which therefore describe one consistent state.
    filter->onSourceChange(&guard,
                           makeChange(CAudioParamChange::kEveryGroup, 0, current_.defaultVectorCount(), true, this,
                                      layout, current_.defaults(), &current_.dataItems()),
                           immediate);
    for (int32_t g = 0; g < current_.groupCount(); ++g)
        filter->onSourceChange(&guard,
                               makeChange(g, 0, current_.elementCount(g), true, this, layout, current_.groupValues(g),
                                          &current_.dataItems()),
                               immediate);
}

void CAudioParam::removeFilter(CAudioParamSourceListener* filter, const CAudioParamLock* outer)
{
    CAudioParamLock guard;
    acquireParamLock(guard, this, outer);
    // Takes out one entry; a filter that is not listed changes nothing.
    const int32_t i = filters_.indexOf(filter);
    if (i >= 0)
        filters_.removeAt(i);
}

// --- registries

void CAudioParam::addRegistry(CAudioParamRegistryHooks* registry)
{
    // Guards only the registry list; the parameter's own lock is not taken.
    std::lock_guard<std::recursive_mutex> hold(registryListMutex_);
    if (registries_.indexOf(registry) < 0)
        registries_.add(registry);
}

void CAudioParam::removeRegistry(CAudioParamRegistryHooks* registry)
{
    std::lock_guard<std::recursive_mutex> hold(registryListMutex_);
    const int32_t i = registries_.indexOf(registry);
    if (i >= 0)
        registries_.removeAt(i);
}

void CAudioParam::setPresetNameUser(const CAudioParamLock* changedGuard, int32_t group, CAudioParamUndoNotes* undo)
{
    (void)changedGuard; // the caller holds this parameter; the names are other parameters
    std::lock_guard<std::recursive_mutex> hold(registryListMutex_);
    if (definition_ == nullptr)
        return;
    for (CAudioParamRegistryHooks* registry : registries_) {
        CAudioParam* presetName = registry->presetNameParam();
        if (presetName == nullptr)
            continue;
        // Skipped unless the parameter is storable, or is global and this registry stores global
        // parameters. One change can therefore mark the preset name of one registry and leave
        // another's alone.
        if (!definition_->storable && !(registry->isGlobalParamStorable() && definition_->global))
            continue;
        presetName->markPresetUser(group, this, undo);
    }
}

void CAudioParam::markPresetUser(int32_t group, const void* originator, CAudioParamUndoNotes* undo)
{
    const CString user("User");
    CAudioParamLock guard;
    acquireParamLock(guard, this, nullptr);
    // An early return when the name already reads "User" keeps repeated edits from adding undo
    // notes and notices each time.
    if (definition_ == nullptr || definition_->dataType != ParamDataType::kString ||
        getString(group, 0) == user)
        return;
    CAudioParamData items;
    const double id = items.addString(user);
    // The caller's undo record is passed on, so undoing the edit can also bring back the preset
    // name. The count is not set, so further elements of the group stay.
    setValues(makeChange(group, 0, 1, false, originator, definition_->getLayout(), &id, &items), &guard,
              CAudioParamChangeOptions{undo, nullptr, false});
}

} // namespace zel
