#pragma once
// Audio thread (module and terminal, as every terminal process); the
// definition is main thread only.
//
// "audio:modSatFN": one half of the SatFN saturator on one channel (the
// shaper is CSatFNShaper). The input half ("is-output" off) bends input port 0
// and hands the RMS track it used, sample by sample, to its second output
// (channel number + 16, the process's output port 1). The output half
// ("is-output" on) bends input port 0 with the RMS track of its own channel on
// input port 1; without one its output is anti-denormal noise. Every parameter
// read restarts the RMS window empty; the window's block comes from the
// buffer pool and is kept while it is large enough. The input halves of the
// two channels of a group run together (CChannelPairing).

#include "Audio/Modules/CAudioModule.h"
#include "Audio/Modules/CChannelPair.h"
#include "Audio/Modules/CDenormNoise.h"
#include "Audio/Modules/CSatFNShaper.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

namespace zel {

class CModSatFNModule : public CAudioModule {
public:
    using CShaper = CSatFNShaper;

    enum EParamId : int32_t {
        kDrive = 0,
        kBiasGain,
        kBiasGain2,
        kMakeupGain,
        kMakeupCorr,
        kCurveGain,
        kCurvature,
        kShift,
        kConstBias,
        kRmsTime,
        kParamCount
    };
    static constexpr int32_t kRmsPort = 1;        // output port of the track (input half), input port (output half)
    static constexpr int32_t kSecondPortBase = 16; // channel numbers of a process's output port 1

    ~CModSatFNModule() override;

    void init() override;
    void updateParams() override;
    void process() override;
    void registerParams() override;

    bool isOutputHalf() const { return isOutput_; }
    const CShaper& shaper() const { return shaper_; }

private:
    void readSettings();
    // A window block of at least n doubles, the present one when it is large enough.
    void ensureWindow(int32_t n);
    void publishRmsTrack();
    void processInputHalf(const double* in);
    // Another input half of the group, running later, whose window keeps
    // step with this one's: both run in one pass.
    CModSatFNModule* inputHalfPartner() const;
    void deliverInputHalf(double* out, double* rms);
    void processOutputHalf(const double* in);

protected: // open to tests of the module
    bool isOutput_ = false;
    CModuleParamSlot params_[kParamCount];
    CAudioProcessChannel* const* rmsInput_ = nullptr; // output half: port 1's matching channel, or null
    double* window_ = nullptr;                        // pooled block of the RMS window
    CShaper shaper_;
    CDenormNoise noise_;
    CChannelPairing pairing_;
};

class CModSatFN : public CAudioProcessTerminal<CModSatFNModule> {
public:
    CError* init() override;
    bool isOutputHalf() const { return isOutput_; }
    // Before init; a definition's "is-output" takes its place.
    void setOutputHalf(bool on) { isOutput_ = on; }

private:
    bool isOutput_ = false;
};

// "audio:modSatFN" in the product data: makes a `CModSatFN`; "is-output"
// (default off) selects the output half.
class CModSatFNDef : public CAudioProcessDefBase {
public:
    // Creator-table record: {"audio:modSatFN", &CModSatFNDef::create, &CObject::bindClass}
    static CObject* create() { return new CModSatFNDef(); }

    CError* init() override;
    CAudioProcessBase* newProcess() const override { return new CModSatFN(); }
    bool isOutputHalf() const { return isOutput_; }

private:
    bool isOutput_ = false;
};

} // namespace zel
