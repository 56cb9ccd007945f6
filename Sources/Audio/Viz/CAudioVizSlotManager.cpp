/*
 * Passes records from the instance that owns a slot to the consumers of other instances through
 * one linked queue per name. Pushing appends at the tail, taking walks back from the tail and
 * expiry cuts from the head, so a queue has to stay in time order. Items that expire or are fully
 * consumed are chained privately under the data mutex, then freed by releaseItems, which locks
 * again for each record. Shown names live apart from the data under the table mutex, with a
 * version that tells when they changed.
 */
#include "Audio/Viz/CAudioVizSlotManager.h"

#include "Audio/Viz/CAudioVizData.h"
#include "Core/CError.h"
#include "Core/COutputStream.h"

#include <new>
#include <utility>

namespace zel {

CAudioVizSlotManager::~CAudioVizSlotManager()
{
    for (CSlot& s : slots_) {
        dropData(s, std::exchange(s.data, nullptr));
        poolDelete(std::exchange(s.pendingListens, nullptr));
        poolDelete(std::exchange(s.activeListens, nullptr));
    }
}

uint32_t CAudioVizSlotManager::namesVersion()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return namesVersion_;
}

// --- owners

CAudioVizSlotManager::CSlot* CAudioVizSlotManager::claimSlot(int32_t index, uint32_t instance)
{
    CSlot* s = slot(index);
    if (s == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> hold(s->dataMutex);
    if (s->owner != kNoOwner)
        return nullptr;
    s->owner = int32_t(instance);
    return s;
}

void CAudioVizSlotManager::releaseSlot(int32_t index, uint32_t instance)
{
    CSlot* s = slot(index);
    if (s == nullptr)
        return;
    // Only the detaching needs the data mutex. The block closes before dropData, which locks again
    // per item, and before the table mutex, which must not be taken inside a slot mutex.
    CDataMap* detached = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(s->dataMutex);
        if (s->owner != int32_t(instance))
            return;
        s->owner = kNoOwner;
        detached = std::exchange(s->data, nullptr);
    }
    dropData(*s, detached);
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (removeNameEntry(*s, instance))
        ++namesVersion_;
}

// A missing neighbour means the item is at an end, so the queue's head or tail moves instead. Both
// links are cleared so that the caller can chain the item elsewhere.
void CAudioVizSlotManager::unlink(CQueue& queue, CItem* item)
{
    (item->previous ? item->previous->next : queue.head) = item->next;
    (item->next ? item->next->previous : queue.tail) = item->previous;
    item->next = item->previous = nullptr;
}

void CAudioVizSlotManager::pushData(CSlot& slot, const CString& name, CAudioVizData* record, uint32_t needed,
                                    double time)
{
    // Allocated before the lock to keep the hold short; a failure is handled only after locking,
    // because releasing the record changes a reference count the data mutex guards.
    void* memory = allocMem(sizeof(CItem));
    std::lock_guard<std::recursive_mutex> hold(slot.dataMutex);
    if (memory == nullptr) {
        CAudioVizData::release(record);
        return;
    }
    CItem* item = new (memory) CItem();
    item->time = time;
    item->record = record;
    item->needed = needed;
    if (slot.data == nullptr)
        slot.data = poolNew<CDataMap>();
    CQueue& queue = slot.data->findOrInsert(name)->value;
    item->previous = queue.tail;
    (queue.tail ? queue.tail->next : queue.head) = item;
    queue.tail = item;
}

void CAudioVizSlotManager::expireData(CSlot& slot, double now)
{
    const double oldest = now - kExpirySeconds;
    CItem* expired = nullptr;
    CItem* expiredTail = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(slot.dataMutex);
        if (slot.data == nullptr)
            return;
        for (auto& node : *slot.data) {
            CQueue& queue = node.value;
            // Stops at the first item young enough, relying on pushes arriving in time order. With
            // now at 10.0 the limit is 9.25: an item from 9.2 goes, one from exactly 9.25 stays.
            while (queue.head != nullptr && queue.head->time < oldest) {
                CItem* item = queue.head;
                unlink(queue, item);
                (expiredTail ? expiredTail->next : expired) = item;
                expiredTail = item;
            }
        }
    }
    releaseItems(slot, expired);
}

void CAudioVizSlotManager::dropData(CSlot& slot, CDataMap* detached)
{
    if (detached == nullptr)
        return;
    for (auto& node : *detached)
        releaseItems(slot, std::exchange(node.value.head, nullptr));
    poolDelete(detached);
}

CAudioVizSlotManager::CDataMap* CAudioVizSlotManager::takeData(CSlot& slot)
{
    std::lock_guard<std::recursive_mutex> hold(slot.dataMutex);
    return std::exchange(slot.data, nullptr);
}

void CAudioVizSlotManager::dropQueue(CSlot& slot, const CString& name)
{
    CItem* items = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(slot.dataMutex);
        auto* node = slot.data ? slot.data->find(name) : nullptr;
        if (node == nullptr)
            return;
        // The chain's start is read before the node is erased; the items are separate allocations
        // and outlive the queue that pointed to them.
        items = node->value.head;
        slot.data->erase(node);
    }
    releaseItems(slot, items);
}

