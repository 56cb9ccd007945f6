/*
 * Delays a channel so that its total latency matches a table entry for the sample rate. configure,
 * run from updateParams on a reconfiguration, sets up the line, chooses the delay and reports the
 * latency; process feeds the line and counts the frames it holds. When the module joins a running
 * chain, that count decides when the real delay replaces 0, and when it leaves, the terminal has
 * each module fade back to 0.
 */
#include "Audio/Modules/CModLatencyUniformer.h"

#include "Audio/Modules/CModFilterGenDef.h"
#include "Core/CError.h"
#include "Core/CLog.h"
#include "Core/CString.h"

#include <cstdio>

namespace zel {

// --- definition

CError* CModLatencyUniformerDef::init()
{
    if (CError* err = CAudioProcessDefBase::init())
        return CError::add(err, ZEL_HERE);
    parseLatencies(getAttrString(CString("latencies")));
    return nullptr;
}

// --- terminal

int32_t CModLatencyUniformer::getPaddingDelay() const
{
    if (getSlotCount() == 0)
        return 0;
    const auto* module = dynamic_cast<const CModLatencyUniformerModule*>(slotAt(0).module);
    return module != nullptr ? module->delayLine().getDelay() : 0;
}

double CModLatencyUniformer::beginBypassFade(EBypassFade direction)
{
    // Entering needs no fade time from the caller, because configure reads the flag and the line
    // changes over by itself. Leaving returns the length of the line's crossfade.
    if (direction == EBypassFade::kIn) {
        entering_ = true;
        return 0.0;
    }
    for (int32_t i = 0; i < getSlotCount(); ++i)
        if (auto* module = dynamic_cast<CModLatencyUniformerModule*>(slotAt(i).module))
            module->fadeToInput();
    return CDSPModDelay::kCrossfadeSeconds;
}

// --- module

void CModLatencyUniformerModule::init()
{
    noise_.seedFromProcess();
    table_ = terminal != nullptr ? dynamic_cast<const CLatencyDef*>(terminal->getDefinition()) : nullptr;
}

void CModLatencyUniformerModule::reset()
{
    line_.reset();
    framesHeld_ = 0;
}

void CModLatencyUniformerModule::fadeToInput()
{
    // Keeps a later configure from bringing the delay back, while clearing delayWaiting_ cancels a
    // change still pending.
    leaving_ = true;
    delayWaiting_ = -1;
    line_.setDelay(0, CDSPModDelay::kPlainValue);
}

void CModLatencyUniformerModule::logLine(const char* text) const
{
    const CString* path = terminal != nullptr ? terminal->getPath() : nullptr;
    if (path != nullptr && !path->isEmpty())
        logFormat("%s // %s", text, path->narrowCopy().c_str());
    else
        logMessage(text);
}

void CModLatencyUniformerModule::updateParams()
{
    if (reconfigure != 0)
        configure();
}

void CModLatencyUniformerModule::configure()
{
    // A new rate starts the line afresh; a new input latency at the same rate
    // (another oversampling chain) keeps its history and crossfades from the
    // old delay to the new one.
    const bool fresh = configuredRate_ == 0.0;
    // Written as a negated equality so that a NaN rate counts as different too.
    if (!(sampleRate == configuredRate_)) {
        CDSPModDelay::CSetup setup;
        setup.segmentLength = CDSPModDelay::kModuleSegment;
        setup.crossfadeLength = CDSPModDelay::crossfadeSamples(sampleRate);
        line_.init(pool, setup);
        configuredRate_ = sampleRate;
        framesHeld_ = 0;
    }
    const int32_t rate = roundedIndex(sampleRate);
    const CLatencyDef::CEntry* entry = table_ != nullptr ? table_->findLatency(rate) : nullptr;
    char text[160];
    if (entry == nullptr) {
        std::snprintf(text, sizeof text, "Unsupported sample rate %f in LatencyUniformer", sampleRate);
        logLine(text);
        line_.setDelay(0, CDSPModDelay::kPlainValue);
        return;
    }
    if (entry->latency < inputLatency) {
        std::snprintf(text, sizeof text, "Too high latency %i at sample rate %f in LatencyUniformer", inputLatency,
                      sampleRate);
        logLine(text);
        line_.setDelay(0, CDSPModDelay::kPlainValue);
        return; // the outputs keep the input latency the terminal gave them
    }
    // With a table latency of 512 and an input latency of 128 the delay is 384.
    const int32_t delay = leaving_ ? 0 : entry->latency - inputLatency;
    const auto* owner = dynamic_cast<const CModLatencyUniformer*>(terminal);
    // fresh was read before configuredRate_ was overwritten, so a later rate change sets its delay
    // directly.
    if (fresh && owner != nullptr && owner->isEnteringRunningChain()) {
        line_.setDelay(0, CDSPModDelay::kPlainValue);
        delayWaiting_ = delay;
    } else {
        line_.setDelay(delay, CDSPModDelay::kPlainValue);
        delayWaiting_ = -1;
    }
    // The table's value is reported even while the line still waits at delay 0.
    for (int32_t k = 0; k < outputCount; ++k)
        outputs[k].latency = entry->latency;
}

void CModLatencyUniformerModule::process()
{
    double* out = newOutputBlock();
    const double* in = inputBlock(0);
    // Without input the line is fed noise and works in place on the output block, so audio it
    // still holds plays out.
    if (in == nullptr) {
        fillDenormNoise(noise_, out, blockLength);
        in = out;
    }
    line_.process(in, out, blockLength);
    outputs[0].block = out;
    framesHeld_ += blockLength;
    // Checked after the line has taken the block: a waiting delay of 384 with blocks of 128 frames
    // is set at the end of the third.
    if (delayWaiting_ >= 0 && framesHeld_ >= delayWaiting_) {
        line_.setDelay(delayWaiting_, CDSPModDelay::kPlainValue);
        delayWaiting_ = -1;
    }
}

} // namespace zel
