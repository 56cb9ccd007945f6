#pragma once
// Audio thread: `reset` may take the statistics' rings from the buffer pool;
// `process` allocates nothing but one pooled record per period, takes no lock
// but the collector's (CAudioVizCollector::addVizData), and makes no system
// call. `init` runs where the module is set up.
//
// The measuring core of the meter module ("audio:modMeter"), owned by the
// module: the period clock (CStatsPeriod) around the statistics
// (CMeterStats). At each period end it makes a meter record (level first,
// peak second) stamped with the middle of the period and hands it to the
// visualisation collector's slot of the meter's process. A record that
// cannot be allocated is skipped: that reading is lost, the meter goes on.
//
//   core.init(fpsText, env->getVizRate(), viz->acquireSlot(fullName), kind);
//   core.setSource({channelSlot, group, element});
//   core.reset(sampleRate, blockTime, settings);           // module reset
//   core.process(main, side, n, env->getVizRate());        // per block

#include "Audio/Modules/CMeterStats.h"
#include "Audio/Modules/CStatsPeriod.h"
#include "Audio/Viz/CAudioVizCollector.h"

#include <cstdint>

namespace zel {

class CAudioBufferPool;
class CAudioVizDataMeter;
class CString;

// What a record says of where it was measured.
struct CVizSource {
    uint32_t source = 0;  // the module's channel slot, 0 when it takes all channels
    uint32_t group = 0;   // the module's channel group
    uint32_t element = 0; // the process's element index
};

class CMeterCore {
public:
    // Makes an empty record, or null when memory is exhausted.
    using CRecordMaker = CAudioVizDataMeter* (*)();

    explicit CMeterCore(CAudioBufferPool& pool) : stats_(pool) {}

    // The "fps" text, the environment's current rate, the collector's slot
    // of the process (null: readings are made and dropped) and the kind.
    void init(const CString& fpsText, double envVizRate, CAudioVizCollector::CSlot* slot, const CMeterKind& kind);
    void setSource(const CVizSource& source) { source_ = source; }
    // Restarts the period at the block time and sets the statistics up anew.
    void reset(double sampleRate, double blockTime, const CMeterSettings& settings);
    void setGains(double gain, double peakGain) { stats_.setGains(gain, peakGain); }
    // One block. `side` is the compared input of a diff meter (null: none).
    void process(const double* main, const double* side, int32_t n, double envVizRate);

    // The side input of a diff meter: the channel linked to input port 1,
    // else the second input channel, else the first.
    static const double* sideInput(const double* port1, const double* const* inputs, int32_t inputCount);

    // Replaces how records are made (tests of an exhausted allocator).
    void setRecordMaker(CRecordMaker maker) { makeRecordObject_ = maker; }

    const CStatsPeriod& period() const { return period_; }
    const CMeterStats& stats() const { return stats_; }

    // --- the period clock's sink
    void processSegment(int32_t offset, int32_t count);
    void makeRecord(double time);

private:
    static CAudioVizDataMeter* newRecord();

    CStatsPeriod period_;
    CMeterStats stats_;
    CMeterKind kind_;
    CVizSource source_;
    CAudioVizCollector::CSlot* slot_ = nullptr;
    CRecordMaker makeRecordObject_ = &newRecord;
    // The block being processed.
    const double* main_ = nullptr;
    const double* side_ = nullptr;
};

} // namespace zel
