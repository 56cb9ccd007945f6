/*
 * Counts which export slots and names one editor listens to, and serialises what those slots have
 * queued for it. Listen changes gather in a pending map that needs only the spin lock; writeGroups
 * swaps that map out, merges it into the running sums and then walks every active name. For each
 * listened slot it takes the new records, writes them and gives their references back.
 */
#include "Audio/Viz/CAudioVizExportListens.h"

#include "Audio/Viz/CAudioVizData.h"
#include "Core/CError.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"

#include <mutex>
#include <utility>

namespace zel {

CAudioVizExportListens::~CAudioVizExportListens()
{
    poolDelete(pending_);
}

void CAudioVizExportListens::listen(uint32_t tableSlot, const CString& name, int32_t delta)
{
    std::lock_guard<CSpinLock> hold(lock_);
    if (pending_ == nullptr)
        pending_ = poolNew<CListenMap>();
    CListenCounts& counts = pending_->findOrInsert(name)->value;
    for (CListenCount& pair : counts)
        if (pair.tableSlot == tableSlot) {
            pair.count += delta;
            return;
        }
    counts.add({tableSlot, delta});
}

void CAudioVizExportListens::merge(const CListenMap& pending)
{
    for (const auto& node : pending) {
        auto* entry = active_.findOrInsert(node.key);
        CListenCounts& active = entry->value;
        for (const CListenCount& change : node.value) {
            // A pair whose changes cancelled out is skipped, yet its name may just have been
            // inserted into the active map; the emptiness test at the end of the outer loop
            // removes such a name again.
            if (change.count == 0)
                continue;
            int32_t i = 0;
            while (i < active.count() && active[i].tableSlot != change.tableSlot)
                ++i;
            if (i < active.count()) {
                // With a running sum of 1, a change of -1 gives 0 and the pair goes, so a pair
                // that stays has a count above zero.
                active[i].count += change.count;
                if (active[i].count <= 0)
                    active.removeAt(i);
            } else if (change.count > 0) {
                active.add(change); // a negative change of an absent pair is ignored
            }
        }
        if (active.isEmpty())
            active_.erase(entry);
    }
}

void CAudioVizExportListens::writeGroups(CAudioVizSlotManager& table, uint32_t instance, COutputStream& out)
{
    CListenMap* pending = nullptr;
    {
        std::lock_guard<CSpinLock> hold(lock_);
        // Swapping keeps the hold to one pointer exchange; the merge then works on a map that no
        // listen call can reach.
        pending = std::exchange(pending_, nullptr);
    }
    if (pending != nullptr)
        merge(*pending);
    CWriteSeqBuffer scratch;
    for (const auto& node : active_)
        writeName(table, instance, out, node.key, node.value, scratch);
    poolDelete(pending);
}

void CAudioVizExportListens::writeName(CAudioVizSlotManager& table, uint32_t instance, COutputStream& out,
                                       const CString& name, const CListenCounts& counts, CWriteSeqBuffer& scratch)
{
    bool writing = true;
    for (const CListenCount& pair : counts) {
        CAudioVizSlotManager::CSlot* slot = table.slot(int32_t(pair.tableSlot));
        if (slot == nullptr)
            continue;
        CAudioVizSlotManager::CRecordList records;
        CAudioVizSlotManager::takeNewData(*slot, name, instance, records);
        for (CAudioVizData* record : records) {
            if (!writing)
                break;
            CError* error = out.writeU32(1);
            error = error ? error : out.writeString(name);
            error = error ? error : CAudioVizData::writeFrame(out, *record, scratch);
            if (error) {
                CError::release(error); // the rest of this name is consumed unwritten
                writing = false;
            }
        }
        // Runs over the whole list even after a failed write, since takeNewData added one
        // reference per record.
        for (CAudioVizData* record : records)
            CAudioVizSlotManager::dropReference(*slot, record);
    }
}

} // namespace zel
