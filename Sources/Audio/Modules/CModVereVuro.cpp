/*
 * Shapes one channel with the tube while a second signal steers the blend. The bound parameter
 * slots are copied into the tube's settings by updateParams, which then calls the tube's setup so
 * that process works with matching values. When two channels of a group both run the side filter,
 * the earlier one processes both and the later one finds its output already set.
 */
#include "Audio/Modules/CModVereVuro.h"

#include <cmath>

namespace zel {

namespace {

// Half away from zero, as every count and mode of a module is rounded.
int32_t roundHalfAway(double v)
{
    // 2.5 gives 3 and -2.5 gives -3; floor(v + 0.5) alone would turn -2.5 into -2.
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
    // NaN, infinities and magnitudes from 1e9 up become type 0, because converting a double
    // outside the int32 range is undefined.
    s.type = std::isfinite(type) && std::fabs(type) < 1e9 ? roundHalfAway(type) : 0;
    s.makeupGain = paramValue(params_[kMakeupGain], 1.0);
}

void CModVereVuroModule::updateParams()
{
    if (reconfigure != 0 && terminal != nullptr && inputCount > 0) {
        // Cleared before the lookup, so that a slot from the previous graph does not outlive a
        // removed link.
        side_ = nullptr;
        terminal->findParamSlots(&side_, inputs, 1, kSidePort);
    }
    readSettings();
    tube_.setup(sampleRate);
}

const double* CModVereVuroModule::sideBlock(const double* main) const
{
    return (side_ != nullptr && *side_ != nullptr && (*side_)->block != nullptr) ? (*side_)->block : main;
}

CModVereVuroModule* CModVereVuroModule::sideFilterPartner() const
{
    if (!tube_.runsSideFilter())
        return nullptr;
    CModVereVuroModule* other = CChannelPairing::laterPartner(*this, &CModVereVuroModule::pairing_);
    if (other == nullptr || !other->tube_.runsSideFilter() || other->inputBlock(0) == nullptr)
        return nullptr;
    return other;
}

void CModVereVuroModule::process()
{
    if (pairing_.takeRunByPartner())
        return;
    const double* main = inputCount > 0 ? inputBlock(0) : nullptr;
    if (main == nullptr) {
        passInput(0, 0);
        return;
    }
    double* out = newOutputBlock();
    CModVereVuroModule* other = sideFilterPartner();
    if (other == nullptr) {
        tube_.process(main, sideBlock(main), out, blockLength);
        outputs[0].block = out;
        return;
    }
    CChannelPairing::markRunByPartner(*this, *other, &CModVereVuroModule::pairing_);
    const double* const mains[2] = {main, other->inputBlock(0)};
    // Each channel falls back to its own main block, so one may have a linked side input while the
    // other has none.
    const double* const sides[2] = {sideBlock(mains[0]), other->sideBlock(mains[1])};
    double* const outs[2] = {out, other->newOutputBlock()};
    tube_.processSideFilterPair(other->tube_, mains, sides, outs, blockLength);
    outputs[0].block = out;
    // The partner's process() returns early for this block, so its output has to be set here.
    other->outputs[0].block = outs[1];
}

} // namespace zel
