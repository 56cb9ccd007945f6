#pragma once
// Audio thread (module and terminal, as every terminal process).
//
// "audio:modVereVuro": the harmonics stage of a band, one channel. The tube
// (CVereVuroTube) shapes input port 0; its blend follows the same channel on
// input port 1 (the band's unfiltered input), or port 0 itself when nothing
// is linked there. Parameters are read in their stored units (ratios as
// 1/ratio, the make-up gain linear, frequencies in Hz). With the side filter
// the two channels of a group run together (CChannelPairing).

#include "Audio/Modules/CAudioModule.h"
#include "Audio/Modules/CChannelPair.h"
#include "Audio/Modules/CVereVuroTube.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessTerminal.h"

namespace zel {

class CModVereVuroModule : public CAudioModule {
public:
    using CTube = CVereVuroTube;

    enum EParamId : int32_t {
        kRatioA = 0,
        kRatioB,
        kKneeA,
        kKneeB,
        kBiasI,
        kBiasV,
        kGainI,
        kGainV,
        kAutoGainPoint,
        kFeedFreq,
        kFeedFreqInv,
        kType,
        kMakeupGain,
        kParamCount
    };
    static constexpr int32_t kSidePort = 1;

    void reset() override { tube_.reset(); }
    void updateParams() override;
    void process() override;
    void registerParams() override;

    const CTube& tube() const { return tube_; }

private:
    void readSettings();
    // Port 1's block, or `main` when nothing is linked there.
    const double* sideBlock(const double* main) const;
    // Another channel of the group, running later, whose tube runs the side
    // filter too: both run in one pass.
    CModVereVuroModule* sideFilterPartner() const;

protected: // open to tests of the module
    CModuleParamSlot params_[kParamCount];
    CAudioProcessChannel* const* side_ = nullptr; // port 1's matching channel, or null
    CTube tube_;
    CChannelPairing pairing_;
};

class CModVereVuro : public CAudioProcessTerminal<CModVereVuroModule> {};

// "audio:modVereVuro" in the product data: makes a `CModVereVuro`.
class CModVereVuroDef : public CAudioProcessDefBase {
public:
    // Creator-table record: {"audio:modVereVuro", &CModVereVuroDef::create, &CObject::bindClass}
    static CObject* create() { return new CModVereVuroDef(); }
    CAudioProcessBase* newProcess() const override { return new CModVereVuro(); }
};

} // namespace zel
