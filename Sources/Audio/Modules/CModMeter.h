#pragma once
// Definition: configured once while the shared tree loads (main thread),
// read-only afterwards. Terminal: `init` where the process is created (it
// acquires the collector slot there); the rest on the audio thread, as every
// terminal process. Module: audio thread; a reset may take the statistics'
// rings from the buffer pool, processing allocates one pooled record per
// period and takes only the collector's spin locks (and the environment's
// for one read at a reset).
//
// "audio:modMeter": measures its input and publishes a meter record (level,
// peak) into the collector slot named by the process's full name, once per
// period of the "fps" attribute (empty: the editor's rate, followed live).
// The module passes no audio on. Attributes: "fps", "is-diff" (the RMS
// ratio of input port 0 to the side input: the matching channel of port 1,
// else the module's second input channel, else its first), "is-compression"
// and "is-inverted" (both readings as reciprocals).
//
// Module parameters (stored units: seconds, linear factors; a switch is on
// at 0.5): 0 "peak-time", 1 "rms-time", 2 "gain", 3 "bias-time",
// 4 "use-bias", 5 "release", 6 "peak-gain", 7 "rms-time2", 8 "release2",
// 9 "use-time2" (take T1 and T2 from ids 7 and 8 instead of 1 and 5),
// 10 "use-ebu128" (K-weighted level). A change of "gain" or "peak-gain" only
// rescales the readings; any other change restarts the statistics.

#include "Audio/Modules/CMeterCore.h"
#include "Audio/Modules/CModStatsModule.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessTerminal.h"
#include "Core/CString.h"

#include <optional>

namespace zel {

class CModMeterDef;

class CModMeterModule : public CModStatsModule {
public:
    enum EParamId : int32_t {
        kPeakTime = 0,
        kRmsTime,
        kGain,
        kBiasTime,
        kUseBias,
        kRelease,
        kPeakGain,
        kRmsTime2,
        kRelease2,
        kUseTime2,
        kUseEbu128,
        kParamCount
    };
    static constexpr int32_t kSidePort = 1;

    void init() override;
    void reset() override;
    void updateParams() override;
    void process() override;
    void registerParams() override;

    // Null until the first init.
    const CMeterCore* core() const { return core_ ? &*core_ : nullptr; }
    // The parameters as the next reset uses them.
    CMeterSettings readSettings() const;

private:
    bool onlyGainsChanged() const;
    const double* sideBlock() const;

    CModuleParamSlot params_[kParamCount];
    CAudioProcessChannel* const* side_ = nullptr; // port 1's matching channel, or null
    uint8_t diff_ = 0;
    std::optional<CMeterCore> core_;               // made at init, on the module's pool
};

// The terminal: one meter module per channel (or one for the whole port).
class CModMeter : public CAudioProcessTerminal<CModMeterModule> {
public:
    // Before `init` of a terminal without a definition: the meter's "fps"
    // text and kind (a definition gives them itself).
    void setMeterOptions(const CString& fps, const CMeterKind& kind)
    {
        fps_ = fps;
        kind_ = kind;
    }
    CError* init() override;

    // The collector slot of this process (null without a collector).
    CAudioVizCollector::CSlot* getVizSlot() const { return vizSlot_; }
    const CString& getFps() const { return fps_; }
    const CMeterKind& getKind() const { return kind_; }

private:
    CAudioVizCollector::CSlot* vizSlot_ = nullptr;
    CString fps_;
    CMeterKind kind_;
};

// "audio:modMeter" in the product data: makes a `CModMeter`.
class CModMeterDef : public CAudioProcessDefBase {
public:
    // Creator-table record: {"audio:modMeter", &CModMeterDef::create, &CObject::bindClass}
    static CObject* create() { return new CModMeterDef(); }

    CError* init() override;
    CAudioProcessBase* newProcess() const override { return new CModMeter(); }

    const CString& getFps() const { return fps_; }
    const CMeterKind& getKind() const { return kind_; }

private:
    CString fps_;
    CMeterKind kind_;
};

} // namespace zel
