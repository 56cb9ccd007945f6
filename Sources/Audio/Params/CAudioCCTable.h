#pragma once
// Main thread: the table fills itself once while the instance tree is built
// (`initChilds`); the entries are read under the table's mutex.
//
// "audio:cctable": maps MIDI controller numbers 0 to 127 to parameters of the
// instance, from the local application-data record "ccmap" (kind "adat"):
//   [u32 count] then count x ([u32 controller][stream string: object path])
// A path is resolved from the table object ("shared::", "." and "^" as
// usual, otherwise from the instance root); an entry whose object is not a
// parameter stays empty, a controller number of 128 or more is skipped. A
// record that ends early keeps the entries read before it, and the load
// error goes to the debug log. Later changes of the record do not reload the
// table. Nothing routes controller messages through it yet.

#include "Core/CObject.h"
#include "Core/CUpdateNotifier.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CAudioParam;

class CAudioCCTable : public CObject {
public:
    static constexpr int32_t kControllerCount = 128;

    CAudioCCTable();
    ~CAudioCCTable() override;

    // Creator-table record: {"audio:cctable", &CAudioCCTable::create, &CObject::bindClass}
    static CObject* create() { return new CAudioCCTable(); }

    // The children first, then the listener and the load (its error is logged).
    CError* initChilds() override;
    void uninit() override;

    // The parameter assigned to the controller, or null (also outside 0..127).
    CAudioParam* getParam(int32_t controller);

private:
    // Hears of changes of "ccmap"; the table does not reload.
    class CRecordListener : public CAppDataListener<CAudioCCTable> {
    public:
        using CAppDataListener<CAudioCCTable>::CAppDataListener;
        void update(const CUpdateRecord*) override {}
    };

    CError* loadTable();

    std::recursive_mutex mutex_;
    CAudioParam* table_[kControllerCount] = {};
    CRecordListener listener_{this};
};

} // namespace zel
