/*
 * Counts the listeners of named slots and carries measurement records from the audio thread to the
 * editor's answers. Listener changes queued on the main thread wait under the environment's lock
 * until the block start takes them and hands them to collect, which updates the counts and enable
 * parameters. Records enter through addVizData, pass the export part if it has joined, and are
 * queued only while the own editor listens. init has to succeed first, because enable parameters
 * and answers use params_ and env_ without a null check.
 */
#include "Audio/Viz/CAudioVizCollector.h"

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamDef.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Viz/CAudioVizData.h"
#include "Audio/Viz/CAudioVizExport.h"
#include "Core/CError.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace zel {

CAudioVizCollector::CAudioVizCollector() : export_(poolNew<CAudioVizExport>(*this))
{
}

CAudioVizCollector::~CAudioVizCollector()
{
    poolDelete(export_);
    deleteQueues(queues_);
    freeListenList(pendingListens_);
}

CError* CAudioVizCollector::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    CAudioParamDef* enableDef = nullptr;
    if (CError* error = findObjectChecked(enableDef, CString("shared::audio.param-enable-viz")))
        return CError::add(error, ZEL_HERE, getFullName());
    enableDef_ = enableDef;
    if (CError* error = findObjectByAttr(env_, CString("env"), true))
        return CError::add(error, ZEL_HERE, getFullName());
    if (CError* error = findObjectByAttr(params_, CString("param-collector"), true))
        return CError::add(error, ZEL_HERE, getFullName());
    const CString& slotParam = getAttrString(CString("export-slot-param"));
    if (!slotParam.isEmpty())
        export_->join(slotParam, getAttrString(CString("export-opt-param1")),
                      getAttrString(CString("export-opt-param2")));
    return nullptr;
}

void CAudioVizCollector::uninit()
{
    export_->leave();
    CObject::uninit();
}

// --- slots

CAudioVizCollector::CSlot* CAudioVizCollector::acquireSlot(const CString& name)
{
    // Lookup and first filling share one hold of the lock, so a second thread asking for the same
    // name cannot get the slot before its owner and name are set.
    std::lock_guard<CSpinLock> hold(slotsLock_);
    bool inserted = false;
    auto* node = slots_.findOrInsert(name, &inserted);
    if (inserted) {
        node->value.owner = this;
        node->value.name = name;
    }
    return &node->value;
}

void CAudioVizCollector::queueListenDelta(CSlot* slot, int32_t delta)
{
    if (slot == nullptr || env_ == nullptr)
        return;
    enableParamOf(slot); // found here, so that the audio thread need not look for it
    std::lock_guard<CSpinLock> hold(env_->lock());
    if (pendingListens_ == nullptr)
        pendingListens_ = poolNew<CListenList>();
    // Changes to one slot merge into one entry: a listen and an unlisten before the next block
    // leave a delta of 0, which updateSlotListeners treats as no change.
    for (CListenDelta& entry : *pendingListens_)
        if (entry.slot == slot) {
            entry.delta += delta;
            return;
        }
    pendingListens_->add({slot, delta});
}

CAudioVizCollector::CListenList* CAudioVizCollector::takePendingListensLocked()
{
    // The list now belongs to the caller and the next queued change starts a new one, so collect
    // can walk the taken list without the environment's lock.
    return std::exchange(pendingListens_, nullptr);
}

bool CAudioVizCollector::takeExportSettingsChangedLocked()
{
    return export_->takeSettingsChangedLocked();
}

void CAudioVizCollector::freeListenList(CListenList* list)
{
    poolDelete(list);
}

bool CAudioVizCollector::hasJoinedExportTable() const
{
    return export_->hasJoined();
}

// --- audio thread

void CAudioVizCollector::collect(const CListenList* listens, bool exportSettingsChanged)
{
    if (export_->hasJoined())
        export_->collectBlock(exportSettingsChanged);
    if (listens != nullptr)
        for (const CListenDelta& entry : *listens)
            updateSlotListeners(entry.slot, entry.delta, kOwnEditor);
}

void CAudioVizCollector::updateSlotListeners(CSlot* slot, int32_t delta, int32_t group)
{
    const int32_t old = slot->listeners;
    const bool activates = old == 0 && delta >= 1;
    // Also when the deltas overshoot (more unlistens than listens): a slot
    // whose count drops to 0 is inactive.
    const bool deactivates = old > 0 && old + delta <= 0;
    slot->listeners += delta;
    // kOwnEditor is -1 and fails this test, so the own editor's listeners appear only in the
    // total; addVizData relies on that difference between the two counts.
    if (group >= 0 && group < kGroupCount) {
        slot->exportListeners += delta;
        slot->groupListeners[group] += delta;
        if (slot->exportListeners < 0)
            slot->exportListeners = 0;
        if (slot->groupListeners[group] < 0)
            slot->groupListeners[group] = 0;
    }
    // Clamped so that surplus unlistens are forgotten: 1 - 3 ends at 0, and the next listen
    // activates the slot again instead of first making up for the missing 2.
    if (slot->listeners < 0)
        slot->listeners = 0;
    if (!activates && !deactivates)
        return;
    if (slot->listeners == 0) {
        CRecordQueue dropped;
        {
            std::lock_guard<CSpinLock> hold(queueLock_);
            if (auto* node = queues_ ? queues_->find(slot) : nullptr) {
                // Moved out so that the records are released after the lock is gone, which keeps
                // the hold short for a main thread waiting to take the queues.
                dropped = std::move(node->value);
                queues_->erase(node);
            }
        }
        deleteRecords(dropped);
    }
    setEnableParam(slot, activates ? 1.0 : 0.0);
}

