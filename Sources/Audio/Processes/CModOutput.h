#pragma once
// Audio thread, inside the graph's block processing; the environment's
// latency is an atomic the main thread may read at any time.
//
// "audio:modOutput": the end of an instance's graph. Its own processing does
// nothing (the wrapper gathers its input port 0 and converts it for the
// host); after every input format change it writes its input latency, the
// graph's total latency, into the instance's audio environment.

#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Processes/CAudioProcessDefBase.h"

namespace zel {

class CAudioEnv;

class CModOutput : public CAudioProcessBase {
public:
    // The environment that receives the latency; without one, the context's.
    void setAudioEnv(CAudioEnv* env) { env_ = env; }
    CAudioEnv* getAudioEnv() const { return env_; }
    void update() override;

private:
    CAudioEnv* env_ = nullptr;
};

// "audio:modOutput" in the product data: makes a `CModOutput`.
class CModOutputDef : public CAudioProcessDefBase {
public:
    // Creator-table record: {"audio:modOutput", &CModOutputDef::create, &CObject::bindClass}
    static CObject* create() { return new CModOutputDef(); }
    CAudioProcessBase* newProcess() const override { return new CModOutput(); }
};

} // namespace zel
