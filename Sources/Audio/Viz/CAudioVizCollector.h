#pragma once
// Audio thread: `addVizData` and `collect` (the wrapper calls `collect` once
// per block, outside the environment's lock, with what it took under it);
// they take only spin locks held for a few pointer moves (besides the export
// table's slot mutexes and, when a slot's activity changes, its enable
// parameter's lock), allocate only from the pooled allocator and never
// serialise. Main thread: `init`, `uninit`, `acquireSlot` for listens,
// `queueSlotListen`, `queueSlotUnlisten`, `listenExport`, `unlistenExport`,
// `writeVizData`, `writeExportSlotNames`. The thread that suspends
// processing: `reset`.
//
// "audio:viz-collector" (attributes "env" and "param-collector", required;
// "export-slot-param", "export-opt-param1", "export-opt-param2"): the audio
// side's switchboard for visualisation data, one per instance. Measuring
// modules publish records into named slots; the editor listens to slots by
// name. The collector counts each slot's listeners at the start of a block
// and keeps the slot's enable parameter (slot name + "-enable") at 1 while
// somebody listens, so that the graph runs the producing process only then;
// it queues the published records (at most 1024 per slot, the oldest going
// first) until the editor's next request takes them all.
//
// A collector whose "export-slot-param" names a parameter also joins the
// process-wide export-slot table and exchanges data with other instances
// (CAudioVizExport). It notifies its update listeners under topic 0 when the
// shown names of the export slots changed.
//
// The wrapper's block start (first chunk of a block):
//   if (env->tryLockBounded()) {
//       std::lock_guard<CSpinLock> hold(env->lock(), std::adopt_lock);
//       env->beginVizChunkLocked(frames);
//       listens = viz->takePendingListensLocked();
//       exportChanged = viz->takeExportSettingsChangedLocked();
//   }
//   viz->collect(listens, exportChanged);
//   CAudioVizCollector::freeListenList(listens);
//
// "viz-data" payload written by `writeVizData`: [f64 block time], then groups
// [u32 n >= 1][string slot name][n frames] (own data, oldest first; export
// groups hold one frame each), then [u32 0].

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CSpinLock.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Core/CUpdateNotifier.h"

#include <cstdint>

namespace zel {

class CAudioEnv;
class CAudioParam;
class CAudioParamCollector;
class CAudioParamDef;
class CAudioVizData;
class CAudioVizExport;
class COutputStream;

class CAudioVizCollector : public CObject, public CUpdateNotifier {
public:
    static constexpr int32_t kGroupCount = 8;
    static constexpr int32_t kQueueLimit = 1024;
    // `updateSlotListeners` group of the instance's own editor.
    static constexpr int32_t kOwnEditor = -1;
    // Topic of the notification "the export slots' names changed".
    static constexpr intptr_t kNamesTopic = 0;

    // One named slot; created on first use and kept while the collector
    // lives, so its address may be kept. Counts change on the audio thread
    // only.
    struct CSlot {
        CAudioVizCollector* owner = nullptr;
        int32_t listeners = 0;       // own editor and other instances
        int32_t exportListeners = 0; // other instances only
        int32_t groupListeners[kGroupCount] = {};
        CString name;
        CAudioParam* enableParam = nullptr; // found on first need
    };
    struct CListenDelta {
        CSlot* slot;
        int32_t delta;
    };
    using CListenList = CArray<CListenDelta, 4>;
    // Listeners of the export slot parameter and of the five naming
    // parameters (CAudioVizExport.h).
    class CExportSlotParamListener;
    class CNameParamListener;

    CAudioVizCollector();
    ~CAudioVizCollector() override;

    // Creator-table record: {"audio:viz-collector", &CAudioVizCollector::create, &CObject::bindClass}
    static CObject* create() { return new CAudioVizCollector(); }

    CError* init() override;
    void uninit() override;

    CAudioEnv* getAudioEnv() const { return env_; }
    CAudioParamCollector* getParamCollector() const { return params_; }

    // --- slots
    // The slot of that name, created on first use (counts zero).
    CSlot* acquireSlot(const CString& name);
    // Main thread: one more or one less listener of the own editor, counted
    // at the start of the next block.
    void queueSlotListen(CSlot* slot) { queueListenDelta(slot, +1); }
    void queueSlotUnlisten(CSlot* slot) { queueListenDelta(slot, -1); }

    // --- audio thread
    // Takes over a freshly made record (count 1); null is ignored.
    void addVizData(CSlot* slot, CAudioVizData* record);
    // The block's listener changes: the export steps first (when joined),
    // then each delta of the list in order. The caller frees the list.
    void collect(const CListenList* listens, bool exportSettingsChanged);
    // The caller holds the environment's lock.
    CListenList* takePendingListensLocked();
    bool takeExportSettingsChangedLocked();
    static void freeListenList(CListenList* list);

    // Adds `delta` listeners to a slot for the own editor (group kOwnEditor)
    // or another instance's editor (group 0..7); sets the slot's enable
    // parameter when the slot becomes active or inactive, and drops its
    // queued records when nobody listens any more.
    void updateSlotListeners(CSlot* slot, int32_t delta, int32_t group);

    // --- answers (main thread)
    // The payload of a "viz-data" answer. `requestedRate` (the editor's
    // display rate) becomes the rate of the modules from the next block on.
    // The records taken are consumed even when the stream fails.
    CError* writeVizData(COutputStream& out, double requestedRate);
    // The payload of an "export-slot-names" answer ([u32 0] when not joined).
    CError* writeExportSlotNames(COutputStream& out);
    // Drops every queued record.
    void reset();

    // --- other instances' slots (CAudioVizExport)
    // "listen-viz" / "unlisten-viz" for a table slot 0..47; other slot
    // numbers are ignored (logged once).
    void listenExport(uint32_t tableSlot, const CString& name);
    void unlistenExport(uint32_t tableSlot, const CString& name);
    void updateExportNames();
    bool hasJoinedExportTable() const;
    CAudioVizExport& exportPart() { return *export_; }

private:
    using CRecordQueue = CArray<CAudioVizData*, 8>;
    using CQueueMap = CTreeMap<CSlot*, CRecordQueue>;

    void queueListenDelta(CSlot* slot, int32_t delta);
    // Appends to the slot's queue (dropping the oldest of a full one).
    void queueRecord(CSlot* slot, CAudioVizData* record);
    // The slot's enable parameter set to `value` under its lock.
    void setEnableParam(CSlot* slot, double value);
    CAudioParam* enableParamOf(CSlot* slot);
    // Writes the own groups of a taken queue map.
    static CError* writeQueues(COutputStream& out, const CQueueMap& queues);
    static void deleteQueues(CQueueMap* queues);
    static void deleteRecords(CRecordQueue& queue);

    CAudioEnv* env_ = nullptr;
    CAudioParamCollector* params_ = nullptr;
    const CAudioParamDef* enableDef_ = nullptr;
    CSpinLock slotsLock_;
    CTreeMap<CString, CSlot> slots_;
    CListenList* pendingListens_ = nullptr; // environment's lock
    CSpinLock queueLock_;
    CQueueMap* queues_ = nullptr;
    CAudioVizExport* export_ = nullptr;
};

} // namespace zel