CAudioParam* CAudioVizCollector::enableParamOf(CSlot* slot)
{
    // The main thread (listens) and the audio thread (export listens) may both
    // look; both find the same parameter.
    std::atomic_ref<CAudioParam*> cached(slot->enableParam);
    CAudioParam* param = cached.load(std::memory_order_acquire);
    if (param == nullptr) {
        param = params_->getSharedParam(CString::concat(slot->name, "-enable"));
        cached.store(param, std::memory_order_release);
    }
    return param;
}

void CAudioVizCollector::setEnableParam(CSlot* slot, double value)
{
    CAudioParam* param = enableParamOf(slot);
    CAudioParamLock guard;
    acquireParamLock(guard, param, nullptr);
    // A parameter without a definition gets the shared enable definition before its value is set,
    // both under the same parameter lock.
    if (param->getDefinition() == nullptr)
        param->setDefinition(enableDef_->getInfo(), &guard, {});
    param->setValue(0, value, this, &guard);
    releaseParamLock(guard);
}

// Uses up the caller's reference on every path: it is released here, handed to the export part, or
// kept by the queue, so the producer must not touch the record afterwards.
void CAudioVizCollector::addVizData(CSlot* slot, CAudioVizData* record)
{
    if (record == nullptr)
        return;
    if (slot == nullptr) {
        CAudioVizData::release(record);
        return;
    }
    if (export_->hasJoined())
        record = export_->publish(*slot, record);
    if (record == nullptr)
        return;
    // Equal counts mean that the own editor is not listening: with 3 listeners, 3 of them exports,
    // the record is released; with 3 and 2 it is queued.
    if (slot->listeners == slot->exportListeners) {
        CAudioVizData::release(record);
        return;
    }
    record->exportSlot = CAudioVizData::kOwnData;
    queueRecord(slot, record);
}

void CAudioVizCollector::queueRecord(CSlot* slot, CAudioVizData* record)
{
    CAudioVizData* dropped = nullptr;
    {
        std::lock_guard<CSpinLock> hold(queueLock_);
        if (queues_ == nullptr)
            queues_ = poolNew<CQueueMap>();
        CRecordQueue& queue = queues_->findOrInsert(slot)->value;
        // Tested before adding, so the queue stays within 1024 records: the next one pushes out
        // the record at index 0.
        if (queue.count() >= kQueueLimit) {
            dropped = queue[0];
            queue.removeAt(0);
        }
        queue.add(record);
    }
    CAudioVizData::release(dropped);
}

// --- answers

CError* CAudioVizCollector::writeVizData(COutputStream& out, double requestedRate)
{
    const double blockTime = env_->requestVizRate(requestedRate);
    CQueueMap* taken = nullptr;
    {
        std::lock_guard<CSpinLock> hold(queueLock_);
        // Taking the whole map leaves null behind, and queueRecord builds a new map while this one
        // is written without the lock.
        taken = std::exchange(queues_, nullptr);
    }
    CError* error = out.writeF64(blockTime);
    if (error == nullptr && taken != nullptr)
        error = writeQueues(out, *taken);
    bool namesChanged = false;
    if (error == nullptr && export_->hasJoined())
        export_->writeAnswer(out, namesChanged);
    error = error ? error : out.writeU32(0);
    if (namesChanged) {
        CUpdateRecord record{this, kNamesTopic};
        notify(&record);
    }
    deleteQueues(taken);
    return error ? CError::add(error, ZEL_HERE, getFullName()) : nullptr;
}

CError* CAudioVizCollector::writeQueues(COutputStream& out, const CQueueMap& queues)
{
    CWriteSeqBuffer scratch;
    for (const auto& node : queues) {
        const CRecordQueue& queue = node.value;
        // An empty queue is skipped because its count of 0 would read as the end mark that
        // writeVizData puts after the groups.
        if (queue.isEmpty())
            continue;
        CError* error = out.writeU32(uint32_t(queue.count()));
        error = error ? error : out.writeString(node.key->name);
        for (int32_t i = 0; error == nullptr && i < queue.count(); ++i)
            error = CAudioVizData::writeFrame(out, *queue[i], scratch);
        if (error)
            return CError::add(error, ZEL_HERE);
    }
    return nullptr;
}

CError* CAudioVizCollector::writeExportSlotNames(COutputStream& out)
{
    CError* error = export_->hasJoined() ? export_->writeNames(out) : out.writeU32(0);
    return error ? CError::add(error, ZEL_HERE, getFullName()) : nullptr;
}

void CAudioVizCollector::reset()
{
    CQueueMap* taken = nullptr;
    {
        std::lock_guard<CSpinLock> hold(queueLock_);
        // This method changes no listener count, so a slot the own editor still listens to starts
        // a new queue with its next record.
        taken = std::exchange(queues_, nullptr);
    }
    if (export_->hasJoined())
        export_->resetData();
    deleteQueues(taken);
}

void CAudioVizCollector::deleteRecords(CRecordQueue& queue)
{
    for (CAudioVizData* record : queue)
        CAudioVizData::release(record);
    queue.clear();
}

void CAudioVizCollector::deleteQueues(CQueueMap* queues)
{
    if (queues == nullptr)
        return;
    // The queues hold plain pointers, so each record has to give up its reference before the map
    // goes; deleting the map alone would leak them.
    for (auto& node : *queues)
        deleteRecords(node.value);
    poolDelete(queues);
}

// --- other instances' slots

void CAudioVizCollector::listenExport(uint32_t tableSlot, const CString& name)
{
    export_->listen(tableSlot, name, +1);
}

void CAudioVizCollector::unlistenExport(uint32_t tableSlot, const CString& name)
{
    export_->listen(tableSlot, name, -1);
}

void CAudioVizCollector::updateExportNames()
{
    export_->updateNames();
}

} // namespace zel
