#pragma once
// Audio thread, inside the graph's block processing; the environment's
// latency is an atomic the main thread may read at any time.
//
// "audio:modOutput": the end of an instance's graph. Its own processing does
// nothing (the wrapper gathers its input port 0 and converts it for the
// host); after every input format change it writes its input latency, the
// graph's total latency, into the instance's audio environment.

#include "Audio/Processes/CAudioProcessBase.h"

namespace zel {

class CAudioEnv;

class CModOutput : public CAudioProcessBase {
public:
    // The environment that receives the latency (the instance's).
    void setAudioEnv(CAudioEnv* env) { env_ = env; }
    CAudioEnv* getAudioEnv() const { return env_; }
    void update() override;

private:
    CAudioEnv* env_ = nullptr;
};

} // namespace zel
