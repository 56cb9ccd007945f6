#pragma once
// Audio thread, inside the graph's block processing, like every process.
//
// "audio:modNode": a named junction. Hands every channel of its input port 0
// on to each of its targets by reference (one more reference per target, no
// copy), with the channels' ids, groups and latencies as its output format.

#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessDefBase.h"

namespace zel {

class CModNode : public CAudioProcessBase {
public:
    void update() override;
    void process() override;
};

// "audio:modNode" in the product data: makes a `CModNode`.
class CModNodeDef : public CAudioProcessDefBase {
public:
    // Creator-table record: {"audio:modNode", &CModNodeDef::create, &CObject::bindClass}
    static CObject* create() { return new CModNodeDef(); }
    CAudioProcessBase* newProcess() const override { return new CModNode(); }
};

} // namespace zel
