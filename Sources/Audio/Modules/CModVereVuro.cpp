#include "Audio/Modules/CModVereVuro.h"

#include <cmath>

namespace zel {

namespace {

// Half away from zero, as every count and mode of a module is rounded.
int32_t roundHalfAway(double v)
{
    return v >= 0.0 ? int32_t(std::floor(v + 0.5)) : -int32_t(std::floor(0.5 - v));
}

} // namespace

void CModVereVuroModule::registerParams()
{
    for (int32_t id = 0; id < kParamCount; ++id)
        bindModuleParam(id, params_[id]);
}

void CModVereVuroModule::readSettings()
{
    CVereVuroSettings& s = tube_.settings;
    s.ratioA = paramValue(params_[kRatioA], 1.0);
    s.ratioB = paramValue(params_[kRatioB], 1.0);
    s.kneeA = paramValue(params_[kKneeA], 1.0);
    s.kneeB = paramValue(params_[kKneeB], 1.0);
    s.biasI = paramValue(params_[kBiasI], 0.0);
    s.biasV = paramValue(params_[kBiasV], 0.0);
    s.gainI = paramValue(params_[kGainI], 1.0);
    s.gainV = paramValue(params_[kGainV], 1.0);
    s.autoGainPoint = paramValue(params_[kAutoGainPoint], 1.0);
    s.feedFreq = paramValue(params_[kFeedFreq], 1000.0);
    s.feedInvert = paramValue(params_[kFeedFreqInv], 0.0) > kSwitchOn;
    const double type = paramValue(params_[kType], 0.0);
    s.type = std::isfinite(type) && std::fabs(type) < 1e9 ? roundHalfAway(type) : 0;
    s.makeupGain = paramValue(params_[kMakeupGain], 1.0);
}

void CModVereVuroModule::updateParams()
{
    if (reconfigure != 0 && terminal != nullptr && inputCount > 0) {
        side_ = nullptr;
        terminal->findParamSlots(&side_, inputs, 1, kSidePort);
    }
    readSettings();
    tube_.setup(sampleRate);
}

void CModVereVuroModule::process()
{
    const double* main = inputCount > 0 ? inputBlock(0) : nullptr;
    if (main == nullptr) {
        passInput(0, 0);
        return;
    }
    const double* side = (side_ != nullptr && *side_ != nullptr && (*side_)->block != nullptr) ? (*side_)->block : main;
    double* out = newOutputBlock();
    tube_.process(main, side, out, blockLength);
    outputs[0].block = out;
}

} // namespace zel
