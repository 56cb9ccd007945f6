#pragma once
// Main thread only: every operation runs under the undo mutex. Lock order:
// a registry's mutex, then the undo mutex, then the collector's mutex, the
// parameters' guards and the audio environment's spin lock (taken by undo
// and redo steps).
//
// The undo history of one plug-in instance, and the base of the audio-side
// interface object, which sets the collector and overrides
// `onHistoryChanged` to send the history to the editor. The history is a
// list of records (CAudioParamUndoRecord) and a position: the first
// `position` records are applied, the rest can be redone. A submitted record
// drops the redo tail, may merge into the record just before the position,
// and drops the oldest record when the list is full.
//
//   history->submit(record);                 // takes the record
//   history->setHistoryPos(n, true);        // undo or redo up to position n
//
// Attribute: "undo-count-max", the most records kept (5 or more; anything
// smaller keeps 4).

#include "Core/CArray.h"
#include "Core/CMemPool.h"
#include "Core/CObject.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CAudioParamCollector;
class CAudioParamUndoRecord;
class CStringArray;

class CAudioParamUndo : public CObject {
public:
    // The smallest maximum count, and the smallest "undo-count-max" used as
    // given.
    static constexpr uint32_t kDefaultCountMax = 4;
    static constexpr uint32_t kLeastGivenCountMax = 5;

    // The records and the position. The registries keep one per program
    // while another program is current (`takeHistory`, `putHistory`).
    class CHistory : public CZelMemAllocator {
    public:
        CHistory() = default;
        // Destroys the records, last first.
        ~CHistory();
        CHistory(const CHistory&) = delete;
        CHistory& operator=(const CHistory&) = delete;

        // Destroys the records from `from` to the end, last first.
        void truncate(int32_t from);

        CArray<CAudioParamUndoRecord*, 8> records; // owned
        uint32_t position = 0;
    };

    CAudioParamUndo();
    ~CAudioParamUndo() override;

    // Base initialisation, then the maximum count.
    CError* init() override;

    // Takes the record: destroys it when it noted nothing or merged into the
    // record just before the position; otherwise it replaces the redo tail,
    // the oldest record goes when the list is full, and `onHistoryChanged`
    // follows.
    void submit(CAudioParamUndoRecord* record);
    // "Undo history start" and the titles of the records, in order.
    void getHistory(CStringArray& titles, uint32_t& position);
    // Undoes or redoes records until the position is `target`; nothing for a
    // target out of range, at the position or without a collector. The
    // collector's hold section is open around the undo mutex, so the
    // notifications that listeners queue while the steps run are delivered
    // after the mutex is released.
    void setHistoryPos(int32_t target, bool notify);

    // After a submit that added a record and after a move of the position
    // (when asked); under the undo mutex. Empty here.
    virtual void onHistoryChanged();

    // --- for the registries' program histories and A/B (under the undo mutex)
    std::recursive_mutex& undoMutex() { return mutex_; }
    // The current list, taken out (the history is then empty); may be null.
    CHistory* takeHistory();
    // Destroys the current list and makes `history` (may be null) current.
    void putHistory(CHistory* history);
    // A deep copy of the current list (records, position), or null when
    // there is none; the history itself is left as it is.
    CHistory* copyHistory();

    CAudioParamCollector* getCollector() const { return collector_; }
    void setCollector(CAudioParamCollector* collector) { collector_ = collector; }
    uint32_t getCountMax() const { return countMax_; }

private:
    // The steps of `setHistoryPos` inside the undo mutex.
    void moveTo(int32_t target, bool notify);

    std::recursive_mutex mutex_;
    CAudioParamCollector* collector_ = nullptr;
    uint32_t countMax_ = kDefaultCountMax;
    CHistory* history_ = nullptr; // owned; null until the first submit
};

} // namespace zel
