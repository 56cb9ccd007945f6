// The undo-group messages of the interface base: a client opens a group
// ("create-undo-data"), its changes note their previous values into the
// group's record and begin one host edit per element, and the group is
// submitted to the history or dropped; either way every begun edit ends once.

#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamUndoRecord.h"
#include "Other/CParamInterfaceBase.h"

#include <mutex>

namespace zel {

// Open undo groups sit in undoData_ under the id the client sent, each with its record and the set
// of elements whose host edit has begun. Create, remove and submit read their whole payload before
// they take undoMutex(), so a message that fails to read changes no group. beginEdits fills the
// set, and endParamEdits walks it just before the group is deleted. On submit the record outlives
// its group and goes on to submit(); a dropped group takes its record with it. The two history
// handlers read one number and pass it on.
void CParamInterfaceBase::endParamEdits(COpenUndo& open)
{
    // A key holds the group in its low 32 bits and the element in its high 32 bits:
    // 0x0000000500000002 ends element 5 of group 2. The set is not emptied here, so a second call
    // for the same group would end its edits twice.
    for (auto& entry : open.edits)
        for (auto& key : entry.value.keys)
            endParamEdit(entry.value.param, int32_t(uint32_t(key.key)), int32_t(uint32_t(key.key >> 32)));
}

void CParamInterfaceBase::dropOpenUndo(COpenUndo* open)
{
    endParamEdits(*open);
    delete open->record;
    delete open;
}

void CParamInterfaceBase::beginEdits(COpenUndo& open, CAudioParam* param, const CAudioParamChange& change)
{
    CEditSet& edits = open.edits[param->getName()];
    edits.param = param;
    // Counting in 64 bits keeps the end from overflowing when the range touches the largest
    // int32_t. First element 4 with count 3 visits 4, 5 and 6; count 0 visits none.
    for (int64_t e = change.firstElement; e < int64_t(change.firstElement) + change.elementCount; ++e) {
        bool inserted = false;
        // An element changed again within the group is already in the set, so its host edit is not
        // begun a second time.
        edits.keys.findOrInsert(editKey(change.group, int32_t(e)), &inserted);
        if (inserted)
            beginParamEdit(param, change.group, int32_t(e));
    }
}

CError* CParamInterfaceBase::onCreateUndoData()
{
    CParamMessageReader& in = payloadReader();
    int32_t id = 0;
    CString title;
    bool mergeable = false;
    uint32_t mergeId = 0;
    CError* error = in.readI32(id);
    error = error ? error : in.readString(title);
    error = error ? error : in.readFlag(mergeable);
    error = error ? error : in.readU32(mergeId);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());

    auto* open = new COpenUndo();
    open->record = new CAudioParamUndoRecord(title, mergeable, mergeId);
    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    // The reference leads into the map itself: null for a new id, otherwise the old group, whose
    // pointer is stale after the drop until the new one is stored.
    COpenUndo*& slot = undoData_[id];
    // A group still open under the id ends its host edits before it goes, so
    // that none stays open.
    if (slot != nullptr)
        dropOpenUndo(slot);
    slot = open;
    return nullptr;
}

CError* CParamInterfaceBase::onRemoveUndoData()
{
    int32_t id = 0;
    if (CError* error = payloadReader().readI32(id))
        return CError::add(error, ZEL_HERE, getFullName());
    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    COpenUndo* open = nullptr;
    if (auto* node = undoData_.find(id)) {
        open = node->value;
        undoData_.erase(node);
    }
    if (open != nullptr)
        dropOpenUndo(open);
    return nullptr;
}

CError* CParamInterfaceBase::onSubmitUndoData()
{
    CParamMessageReader& in = payloadReader();
    int32_t id = 0;
    CString title;
    CError* error = in.readI32(id);
    error = error ? error : in.readString(title);
    if (error != nullptr)
        return CError::add(error, ZEL_HERE, getFullName());
    std::lock_guard<std::recursive_mutex> hold(undoMutex());
    auto* node = undoData_.find(id);
    // An id without an open group is no error: the message is accepted and its title ignored.
    if (node == nullptr)
        return nullptr;
    COpenUndo* open = node->value;
    undoData_.erase(node);
    endParamEdits(*open);
    if (!title.isEmpty())
        open->record->setTitle(title);
    // The record is taken out first because the group that points to it is deleted before the
    // submit.
    CAudioParamUndoRecord* record = open->record;
    delete open;
    submit(record);
    return nullptr;
}

CError* CParamInterfaceBase::onRequestUndoHistory()
{
    uint32_t clientId = 0;
    if (CError* error = payloadReader().readU32(clientId))
        return CError::add(error, ZEL_HERE, getFullName());
    sendUndoHistory(clientId);
    return nullptr;
}

CError* CParamInterfaceBase::onSetUndoHistoryPos()
{
    int32_t position = 0;
    if (CError* error = payloadReader().readI32(position))
        return CError::add(error, ZEL_HERE, getFullName());
    setHistoryPos(position, true);
    return nullptr;
}

} // namespace zel
