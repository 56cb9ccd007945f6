#pragma once
// Audio thread (module and terminal, as every terminal process).
//
// "audio:modGain": scales one channel by "gain" (id 0, a linear factor),
// negated by "phase-invert" (id 2), muted with anti-denormal noise by "mute"
// (id 1). A factor within a relative 2.2204461e-16 of 1 passes the input
// block itself (one more reference, no sample work). The factor is constant
// over a block; smooth changes are the terminal's crossfade.

#include "Audio/Modules/CAudioModule.h"
#include "Audio/Modules/CDenormNoise.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

namespace zel {

class CModGainModule : public CAudioModule {
public:
    enum EParamId : int32_t {
        kGain = 0,
        kMute = 1,
        kPhaseInvert = 2,
    };
    static constexpr double kUnityTolerance = 2.2204461e-16;

    void init() override;
    void updateParams() override;
    void process() override;
    void registerParams() override;

    double factor() const { return factor_; }
    bool isMuted() const { return muted_ != 0; }
    bool isUnity() const { return notUnity_ == 0; }
    // |factor - 1| within the tolerance, relative and absolute.
    static bool nearUnity(double factor);

protected: // open to tests of the module
    CModuleParamSlot gain_;
    CModuleParamSlot mute_;
    CModuleParamSlot phaseInvert_;
    uint8_t muted_ = 0;
    uint8_t notUnity_ = 0;
    double factor_ = 1.0;
    CDenormNoise noise_;
};

class CModGain : public CAudioProcessTerminal<CModGainModule> {};

// "audio:modGain" in the product data: makes a `CModGain`.
class CModGainDef : public CAudioProcessDefBase {
public:
    // Creator-table record: {"audio:modGain", &CModGainDef::create, &CObject::bindClass}
    static CObject* create() { return new CModGainDef(); }
    CAudioProcessBase* newProcess() const override { return new CModGain(); }
};

// out[i] = in[i] x factor.
void scaleBlock(const double* in, double* out, int32_t frames, double factor);

} // namespace zel
