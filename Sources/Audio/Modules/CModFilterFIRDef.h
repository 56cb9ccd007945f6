#pragma once
// Configured once while the shared tree loads (main thread); read-only
// afterwards, shared by every instance without a lock. `findGenArray` runs
// where processes are created.
//
// "audio:modFilterFIR": the definition of the FIR filter process
// (CModFilterFIR). Besides the process attributes it reads
// "is-zero-latency" (bool) and "gen-array" (the
// path of the generator array).

#include "Audio/Processes/CAudioProcessDefBase.h"

namespace zel {

class CAudioFilterGenArray;

class CModFilterFIRDef : public CAudioProcessDefBase {
public:
    CModFilterFIRDef() = default;
    ~CModFilterFIRDef() override;

    // Creator-table record: {"audio:modFilterFIR", &CModFilterFIRDef::create, &CObject::bindClass}
    static CObject* create() { return new CModFilterFIRDef(); }

    CError* init() override;
    CAudioProcessBase* newProcess() const override;

    bool isZeroLatency() const { return zeroLatency_; }
    const CString& getGenArrayName() const { return genArrayName_; }
    // The generator array "gen-array" names, into `out` (null when the
    // attribute is empty or the lookup fails; the error says why).
    CError* findGenArray(const CAudioFilterGenArray*& out) const;

private:
    bool zeroLatency_ = false;
    CString genArrayName_;
};

} // namespace zel
