/*
 * Feeds a channel, and for difference meters a second signal, to a metering core that reports to a
 * visualization slot. The terminal reads the definition and acquires the slot once, and each
 * module's init hands both to its core. The core runs only after updateParams has enabled it: gain
 * changes go straight to the running core, whereas other changes restart it with newly read
 * settings. No audio output is produced.
 */
#include "Audio/Modules/CModMeter.h"

#include "Audio/Processes/CAudioProcessContext.h"

namespace zel {

// --- definition

CError* CModMeterDef::init()
{
    if (CError* err = CAudioProcessDefBase::init())
        return CError::add(err, ZEL_HERE, getFullName());
    fps_ = getAttrString("fps");
    kind_.isDiff = getAttrBool("is-diff");
    kind_.isCompression = getAttrBool("is-compression");
    kind_.isInverted = getAttrBool("is-inverted");
    return nullptr;
}

// --- terminal

CError* CModMeter::init()
{
    if (CError* err = CAudioProcessTerminal<CModMeterModule>::init())
        return CError::add(err, ZEL_HERE);
    if (const auto* definition = dynamic_cast<const CModMeterDef*>(getDefinition())) {
        fps_ = definition->getFps();
        kind_ = definition->getKind();
    }
    // Here rather than in each module's init: a module may be placed on the
    // audio thread, and a new slot is made by the system heap.
    const CAudioProcessContext* c = getContext();
    if (c != nullptr && c->vizCollector != nullptr && getPath() != nullptr)
        vizSlot_ = c->vizCollector->acquireSlot(*getPath());
    return nullptr;
}

// --- module

void CModMeterModule::registerParams()
{
    for (int32_t id = 0; id < kParamCount; ++id)
        bindModuleParam(id, params_[id]);
}

void CModMeterModule::init()
{
    // The core is built on the first init and reused by later ones.
    if (!core_)
        core_.emplace(*pool);
    const auto* meter = dynamic_cast<const CModMeter*>(terminal);
    const CMeterKind kind = meter != nullptr ? meter->getKind() : CMeterKind();
    diff_ = kind.isDiff ? 1 : 0;
    core_->init(meter != nullptr ? meter->getFps() : CString(), vizRate(),
                meter != nullptr ? meter->getVizSlot() : nullptr, kind);
    // Holds back reset and process until updateParams has looked up the side input and applied the
    // settings.
    enabled_ = 0;
}

CMeterSettings CModMeterModule::readSettings() const
{
    CMeterSettings s;
    s.peakTime = paramValue(params_[kPeakTime], 1.0);
    // One switch selects both times, so integration and release always come from the same set.
    const bool useTime2 = paramValue(params_[kUseTime2], 0.0) >= kSwitchOn;
    s.integrationTime = useTime2 ? paramValue(params_[kRmsTime2], 0.15) : paramValue(params_[kRmsTime], 0.15);
    s.releaseTime = useTime2 ? paramValue(params_[kRelease2], 0.0) : paramValue(params_[kRelease], 0.0);
    s.biasTime = paramValue(params_[kBiasTime], 1.0);
    s.gain = paramValue(params_[kGain], 1.0);
    s.peakGain = paramValue(params_[kPeakGain], 1.0);
    s.useBias = paramValue(params_[kUseBias], 0.0) >= kSwitchOn;
    s.useWeighting = paramValue(params_[kUseEbu128], 0.0) >= kSwitchOn;
    return s;
}

// Also true when nothing changed at all; updateParams then merely sets the same gains again.
bool CModMeterModule::onlyGainsChanged() const
{
    for (int32_t id = 0; id < kParamCount; ++id)
        if (id != kGain && id != kPeakGain && params_[id].changed != 0)
            return false;
    return true;
}

void CModMeterModule::updateParams()
{
    if (reconfigure != 0 || !onlyGainsChanged()) {
        // Cleared first, so that no old side slot stays in use when the lookup is not made.
        side_ = nullptr;
        if (terminal != nullptr && inputCount > 0)
            terminal->findParamSlots(&side_, inputs, 1, kSidePort);
        // Must precede reset, which does nothing while enabled_ is 0.
        enabled_ = 1;
        dropOutputs();
        reset();
        return;
    }
    if (core_)
        core_->setGains(paramValue(params_[kGain], 1.0), paramValue(params_[kPeakGain], 1.0));
}

void CModMeterModule::reset()
{
    if (enabled_ == 0 || !core_)
        return;
    core_->setSource(vizSource());
    core_->reset(sampleRate, blockTime(), readSettings());
}

const double* CModMeterModule::sideBlock() const
{
    // A block on the side port wins over the module's own inputs.
    if (side_ != nullptr && *side_ != nullptr && (*side_)->block != nullptr)
        return (*side_)->block;
    // The array has two entries, so the count handed on is capped at 2: five inputs still offer
    // just the first two.
    const double* blocks[2] = {inputCount > 0 ? inputBlock(0) : nullptr, inputCount > 1 ? inputBlock(1) : nullptr};
    return CMeterCore::sideInput(nullptr, blocks, inputCount < 2 ? inputCount : 2);
}

void CModMeterModule::process()
{
    // Without a main block the core is not called, so its readings do not advance for this block.
    const double* main = inputCount > 0 ? inputBlock(0) : nullptr;
    if (enabled_ == 0 || !core_ || main == nullptr)
        return;
    const double* side = diff_ != 0 ? sideBlock() : nullptr;
    core_->process(main, side, blockLength, vizRate());
}

} // namespace zel
