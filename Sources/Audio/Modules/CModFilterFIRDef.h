#pragma once
// Configured once while the shared tree loads (main thread); read-only
// afterwards, shared by every instance without a lock. `findGenArray` runs
// where processes are created.
//
// "audio:modFilterFIR": the definition of the FIR filter process
// (CModFilterFIR). Besides the process attributes and "gen-array" it reads
// "is-zero-latency" (bool).

#include "Audio/Modules/CModFilterGenDef.h"

namespace zel {

class CModFilterFIRDef : public CModFilterGenDef {
public:
    CModFilterFIRDef() = default;
    ~CModFilterFIRDef() override;

    // Creator-table record: {"audio:modFilterFIR", &CModFilterFIRDef::create, &CObject::bindClass}
    static CObject* create() { return new CModFilterFIRDef(); }

    CError* init() override;
    CAudioProcessBase* newProcess() const override;

    bool isZeroLatency() const { return zeroLatency_; }

private:
    bool zeroLatency_ = false;
};

} // namespace zel
