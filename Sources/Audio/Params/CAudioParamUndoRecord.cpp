/*
 * Keeps the parameter values from before and after an action so that they can be written back
 * later. Each parameter name maps to its snapshots, and a snapshot holds both states of one group
 * plus its own copies of the items they refer to. A before note creates a snapshot; an after note
 * normally only fills one, so the before note of a change has to come first. Undo and redo share
 * one path that turns the snapshots into ordinary parameter changes, collected in a single list.
 * Whenever an after state is replaced, its items are released before the new ones are copied.
 */
#include "Audio/Params/CAudioParamUndoRecord.h"

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamChangeOptions.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamStorage.h"

namespace zel {

namespace {

constexpr int32_t kEveryGroup = CAudioParamChange::kEveryGroup;

// What a note takes from a storage: `count` elements at `values`.
struct CState {
    const double* values = nullptr;
    int32_t count = 0;
};

// A group's elements, or for group 9999 the fallback default vectors; none
// for an empty note, a storage without layout or a group it lacks.
CState stateOf(const CAudioParamStorage& storage, int32_t group, bool emptyGroup)
{
    if (emptyGroup || !storage.isLayoutValid())
        return {};
    if (group == kEveryGroup)
        return {storage.defaults(), storage.defaultVectorCount()};
    // The range test comes first so that the element count is asked only for a group the storage
    // has. A missing group and a group without elements both give a count of 0.
    if (group >= storage.groupCount() || storage.elementCount(group) < 1)
        return {};
    return {storage.groupValues(group), storage.elementCount(group)};
}

// Copies a state into `out`; item ids become ids of copies in `items`.
void copyState(const CState& state, const CAudioParamLayout& layout, const CAudioParamData* source,
               CArray<double, 8>& out, CAudioParamData& items)
{
    // Values are stored flat: 3 elements of size 2 give 6 doubles. An id means something only
    // within its own item set, so for string and raw data each value is replaced by the id of the
    // copy made in `items`.
    const int32_t n = state.count * layout.elementSize;
    out.resize(n);
    for (int32_t i = 0; i < n; ++i)
        out[i] = layout.holdsItems() ? double(items.copyItemOrEmpty(CAudioParamData::idFromValue(state.values[i]),
                                                                    source, layout.dataType))
                                     : state.values[i];
}

// Releases the items a noted state refers to.
void releaseState(const CArray<double, 8>& values, const CAudioParamLayout& layout, CAudioParamData& items)
{
    if (!layout.holdsItems())
        return;
    // The array keeps its ids, which are stale from here on, so the callers refill it with
    // `copyState` straight away.
    for (double id : values)
        items.releaseItem(CAudioParamData::idFromValue(id));
}

} // namespace

CAudioParamUndoRecord::CAudioParamUndoRecord(const CString& title, bool mergeable, uint32_t mergeId)
    : title_(title), mergeable_(mergeable), mergeId_(mergeId)
{
}

CAudioParamUndoRecord::~CAudioParamUndoRecord() = default;

CAudioParamUndoRecord* CAudioParamUndoRecord::copy() const
{
    // The caller owns the new record.
    auto* record = new CAudioParamUndoRecord(title_, mergeable_, mergeId_);
    for (const auto& node : entries_) {
        CEntry& entry = record->entries_[node.key];
        for (const CSnapshot* snapshot : node.value) {
            CSnapshot* copied = entry.add();
            copied->group = snapshot->group;
            copied->layout = snapshot->layout;
            copied->beforeCount = snapshot->beforeCount;
            copied->afterCount = snapshot->afterCount;
            copied->before = snapshot->before;
            copied->after = snapshot->after;
            // The before and after arrays were copied as they are, ids included, so the item
            // copies must keep the same ids for those values to resolve.
            copied->items.assign(snapshot->items);
        }
    }
    return record;
}

int32_t CAudioParamUndoRecord::snapshotCount() const
{
    int32_t n = 0;
    for (const auto& node : entries_)
        n += node.value.count();
    return n;
}

CAudioParamUndoRecord::CSnapshot* CAudioParamUndoRecord::findSnapshot(const CEntry& entry, int32_t group)
{
    for (CSnapshot* snapshot : entry)
        if (snapshot->group == group)
            return snapshot;
    return nullptr;
}

// --- noting

void CAudioParamUndoRecord::noteBefore(CEntry& entry, int32_t group, const CAudioParamStorage& values,
                                       bool emptyGroup)
{
    if (findSnapshot(entry, group) != nullptr)
        return;
    // A snapshot is added even when the group has no elements. Its count of 0 is what lets undo
    // write the group back as empty.
    CSnapshot* snapshot = entry.add();
    snapshot->group = group;
    snapshot->layout = values.layout();
    const CState state = stateOf(values, group, emptyGroup);
    snapshot->beforeCount = state.count;
    copyState(state, snapshot->layout, &values.dataItems(), snapshot->before, snapshot->items);
}

void CAudioParamUndoRecord::noteAfter(CSnapshot& snapshot, const CAudioParamStorage& values, bool emptyGroup)
{
    // The after values share the snapshot's one layout with the before values, so values of
    // another layout cannot be stored here. The after state noted earlier then stays.
    if (!(values.layout() == snapshot.layout))
        return;
    releaseState(snapshot.after, snapshot.layout, snapshot.items);
    const CState state = stateOf(values, snapshot.group, emptyGroup);
    snapshot.afterCount = state.count;
    copyState(state, snapshot.layout, &values.dataItems(), snapshot.after, snapshot.items);
}

void CAudioParamUndoRecord::noteEveryGroupBefore(CEntry& entry, const CAudioParamStorage& values, bool emptyGroup)
{
    // With three groups this notes up to four snapshots: the defaults and groups 0 to 2. Groups
    // the action has already noted keep their first state.
    noteBefore(entry, kEveryGroup, values, emptyGroup);
    if (emptyGroup || !values.isLayoutValid())
        return;
    for (int32_t g = 0; g < values.groupCount(); ++g)
        noteBefore(entry, g, values, false);
}

void CAudioParamUndoRecord::noteEveryGroupAfter(CEntry& entry, const CAudioParamStorage& values, bool emptyGroup)
{
    // The change dropped every group it did not set: each noted group gets
    // its state now, and a group that did not exist before is noted as empty
    // before.
    for (CSnapshot* snapshot : entry)
        noteAfter(*snapshot, values, emptyGroup);
    if (emptyGroup || !values.isLayoutValid())
        return;
    // If groups 0 and 1 were noted and the storage now has 0, 1 and 2, only group 2 gets here
    // without a snapshot. It is noted with a before count of 0 and its present values as after.
    for (int32_t g = 0; g < values.groupCount(); ++g) {
        if (findSnapshot(entry, g) != nullptr)
            continue;
        noteBefore(entry, g, values, true);
        // The search above found nothing, so `noteBefore` has just appended the snapshot, and it
        // is the last one.
        noteAfter(*entry[entry.count() - 1], values, false);
    }
}

void CAudioParamUndoRecord::recordBefore(const CString& name, int32_t group, const CAudioParamStorage& values,
                                         bool emptyGroup)
{
    CEntry& entry = entries_[name];
    if (group == kEveryGroup)
        noteEveryGroupBefore(entry, values, emptyGroup);
    else
        noteBefore(entry, group, values, emptyGroup);
}

void CAudioParamUndoRecord::recordAfter(const CString& name, int32_t group, const CAudioParamStorage& values,
                                        bool emptyGroup)
{
    // A lookup rather than `[]`, so that an after note without a before note does not create an
    // entry.
    CEntry* entry = entries_.lookup(name);
    if (entry == nullptr)
        return;
    if (group == kEveryGroup) {
        noteEveryGroupAfter(*entry, values, emptyGroup);
        return;
    }
    if (CSnapshot* snapshot = findSnapshot(*entry, group))
        noteAfter(*snapshot, values, emptyGroup);
}

// --- merging

bool CAudioParamUndoRecord::merge(const CAudioParamUndoRecord& newer)
{
    // Equal counts plus a match for each name mean both records hold the same parameters.
    // Snapshots are compared by position, so groups noted as 0, 1 do not merge with groups noted
    // as 1, 0. The mergeable flag and the merge id are not looked at here.
    if (entries_.count() != newer.entries_.count())
        return false;
    for (const auto& node : entries_) {
        const CEntry* other = newer.entries_.lookup(node.key);
        if (other == nullptr || other->count() != node.value.count())
            return false;
        for (int32_t i = 0; i < node.value.count(); ++i) {
            const CSnapshot& mine = *node.value[i];
            const CSnapshot& theirs = *(*other)[i];
            if (mine.group != theirs.group || mine.afterCount != theirs.afterCount || !(mine.layout == theirs.layout))
                return false;
        }
    }
    // Writing starts only after every comparison has passed, which is what leaves this record
    // untouched on false. A change from 0.2 to 0.5 merged with one from 0.5 to 0.8 becomes 0.2 to
    // 0.8. The after counts were found equal, so `afterCount` needs no update.
    for (const auto& node : entries_) {
        const CEntry& other = *newer.entries_.lookup(node.key);
        for (int32_t i = 0; i < node.value.count(); ++i) {
            CSnapshot& mine = *node.value[i];
            const CSnapshot& theirs = *other[i];
            releaseState(mine.after, mine.layout, mine.items);
            copyState({theirs.after.data(), theirs.afterCount}, mine.layout, &theirs.items, mine.after, mine.items);
        }
    }
    return true;
}

// --- undo and redo

void CAudioParamUndoRecord::undo(CAudioParamCollector* collector) const
{
    apply(collector, Side::before);
}

void CAudioParamUndoRecord::redo(CAudioParamCollector* collector) const
{
    apply(collector, Side::after);
}

void CAudioParamUndoRecord::apply(CAudioParamCollector* collector, Side side) const
{
    if (collector == nullptr)
        return;
    // One list gathers the changes of all parameters, so they are handed over together after the
    // loop.
    CAudioParamChangeList* list = CAudioParamCollector::newChangeList();
    const CAudioParamChangeOptions options{nullptr, list, false};
    for (const auto& node : entries_) {
        CAudioParam* param = collector->getSharedParam(node.key);
        // The every-group snapshot first: its change drops the groups that
        // the other snapshots then set.
        for (bool everyGroupPass : {true, false}) {
            for (const CSnapshot* snapshot : node.value) {
                // Snapshots lie in the order of their first note, so the defaults need not come
                // first. An action that changed group 2 and then every one of four groups holds 2,
                // 9999, 0, 1, 3. The first pass takes only 9999, the second the rest in their
                // order.
                if ((snapshot->group == kEveryGroup) != everyGroupPass)
                    continue;
                const bool before = side == Side::before;
                CAudioParamChange change;
                change.group = snapshot->group;
                change.firstElement = 0;
                change.elementCount = before ? snapshot->beforeCount : snapshot->afterCount;
                change.setCount = true;
                change.originator = this;
                change.layout = snapshot->layout;
                // A noted count of 0 goes out with null values.
                change.values = change.elementCount > 0 ? (before ? snapshot->before : snapshot->after).data() : nullptr;
                change.items = &snapshot->items;
                param->setValues(change, nullptr, options);
            }
        }
    }
    collector->handOverChanges(list);
    CAudioParamCollector::freeChangeList(list);
}

} // namespace zel
