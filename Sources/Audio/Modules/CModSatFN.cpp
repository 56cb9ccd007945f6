/*
 * Bends one channel in either of two roles. The input half shapes samples against a running RMS of
 * its own bent signal and hands that RMS out as a second signal; the output half bends with the
 * RMS it receives. The role passes from definition to terminal to module through their init
 * methods. updateParams must have sized the window and set up the shaper before process runs. Of
 * two input halves whose windows are in step, the earlier one does the work of both.
 */
#include "Audio/Modules/CModSatFN.h"

#include "Audio/Env/CAudioBufferPool.h"

namespace zel {

// --- definition and terminal

CError* CModSatFNDef::init()
{
    if (CError* err = CAudioProcessDefBase::init())
        return CError::add(err, ZEL_HERE, getFullName());
    isOutput_ = getAttrBool("is-output");
    return nullptr;
}

CError* CModSatFN::init()
{
    if (CError* err = CAudioProcessTerminal<CModSatFNModule>::init())
        return CError::add(err, ZEL_HERE);
    if (const auto* definition = dynamic_cast<const CModSatFNDef*>(getDefinition()))
        isOutput_ = definition->isOutputHalf();
    return nullptr;
}

// --- module

CModSatFNModule::~CModSatFNModule()
{
    CAudioBufferPool::releaseAndClear(window_);
}

void CModSatFNModule::registerParams()
{
    for (int32_t id = 0; id < kParamCount; ++id)
        bindModuleParam(id, params_[id]);
}

void CModSatFNModule::init()
{
    const auto* owner = dynamic_cast<const CModSatFN*>(terminal);
    if (owner != nullptr)
        isOutput_ = owner->isOutputHalf();
    noise_.seedFromProcess();
}

void CModSatFNModule::readSettings()
{
    CSatFNSettings& s = shaper_.settings;
    const CSatFNSettings defaults;
    s.drive = paramValue(params_[kDrive], defaults.drive);
    s.biasGain = paramValue(params_[kBiasGain], defaults.biasGain);
    s.biasGain2 = paramValue(params_[kBiasGain2], defaults.biasGain2);
    s.makeupGain = paramValue(params_[kMakeupGain], defaults.makeupGain);
    s.makeupCorr = paramValue(params_[kMakeupCorr], defaults.makeupCorr);
    s.curveGain = paramValue(params_[kCurveGain], defaults.curveGain);
    s.curvature = paramValue(params_[kCurvature], defaults.curvature);
    s.shift = paramValue(params_[kShift], defaults.shift);
    s.constBias = paramValue(params_[kConstBias], defaults.constBias);
    s.rmsTime = paramValue(params_[kRmsTime], defaults.rmsTime);
}

void CModSatFNModule::ensureWindow(int32_t n)
{
    const int32_t bytes = n * int32_t(sizeof(double));
    // Capacity counts bytes: 0.05 s at 44100 Hz is 2205 samples, so a block of 17640 bytes or more
    // is kept.
    if (window_ != nullptr && CAudioBufferPool::header(window_)->capacity >= bytes)
        return;
    // The old squares need no copying, because setup carries a level over from its running sum.
    // The shaper still points at the released block until setup gets the new one, so updateParams
    // has to call both.
    CAudioBufferPool::releaseAndClear(window_);
    window_ = static_cast<double*>(pool->alloc(bytes));
}

void CModSatFNModule::publishRmsTrack()
{
    // The copy makes both outputs name one block, so the pointer is cleared until process delivers
    // the track's own. Channel 1 becomes 17.
    outputs[1] = outputs[0];
    outputs[1].channel = outputs[0].channel + kSecondPortBase;
    outputs[1].latency = inputLatency;
    outputs[1].block = nullptr;
    outputCount = 2;
}

void CModSatFNModule::updateParams()
{
    readSettings();
    const int32_t n = CSatFNShaper::windowLength(shaper_.settings.rmsTime, sampleRate);
    ensureWindow(n);
    // Links are looked up only on a reconfigure; a plain parameter change keeps the slot found
    // before.
    if (reconfigure != 0) {
        if (isOutput_) {
            rmsInput_ = nullptr;
            if (terminal != nullptr && inputCount > 0)
                terminal->findParamSlots(&rmsInput_, inputs, 1, kRmsPort);
        } else if (inputCount > 0) {
            publishRmsTrack();
        }
    }
    // A format change (another rate or latency) keeps the RMS window.
    shaper_.setup(n, window_, reconfigure != 0 ? CSatFNShaper::EWindow::kKeep : CSatFNShaper::EWindow::kRestart);
}

CModSatFNModule* CModSatFNModule::inputHalfPartner() const
{
    CModSatFNModule* other = CChannelPairing::laterPartner(*this, &CModSatFNModule::pairing_);
    // The pair loop shares one write position and one filled flag, so equal window lengths are not
    // enough: a channel that has missed a block for want of input is out of step and runs alone.
    if (other == nullptr || other->isOutput_ || other->inputBlock(0) == nullptr ||
        !shaper_.canRunInputPair(other->shaper_))
        return nullptr;
    return other;
}

void CModSatFNModule::deliverInputHalf(double* out, double* rms)
{
    outputs[0].block = out;
    // The shaper writes the track in any case, so with no second output to take it the block is
    // given back here.
    if (outputCount > 1)
        outputs[1].block = rms;
    else
        CAudioBufferPool::release(rms);
}

void CModSatFNModule::processInputHalf(const double* in)
{
    CModSatFNModule* other = inputHalfPartner();
    double* out = newOutputBlock();
    double* rms = newOutputBlock();
    if (other == nullptr) {
        shaper_.processInput(in, out, rms, blockLength);
        deliverInputHalf(out, rms);
        return;
    }
    // The partner's process() then returns at once for this block; running it again would push its
    // samples into the window twice.
    CChannelPairing::markRunByPartner(*this, *other, &CModSatFNModule::pairing_);
    double* const outs[2] = {out, other->newOutputBlock()};
    double* const tracks[2] = {rms, other->newOutputBlock()};
    const double* const ins[2] = {in, other->inputBlock(0)};
    shaper_.processInputPair(other->shaper_, ins, outs, tracks, blockLength);
    deliverInputHalf(out, rms);
    other->deliverInputHalf(outs[1], tracks[1]);
}

void CModSatFNModule::processOutputHalf(const double* in)
{
    double* out = newOutputBlock();
    const CAudioProcessChannel* track = rmsInput_ != nullptr ? *rmsInput_ : nullptr;
    if (track != nullptr && track->block != nullptr)
        shaper_.processOutput(in, track->block, out, blockLength);
    else
        fillDenormNoise(noise_, out, blockLength);
    outputs[0].block = out;
}

void CModSatFNModule::process()
{
    if (pairing_.takeRunByPartner())
        return;
    const double* in = inputCount > 0 ? inputBlock(0) : nullptr;
    if (in == nullptr) {
        passInput(0, 0);
        return;
    }
    if (isOutput_)
        processOutputHalf(in);
    else
        processInputHalf(in);
}

} // namespace zel