void CAudioVizSlotManager::releaseItems(CSlot& slot, CItem* first)
{
    while (first != nullptr) {
        CItem* item = first;
        first = item->next;
        {
            // Needed even for items no longer in a queue: a consumer may still hold the same
            // record and drop its reference at the same moment.
            std::lock_guard<std::recursive_mutex> hold(slot.dataMutex);
            CAudioVizData::release(item->record);
        }
        poolDelete(item);
    }
}

CAudioVizSlotManager::CCountMap* CAudioVizSlotManager::takePendingListens(CSlot& slot)
{
    std::lock_guard<std::recursive_mutex> hold(slot.listenMutex);
    return std::exchange(slot.pendingListens, nullptr);
}

// --- consumers

void CAudioVizSlotManager::changeListen(int32_t index, const CString& name, int32_t delta)
{
    CSlot* s = slot(index);
    if (s == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> hold(s->listenMutex);
    if (s->pendingListens == nullptr)
        s->pendingListens = poolNew<CCountMap>();
    auto* node = s->pendingListens->findOrInsert(name);
    node->value += delta;
    // Cancelling +1 with -1 removes the name but keeps the map, so takePendingListens can return
    // an empty map. A negative delta stays, as when it withdraws a listen that was taken earlier.
    if (node->value == 0)
        s->pendingListens->erase(node);
}

void CAudioVizSlotManager::takeNewData(CSlot& slot, const CString& name, uint32_t consumer, CRecordList& out)
{
    CItem* done = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(slot.dataMutex);
        CQueue* queue = slot.data ? slot.data->lookup(name) : nullptr;
        CItem* item = queue ? queue->tail : nullptr;
        // Stopping at the first item already taken is enough, because each walk takes everything
        // newer than that. With A, B and C queued and B taken before, only C is taken now.
        while (item != nullptr && item->consumedBy.indexOf(consumer) < 0) {
            CItem* older = item->previous;
            item->record->addRef();
            out.add(item->record);
            // Counts this consumer too: with needed at 2, the first taker is recorded and the
            // second removes the item. The queue's own reference goes in releaseItems, while the
            // one added above keeps the record alive for the caller.
            if (uint32_t(item->consumedBy.count()) + 1 >= item->needed) {
                unlink(*queue, item);
                item->next = done;
                done = item;
            } else {
                item->consumedBy.add(consumer);
            }
            item = older;
        }
    }
    releaseItems(slot, done);
}

void CAudioVizSlotManager::dropReference(CSlot& slot, CAudioVizData* record)
{
    std::lock_guard<std::recursive_mutex> hold(slot.dataMutex);
    CAudioVizData::release(record);
}

// --- names

bool CAudioVizSlotManager::removeNameEntry(CSlot& slot, uint32_t instance)
{
    for (int32_t i = 0; i < slot.names.count(); ++i) {
        if (slot.names[i]->instance != int32_t(instance))
            continue;
        slot.names.removeAt(i);
        // Losing the first entry changes what is shown: the next instance's name takes its place,
        // or none.
        return i == 0 || slot.names.isEmpty();
    }
    return false;
}

void CAudioVizSlotManager::setExportNames(const CNameMap& names, uint32_t instance)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    bool changed = false;
    for (int32_t index = 0; index < kSlotCount; ++index)
        if (!names.contains(index) && removeNameEntry(slots_[index], instance))
            changed = true;
    for (const auto& node : names) {
        CSlot* s = slot(node.key);
        if (s == nullptr)
            continue;
        CNameEntry* own = nullptr;
        int32_t position = 0;
        for (; position < s->names.count(); ++position)
            if (s->names[position]->instance == int32_t(instance)) {
                own = s->names[position];
                break;
            }
        if (own != nullptr) {
            if (own->name != node.value) {
                own->name = node.value;
                // Only position 0 is shown, so a rename further back leaves the version alone.
                changed = changed || position == 0;
            }
            continue;
        }
        changed = changed || s->names.isEmpty();
        CNameEntry* entry = s->names.add();
        entry->instance = int32_t(instance);
        entry->name = node.value;
    }
    if (changed)
        ++namesVersion_;
}

CError* CAudioVizSlotManager::writeExportNames(COutputStream& out)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // Counted under the same hold as the loop below, so the number written first matches the
    // entries that follow.
    uint32_t named = 0;
    for (const CSlot& s : slots_)
        named += s.names.isEmpty() ? 0 : 1;
    if (CError* error = out.writeU32(named))
        return CError::add(error, ZEL_HERE);
    for (int32_t index = 0; index < kSlotCount; ++index) {
        const CSlot& s = slots_[index];
        if (s.names.isEmpty())
            continue;
        CError* error = out.writeU32(uint32_t(index));
        error = error ? error : out.writeString(s.names[0]->name);
        if (error)
            return CError::add(error, ZEL_HERE);
    }
    return nullptr;
}

} // namespace zel
