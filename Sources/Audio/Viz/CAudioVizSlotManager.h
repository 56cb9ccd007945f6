#pragma once
// Shared by every instance of the process. Producers (each instance's audio
// thread) push, expire, claim and release and take their pending listens;
// consumers (each instance's main thread) add and remove listens and take new
// data; names change on whichever thread changes a naming parameter.
// Locks: the table mutex guards the name entries and the names version; each
// slot's data mutex guards its owner, its data map and every reference count
// of a record in it; its listen mutex guards only its pending listen map, so
// a consumer never waits for a producer's data work. The table mutex is never
// taken while a slot mutex is held, and no path holds two slot mutexes.
// Audio thread: `pushData` and `expireData` take one data mutex each and
// allocate one pooled item at most; records are serialised outside every lock.
//
// The export-slot table: 48 numbered slots through which one instance exports
// its visualisation data to the editors of the other instances, with the
// names under which the slots are shown. The visualisation collector of an
// instance that joins takes an instance number (from 1), claims the slots its
// export parameter selects and pushes copies of its records there; another
// instance's collector takes what its editor listens to, newest first, each
// record once per consumer. A record is removed when as many consumers as
// the owner expected took it, or 0.75 s of the owner's audio time after it
// was pushed.
//
// The one table of the process is reached through CVizExportTable.h.

#include "Core/CArray.h"
#include "Core/CMemPool.h"
#include "Core/CObjArray.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CAudioVizData;
class CError;
class COutputStream;

class CAudioVizSlotManager : public CZelMemAllocator {
public:
    static constexpr int32_t kSlotCount = 48;
    static constexpr int32_t kNoOwner = -1;
    // Items older than this (owner's audio time, seconds) are expired.
    static constexpr double kExpirySeconds = 0.75;

    // One exported record waiting for its consumers.
    struct CItem {
        double time = 0.0;               // owner's running audio time when pushed
        CAudioVizData* record = nullptr; // one reference
        CArray<uint32_t, 16> consumedBy; // instance numbers that took it
        uint32_t needed = 0;             // consumers the owner expected
        CItem* next = nullptr;           // towards the tail (newer)
        CItem* previous = nullptr;       // towards the head (older)
    };
    // Oldest item at the head, newest at the tail.
    struct CQueue {
        CItem* head = nullptr;
        CItem* tail = nullptr;
    };
    using CDataMap = CTreeMap<CString, CQueue>;
    using CCountMap = CTreeMap<CString, int32_t>;
    // Slot index -> shown name.
    using CNameMap = CTreeMap<int32_t, CString>;
    struct CNameEntry {
        int32_t instance = 0;
        CString name;
    };

    struct CSlot {
        std::recursive_mutex dataMutex;
        std::recursive_mutex listenMutex;
        CCountMap* pendingListens = nullptr; // listen mutex; what consumers asked since the owner looked
        CCountMap* activeListens = nullptr;  // the owner's running sums; only the owner's audio thread
        int32_t owner = kNoOwner;            // data mutex
        CObjArray<CNameEntry> names;         // table mutex; the first entry's name is shown
        CDataMap* data = nullptr;            // data mutex; created on first push
    };

    // Records taken for one consumer, newest first.
    using CRecordList = CArray<CAudioVizData*, 8>;

    CAudioVizSlotManager() = default;
    // Releases every item and map still held.
    ~CAudioVizSlotManager();
    CAudioVizSlotManager(const CAudioVizSlotManager&) = delete;
    CAudioVizSlotManager& operator=(const CAudioVizSlotManager&) = delete;

    static bool isValidSlot(int64_t index) { return index >= 0 && index < kSlotCount; }
    // The slot of an index (null outside 0..47).
    CSlot* slot(int32_t index) { return isValidSlot(index) ? &slots_[index] : nullptr; }

    std::recursive_mutex& mutex() { return mutex_; }
    // Read under the table mutex.
    uint32_t namesVersion();
    // The next instance number (from 1); the caller holds the process-wide
    // table mutex of CVizExportTable.h.
    uint32_t takeInstanceNumber() { return ++instanceCounter_; }

    // --- owners (audio thread, or the main thread when a collector goes)
    // The slot, now owned by `instance`, when it was free; else null (also
    // for an instance that owns it already).
    CSlot* claimSlot(int32_t index, uint32_t instance);
    // The owner gives the slot up: its data is dropped and its name entry
    // removed. A call by a non-owner changes nothing.
    void releaseSlot(int32_t index, uint32_t instance);
    // Appends an item {time, record, needed} at the tail of the name's
    // queue; the item takes over the caller's reference. When no item can be
    // allocated the record is released (that export is lost).
    static void pushData(CSlot& slot, const CString& name, CAudioVizData* record, uint32_t needed, double time);
    // Removes from every queue's head the items older than now - 0.75 s.
    static void expireData(CSlot& slot, double now);
    // Releases every item of a detached data map, then the map.
    static void dropData(CSlot& slot, CDataMap* detached);
    // The data map, detached under the data mutex (null when none).
    static CDataMap* takeData(CSlot& slot);
    // Removes the name's queue, releasing its items.
    static void dropQueue(CSlot& slot, const CString& name);
    // The pending listen map (null when nothing is pending), leaving none.
    static CCountMap* takePendingListens(CSlot& slot);

    // --- consumers (main thread)
    // +1 / -1 on the name's pending delta; a delta that reaches 0 removes
    // the name. An index outside 0..47 is ignored.
    void addListen(int32_t index, const CString& name) { changeListen(index, name, +1); }
    void removeListen(int32_t index, const CString& name) { changeListen(index, name, -1); }
    // Takes, newest first, the records of the name's queue that `consumer`
    // has not taken yet (each with one more reference, appended to `out`).
    // The walk stops at the first item the consumer took before. An item
    // that now has all its consumers leaves the queue.
    static void takeNewData(CSlot& slot, const CString& name, uint32_t consumer, CRecordList& out);
    // Drops a reference taken by `takeNewData`, under the slot's data mutex.
    static void dropReference(CSlot& slot, CAudioVizData* record);

    // --- names (any thread)
    // Makes the instance's name entries match the map (slot -> name): its
    // entries of slots the map lacks go, changed names are replaced, new ones
    // appended. The names version rises by one when a shown name changed.
    void setExportNames(const CNameMap& names, uint32_t instance);
    // [u32 number of named slots], then per named slot in ascending order
    // [u32 index][string shown name].
    CError* writeExportNames(COutputStream& out);

private:
    void changeListen(int32_t index, const CString& name, int32_t delta);
    // Removes the instance's entry of a slot; true when a shown name changed.
    // Table mutex held.
    static bool removeNameEntry(CSlot& slot, uint32_t instance);
    // Releases items chained through `next` (each reference under the slot's
    // data mutex), the detached items of one or more queues.
    static void releaseItems(CSlot& slot, CItem* first);
    static void unlink(CQueue& queue, CItem* item);

    std::recursive_mutex mutex_;
    uint32_t namesVersion_ = 0;
    uint32_t instanceCounter_ = 0;
    CSlot slots_[kSlotCount];
};

} // namespace zel
