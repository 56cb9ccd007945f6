/*
 * Applies a gain, phase inversion or mute to one channel. updateParams reduces the three
 * parameters to one factor and two flags, with mute overriding the rest, and process only acts on
 * these, so it relies on updateParams having run.
 */
#include "Audio/Modules/CModGain.h"

#include <cmath>

namespace zel {

void CModGainModule::registerParams()
{
    bindModuleParam(kGain, gain_);
    bindModuleParam(kMute, mute_);
    bindModuleParam(kPhaseInvert, phaseInvert_);
}

void CModGainModule::init()
{
    noise_.seedFromProcess();
}

// The negated comparison also makes a NaN or infinite factor count as unity, so the input passes
// unscaled. A factor of -1 does not: 2 exceeds the tolerance.
bool CModGainModule::nearUnity(double factor)
{
    return !(std::fabs(factor - 1.0) > std::fabs(factor) * kUnityTolerance + kUnityTolerance);
}

void CModGainModule::updateParams()
{
    muted_ = holdsValues(mute_) && isOn(paramValue(mute_, 0.0)) ? 1 : 0;
    const bool invert = paramValue(phaseInvert_, 0.0) >= kSwitchOn;
    if (muted_ != 0)
        factor_ = 0.0;
    else
        factor_ = invert ? -paramValue(gain_, 1.0) : paramValue(gain_, 1.0);
    notUnity_ = nearUnity(factor_) ? 0 : 1;
}

void scaleBlock(const double* in, double* out, int32_t frames, double factor)
{
    for (int32_t i = 0; i < frames; ++i)
        out[i] = in[i] * factor;
}

void CModGainModule::process()
{
    if (notUnity_ == 0) {
        passInput(0, 0);
        return;
    }
    double* out = newOutputBlock();
    const double* in = inputBlock(0);
    if (muted_ != 0)
        fillDenormNoise(noise_, out, blockLength);
    else if (in != nullptr)
        scaleBlock(in, out, blockLength, factor_);
    else
        fillDenormNoise(noise_, out, blockLength);
    outputs[0].block = out;
}

} // namespace zel
