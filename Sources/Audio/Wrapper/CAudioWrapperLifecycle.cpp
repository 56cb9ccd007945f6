// Start, resume and suspend, host information (sample rate, offline state,
// tempo, recording, track name), latency reports and host edits.

#include "Audio/Env/CAudioEnv.h"
#include "Audio/Env/CDenormalGuard.h"
#include "Audio/Params/CAudioParam.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamLock.h"
#include "Audio/Params/CAudioParamRegistry.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Audio/Viz/CAudioVizCollector.h"
#include "Audio/Wrapper/CAudioWrapper.h"
#include "Audio/Wrapper/CAudioWrapperListeners.h"

#include <cmath>
#include <mutex>

namespace zel {

// Carries host state into parameter values, client notices and one-frame graph runs. Starting
// attaches the data provider and the program listener, then resumes and suspends once, so that the
// graph has been tried before started_ lets host edits through. The channel counts and ioChanged_
// are guarded by the environment's spin lock, and notices go out only after it is released. A
// changed format waits in ioChanged_ until a silent frame picks it up through updateIOFormat.
void CAudioWrapper::start()
{
    attachDataProvider();
    programListener_ = std::make_unique<CProgramChangeListener>(this);
    CUpdateNotifier::addListener(programListener_.get(), static_cast<CUpdateNotifier*>(registry_), 0);
    collector_->activate();
    resume();
    suspend();
    // Set last, so parameter edits made during the resume and suspend above are not passed on to
    // the host.
    started_ = true;
}

void CAudioWrapper::resume()
{
    CDenormalGuard guard;
    if (!env_->startProcessing())
        return;
    notifyClients(EClientNotice::startViz);
    if (!options_.vizAlwaysActive)
        notifyClients(EClientNotice::clearClient);
    // Applies the waiting format, events and parameter changes now, ahead of the next host block.
    processSilentFrame();
}

// The silent frame runs before the resets, which then drop whatever state it left in the graph.
// Clients are cleared here only with vizAlwaysActive, after the collector's reset; otherwise
// resume clears them.
void CAudioWrapper::suspend()
{
    CDenormalGuard guard;
    if (!env_->stopProcessing())
        return;
    processSilentFrame();
    main_->reset();
    output_->reset();
    if (!options_.vizAlwaysActive)
        notifyClients(EClientNotice::stopViz);
    vizCollector_->reset();
    if (options_.vizAlwaysActive)
        notifyClients(EClientNotice::clearClient);
}

uint32_t CAudioWrapper::getInputChannelCount()
{
    std::lock_guard<CSpinLock> hold(env_->lock());
    return inputCount_;
}

uint32_t CAudioWrapper::getOutputChannelCount()
{
    std::lock_guard<CSpinLock> hold(env_->lock());
    return outputCount_;
}

uint32_t CAudioWrapper::getSideChainChannelCount()
{
    std::lock_guard<CSpinLock> hold(env_->lock());
    return sideChainCount_;
}

double CAudioWrapper::getSampleRate()
{
    return env_ != nullptr ? env_->getSampleRate() : CAudioEnv::kDefaultSampleRate;
}

void CAudioWrapper::setSampleRate(double rate)
{
    if (!env_->setSampleRate(rate))
        return;
    {
        std::lock_guard<CSpinLock> hold(env_->lock());
        // The port format includes the sample rate, so a new rate must renew it even when the
        // channel counts stay the same.
        ioChanged_ = true;
    }
    notifyClients(EClientNotice::sampleRate);
}

void CAudioWrapper::setOfflineMode(bool offline)
{
    if (offline == offline_)
        return;
    offline_ = offline;
    setParamValue(host_.offline, offline ? 1.0 : 0.0);
    updateOversamplingMode(offline);
}

void CAudioWrapper::setHostTempo(double tempo)
{
    // A tempo that is no positive number (NaN, infinite, zero) keeps the
    // last one.
    if (!options_.useHostTempo || !std::isfinite(tempo) || tempo <= 0.0 || tempo == hostTempo_)
        return;
    hostTempo_ = tempo;
    setParamValue(host_.tempo, tempo);
}

void CAudioWrapper::setHostRecording(bool recording)
{
    if (!options_.useHostRecording || recording == hostRecording_)
        return;
    hostRecording_ = recording;
    setParamValue(host_.recording, recording ? 1.0 : 0.0);
}

void CAudioWrapper::setTrackName(const CString& name)
{
    if (host_.trackName == nullptr)
        return;
    CAudioParamLock guard;
    acquireParamLock(guard, host_.trackName, nullptr);
    // A host that repeats the same name causes no new parameter change.
    if (host_.trackName->getString(0, 0) != name)
        host_.trackName->setString(0, 0, name, this, &guard, {});
    releaseParamLock(guard);
}

void CAudioWrapper::updateIOFormat()
{
    uint32_t inputs = 0;
    {
        std::lock_guard<CSpinLock> hold(env_->lock());
        if (!ioChanged_)
            return;
        // Flag and count are taken under one hold: a setChannelCounts that comes later raises the
        // flag again and is served by the next call.
        ioChanged_ = false;
        inputs = inputCount_;
    }
    notifyClients(EClientNotice::ioChannelCounts);
    CAudioProcessBase::CFormatEntry format[kMaxInputChannels];
    // Entry c stands for channel c. The array is large enough because setChannelCounts clamps the
    // inputs to kMaxInputChannels.
    for (uint32_t c = 0; c < inputs; ++c)
        format[c] = {int32_t(c), 0, 0};
    CAudioProcessBase::updatePortFormat(input_, format, int32_t(inputs), env_->getSampleRate());
}

void CAudioWrapper::onLatencyChanged()
{
    // Cleared before the parameter goes to 1, so that an acknowledgement arriving right after that
    // write still finds it false and puts the parameter back to 0.
    latencyAcknowledged_.store(false, std::memory_order_release);
    setParamValue(host_.latencyChange, 1.0);
}

int32_t CAudioWrapper::acknowledgeLatency()
{
    // The exchange lets one caller through for each report; a repeated call finds true and just
    // returns the latency.
    if (!latencyAcknowledged_.exchange(true, std::memory_order_acq_rel))
        setParamValue(host_.latencyChange, 0.0);
    return getLatency();
}

int32_t CAudioWrapper::getLatency() const
{
    return env_ != nullptr ? env_->getLatency() : 0;
}

int32_t CAudioWrapper::findEditIndex(const CAudioParam* param, int32_t group, int32_t element) const
{
    const auto byParam = editIndex_.find(param);
    if (byParam == editIndex_.end() || group < 0 || element < 0)
        return -1;
    // The element sits above the low eight bits, which hold the group: element 3 of group 2 has
    // the key 3 * 256 + 2 = 770. Negative indices were turned away above, before the unsigned
    // casts.
    const auto byKey = byParam->second.find((uint32_t(element) << 8) | uint32_t(group));
    return byKey != byParam->second.end() ? int32_t(byKey->second) : -1;
}

// A parameter without an edit index gives -1 and is left out, as in endParamEdit.
void CAudioWrapper::beginParamEdit(CAudioParam* param, int32_t group, int32_t element)
{
    const int32_t index = findEditIndex(param, group, element);
    if (index >= 0 && started_)
        beginHostEdit(uint32_t(index));
}

void CAudioWrapper::endParamEdit(CAudioParam* param, int32_t group, int32_t element)
{
    const int32_t index = findEditIndex(param, group, element);
    if (index >= 0 && started_)
        endHostEdit(uint32_t(index));
}

} // namespace zel
