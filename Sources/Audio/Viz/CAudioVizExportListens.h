#pragma once
// Main thread: `listen` (also on the thread that uninitialises the interface
// base) and `writeGroups`; the pending map is guarded by a spin lock held
// for map operations only, the active map by the collector mutex, which the
// caller holds through `writeGroups`. Slot data mutexes are taken one at a
// time, and records are serialised outside them.
//
// The own editor's listens to other instances' export slots: the changes
// since the last answer (pending), their running sums per name (active), and
// the export groups of each answer: for each listened (table slot, name)
// what arrived since, newest first, each as [u32 1][string name][frame].

#include "Audio/Viz/CAudioVizSlotManager.h"
#include "Core/CArray.h"
#include "Core/CSpinLock.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zel {

class COutputStream;
class CWriteSeqBuffer;

class CAudioVizExportListens {
public:
    CAudioVizExportListens() = default;
    ~CAudioVizExportListens();
    CAudioVizExportListens(const CAudioVizExportListens&) = delete;
    CAudioVizExportListens& operator=(const CAudioVizExportListens&) = delete;

    // +1 or -1 for (table slot, name), counted at the next answer. The
    // caller has checked the slot number.
    void listen(uint32_t tableSlot, const CString& name, int32_t delta);
    // Takes the pending listens into the active ones, then writes the export
    // groups of every active (table slot, name) for consumer `instance`. A
    // stream error ends the writing for one name and is dropped; the records
    // taken for it are consumed all the same.
    void writeGroups(CAudioVizSlotManager& table, uint32_t instance, COutputStream& out);

private:
    struct CListenCount {
        uint32_t tableSlot;
        int32_t count;
    };
    using CListenCounts = CArray<CListenCount, 8>;
    using CListenMap = CTreeMap<CString, CListenCounts>;

    void merge(const CListenMap& pending);
    void writeName(CAudioVizSlotManager& table, uint32_t instance, COutputStream& out, const CString& name,
                   const CListenCounts& counts, CWriteSeqBuffer& scratch);

    CSpinLock lock_;
    CListenMap* pending_ = nullptr; // lock_
    CListenMap active_;             // the caller's collector mutex
};

} // namespace zel
