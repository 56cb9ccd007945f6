/*
 * Keeps a list of undo records and a position that parts the applied ones from those that can be
 * redone. submit adds or merges a record at the position, and setHistoryPos walks the position
 * through the list, calling undo or redo on each record it passes. Whole lists can be taken out,
 * put back or copied. The mutex is recursive, so an override of onHistoryChanged, which runs under
 * it, can call getHistory.
 */
#include "Audio/Params/CAudioParamUndo.h"

#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamUndoRecord.h"
#include "Core/CStringArray.h"

#include <utility>

namespace zel {

// --- the list

CAudioParamUndo::CHistory::~CHistory()
{
    truncate(0);
}

void CAudioParamUndo::CHistory::truncate(int32_t from)
{
    // Going from the end means a removal never shifts a record still to be visited.
    for (int32_t i = records.count() - 1; i >= from; --i) {
        delete records[i];
        records.removeAt(i);
    }
}

// --- the history

CAudioParamUndo::CAudioParamUndo() = default;

CAudioParamUndo::~CAudioParamUndo()
{
    delete history_;
}

CError* CAudioParamUndo::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    const int32_t given = getAttrInt(CString("undo-count-max"));
    // A given 5 is used as it is, while 4, 0 or -3 give kDefaultCountMax. Comparing as signed
    // keeps a negative value from turning into a huge count.
    countMax_ = given >= int32_t(kLeastGivenCountMax) ? uint32_t(given) : kDefaultCountMax;
    return nullptr;
}

void CAudioParamUndo::onHistoryChanged()
{
}

void CAudioParamUndo::submit(CAudioParamUndoRecord* record)
{
    if (record == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (record->snapshotCount() == 0) {
        delete record; // the action changed nothing
        return;
    }
    if (history_ == nullptr)
        history_ = new CHistory();
    CHistory& history = *history_;

    if (history.position >= 1 && record->isMergeable()) {
        CAudioParamUndoRecord* last = history.records[int32_t(history.position) - 1];
        if (last->isMergeable() && last->getMergeId() == record->getMergeId() && last->merge(*record)) {
            delete record;
            return;
        }
    }
    // Once the tail is gone, the record count equals the position. With a maximum of 4 and 4
    // applied records, record 0 goes, the position drops to 3, and the new record brings it back
    // to 4.
    history.truncate(int32_t(history.position));
    // Full: the oldest goes, so the position stays at the count.
    while (history.records.count() > 0 && uint32_t(history.records.count()) >= countMax_) {
        delete history.records[0];
        history.records.removeAt(0);
        --history.position;
    }
    ++history.position;
    history.records.add(record);
    onHistoryChanged();
}

void CAudioParamUndo::getHistory(CStringArray& titles, uint32_t& position)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    titles.clear();
    titles.add("Undo history start");
    position = 0;
    if (history_ == nullptr)
        return;
    // The start entry comes first, so position is also the index of the title of the last applied
    // record.
    for (const CAudioParamUndoRecord* record : history_->records)
        titles.add(record->getTitle());
    position = history_->position;
}

void CAudioParamUndo::setHistoryPos(int32_t target, bool notify)
{
    // The hold is raised before the undo mutex and left after it: what the
    // steps' listeners queue (a registry's rename of its current program,
    // which takes the registry's mutex) runs outside the undo mutex, since
    // registries take their mutex before the undo mutex, never after.
    CAudioParamCollector* collector = collector_;
    if (collector != nullptr)
        collector->enterHold();
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        moveTo(target, notify);
    }
    if (collector != nullptr)
        collector->leaveUpdate(CAudioUpdateKind::hold);
}

void CAudioParamUndo::moveTo(int32_t target, bool notify)
{
    if (target < 0 || history_ == nullptr || collector_ == nullptr)
        return;
    CHistory& history = *history_;
    if (target > history.records.count() || uint32_t(target) == history.position)
        return;
    // At most one of the two loops runs. From 1 to 3, records 1 and 2 are redone; from 3 to 1,
    // records 2 and 1 are undone, so the position drops before each undo.
    while (history.position < uint32_t(target)) {
        history.records[int32_t(history.position)]->redo(collector_);
        ++history.position;
    }
    while (history.position > uint32_t(target)) {
        --history.position;
        history.records[int32_t(history.position)]->undo(collector_);
    }
    if (notify)
        onHistoryChanged();
}

CAudioParamUndo::CHistory* CAudioParamUndo::takeHistory()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return std::exchange(history_, nullptr);
}

void CAudioParamUndo::putHistory(CHistory* history)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // The list passed in must not be the current one, which is deleted here.
    delete std::exchange(history_, history);
}

CAudioParamUndo::CHistory* CAudioParamUndo::copyHistory()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (history_ == nullptr)
        return nullptr;
    auto* copy = new CHistory();
    for (const CAudioParamUndoRecord* record : history_->records)
        copy->records.add(record->copy());
    copy->position = history_->position;
    return copy;
}

} // namespace zel
