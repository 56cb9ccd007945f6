#pragma once
// Main thread: a record is filled inside the lock guards of the changes that
// note it (before it is in any history), and merged, undone and redone under
// the undo history's mutex.
//
// One entry of an instance's undo history: a title for the history list and,
// for each parameter the action changed, a snapshot of each touched group
// before and after the action. The runtime parameters fill it through
// `recordBefore` and `recordAfter` (CAudioParamUndoNotes) while the action's
// changes are made; undo and redo write the noted values back as one batch,
// which reaches the audio thread in one chunk.
//
//   CAudioParamUndoRecord* record = new CAudioParamUndoRecord(CString("Gain"), true, kGainDrag);
//   param->setValues(change, nullptr, {.undo = record});
//   history->submit(record);                    // the history owns it now
//
// A change of every group (group 9999) re-initialises the parameter's
// fallback defaults and drops its groups, so it is noted as a snapshot of the
// fallback defaults (group 9999) plus one of every group; undo and redo write
// the defaults snapshot first, then the groups.

#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamLayout.h"
#include "Audio/Params/CAudioParamUndoNotes.h"
#include "Core/CArray.h"
#include "Core/CMemPool.h"
#include "Core/CObjArray.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class CAudioParamCollector;
class CAudioParamStorage;

class CAudioParamUndoRecord final : public CAudioParamUndoNotes, public CZelMemAllocator {
public:
    // The merge id of records that never merge.
    static constexpr uint32_t kNoMergeId = 0xFFFFFFFFu;

    // One group of one parameter, before and after the action. For string
    // and raw data the values are ids of the snapshot's own items.
    struct CSnapshot {
        int32_t group = 0;
        CAudioParamLayout layout;
        int32_t beforeCount = 0;
        int32_t afterCount = 0;
        CArray<double, 8> before;
        CArray<double, 8> after;
        CAudioParamData items;
    };
    // The snapshots of one parameter, in the order of their first change.
    using CEntry = CObjArray<CSnapshot>;
    using CEntryMap = CTreeMap<CString, CEntry>;

    CAudioParamUndoRecord(const CString& title, bool mergeable = false, uint32_t mergeId = kNoMergeId);
    ~CAudioParamUndoRecord();
    CAudioParamUndoRecord(const CAudioParamUndoRecord&) = delete;
    CAudioParamUndoRecord& operator=(const CAudioParamUndoRecord&) = delete;

    // Only the first note of a group counts as its state before the action.
    void recordBefore(const CString& name, int32_t group, const CAudioParamStorage& values, bool emptyGroup) override;
    // Replaces the group's state after the action; nothing for a group not
    // noted before, or when the storage's layout is no longer the snapshot's.
    void recordAfter(const CString& name, int32_t group, const CAudioParamStorage& values, bool emptyGroup) override;

    // Folds a newer record that touched exactly the same parameters and
    // groups, with the same counts after, into this one: this record keeps
    // its before states and takes the newer one's after states. False
    // leaves both records as they were.
    bool merge(const CAudioParamUndoRecord& newer);

    // A deep copy: title, merge flag and id, and every snapshot with its own
    // copies of the items (same ids).
    CAudioParamUndoRecord* copy() const;

    // Write the before (undo) or after (redo) states back through the
    // parameters' `setValues`, gathered in one list handed to the collector.
    void undo(CAudioParamCollector* collector) const;
    void redo(CAudioParamCollector* collector) const;

    const CString& getTitle() const { return title_; }
    // A title given when the record is submitted replaces the one given
    // when it was opened.
    void setTitle(const CString& title) { title_ = title; }
    bool isMergeable() const { return mergeable_; }
    uint32_t getMergeId() const { return mergeId_; }
    // Snapshots over all parameters (0: the action changed nothing).
    int32_t snapshotCount() const;
    // The snapshots of a parameter, or null.
    const CEntry* findEntry(const CString& name) const { return entries_.lookup(name); }
    const CEntryMap& entries() const { return entries_; }

private:
    enum class Side { before, after };

    static CSnapshot* findSnapshot(const CEntry& entry, int32_t group);
    // The first note of a group; a group noted already is left alone.
    static void noteBefore(CEntry& entry, int32_t group, const CAudioParamStorage& values, bool emptyGroup);
    // The state after, when the storage still has the snapshot's layout.
    static void noteAfter(CSnapshot& snapshot, const CAudioParamStorage& values, bool emptyGroup);
    // Group 9999: the fallback defaults and every group.
    static void noteEveryGroupBefore(CEntry& entry, const CAudioParamStorage& values, bool emptyGroup);
    static void noteEveryGroupAfter(CEntry& entry, const CAudioParamStorage& values, bool emptyGroup);
    void apply(CAudioParamCollector* collector, Side side) const;

    CString title_;
    bool mergeable_;
    uint32_t mergeId_;
    CEntryMap entries_;
};

} // namespace zel
