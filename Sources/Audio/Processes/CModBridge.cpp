/*
 * Carries one side of a crossfade, changing its sample rate by a whole factor and weighting it
 * with a hold, a raised-cosine fade and a constant end weight. `start` clears the state of the
 * last run, and `schedule` only stores times in seconds, which the next `process` turns into
 * output frames after gathering its inputs. `process` also publishes a changed rate or latency,
 * then adapts, weights and delivers channel by channel. The hold and fade counters move on once
 * per block, after the last channel.
 */
#include "Audio/Processes/CModBridge.h"

#include <algorithm>
#include <cmath>

namespace zel {

void CModBridge::start(EAdapt adapt, int32_t factor, EWeight weight)
{
    adapt_ = factor > 1 ? adapt : EAdapt::kNone;
    factor_ = std::max(factor, 1);
    weight_ = weight;
    reportedLatency_ = -1;
    // No real rate equals -1, so the first `process` after this publishes the format.
    publishedRate_ = -1.0;
    publishedLatency_ = -1;
    scheduled_ = false;
    framesPending_ = false;
    holdLeft_ = 0;
    fadeLeft_ = 0;
    std::fill(std::begin(primed_), std::end(primed_), false);
}

void CModBridge::schedule(double holdSeconds, double fadeSeconds)
{
    holdSeconds_ = holdSeconds;
    fadeSeconds_ = fadeSeconds;
    framesPending_ = true;
}

// The schedule in output frames, once the input rate is known.
void CModBridge::countFrames()
{
    framesPending_ = false;
    const double rate = outputRate(getInputSampleRate());
    const auto frames = [rate](double seconds) {
        const double v = seconds * rate;
        constexpr double kLongest = double(1 << 30);
        // The negated test also turns NaN into 0, and the cap keeps the result inside 32 bits. At
        // 48000 Hz, 0.015 s gives 720 frames.
        return !(v >= 0.5) ? 0 : v >= kLongest ? int32_t(kLongest) : int32_t(std::lround(v));
    };
    holdLeft_ = frames(holdSeconds_);
    // At least one frame, so that the oscillator is not set up for a fade of no length.
    fadeLeft_ = std::max(frames(fadeSeconds_), 1);
    osc_ = CAudioProcessTerminalBase::fadeOscillator(fadeLeft_);
    scheduled_ = true;
}

int32_t CModBridge::arrivingLatency() const
{
    int32_t latency = 0;
    for (int32_t i = 0; i < getIncomingCount(); ++i) {
        const CConnection* c = incomingAt(i);
        for (int32_t k = 0; k < c->channelCount; ++k)
            latency = std::max(latency, c->channels[k].latency);
    }
    return latency;
}

double CModBridge::arrivingRate() const
{
    return getIncomingCount() > 0 ? incomingAt(0)->sampleRate : getInputSampleRate();
}

double CModBridge::outputRate(double inputRate) const
{
    switch (adapt_) {
    case EAdapt::kDecimate:
        return inputRate / double(factor_);
    case EAdapt::kExtrapolate:
        return inputRate * double(factor_);
    case EAdapt::kNone:
        break;
    }
    return inputRate;
}

int32_t CModBridge::ownLatency(int32_t inputLatency) const
{
    switch (adapt_) {
    case EAdapt::kDecimate:
        // Rounds up: 101 input samples at factor 2 count as 51.
        return (inputLatency + factor_ - 1) / factor_;
    case EAdapt::kExtrapolate:
        return inputLatency * factor_;
    case EAdapt::kNone:
        break;
    }
    return inputLatency;
}

int32_t CModBridge::outputFrames(int32_t n) const
{
    return adapt_ == EAdapt::kDecimate ? n / factor_ : adapt_ == EAdapt::kNone ? n : n * factor_;
}

int32_t CModBridge::reportedLatency() const
{
    return reportedLatency_ >= 0 ? reportedLatency_ : ownLatency(getInputLatency());
}

void CModBridge::publish()
{
    publishedRate_ = outputRate(getInputSampleRate());
    publishedLatency_ = reportedLatency();
    publishFormat(publishedRate_, publishedLatency_);
}

void CModBridge::update()
{
    if (isFormatChanged())
        publish();
}

void CModBridge::adaptBlock(int32_t channel, const double* in, double* out, int32_t n)
{
    const int32_t f = factor_;
    switch (adapt_) {
    case EAdapt::kNone:
        std::copy(in, in + n, out);
        return;
    case EAdapt::kDecimate:
        for (int32_t j = 0; j < n / f; ++j)
            out[j] = in[j * f];
        return;
    case EAdapt::kExtrapolate:
        break;
    }
    if (n <= 0)
        return;
    // Unprimed, the line through the first two samples continues backwards.
    double previous = primed_[channel] ? last_[channel] : n > 1 ? 2.0 * in[0] - in[1] : in[0];
    const double step = 1.0 / double(f);
    for (int32_t i = 0; i < n; ++i) {
        const double slope = in[i] - previous;
        // For inputs 2 and 4 at factor 2, an unprimed channel starts from 0 and yields 2, 3, 4, 5.
        // A lone first sample has slope 0 and is repeated.
        for (int32_t k = 0; k < f; ++k)
            out[i * f + k] = in[i] + double(k) * step * slope;
        previous = in[i];
    }
    // The next block takes its first slope from this sample, so the line runs on across blocks.
    last_[channel] = previous;
    primed_[channel] = true;
}

// Starting weight (1 for the old path, 0 for the new) through the hold, the
// raised cosine through the fade, the end weight after it.
void CModBridge::weightBlock(double* out, int32_t frames, CAudioProcessTerminalBase::CFadeOscillator& osc) const
{
    const bool fadingOut = weight_ == EWeight::kFadeOut;
    const double startWeight = fadingOut ? 1.0 : 0.0;
    const double endWeight = 1.0 - startWeight;
    const double sign = fadingOut ? 1.0 : -1.0;
    // Counted down in local copies, since each channel repeats the same schedule; without a
    // schedule the whole block keeps the starting weight.
    int32_t hold = scheduled_ ? holdLeft_ : frames;
    int32_t fade = scheduled_ ? fadeLeft_ : 0;
    for (int32_t i = 0; i < frames; ++i) {
        if (hold > 0) {
            --hold;
            out[i] *= startWeight;
        } else if (fade > 0) {
            --fade;
            out[i] *= 0.5 + sign * osc.g;
            // The cosine advances by a three-term recurrence, with no call to a cosine function
            // per sample.
            const double next = osc.c * osc.g - osc.previous;
            osc.previous = osc.g;
            osc.g = next;
        } else {
            out[i] *= endWeight;
        }
    }
}

void CModBridge::advanceSchedule(int32_t frames)
{
    if (!scheduled_)
        return;
    const int32_t held = std::min(holdLeft_, frames);
    holdLeft_ -= held;
    // With 100 frames of hold and 720 of fade left, a block of 512 uses up the hold and 412 of the
    // fade, leaving 308.
    fadeLeft_ -= std::min(fadeLeft_, frames - held);
}

void CModBridge::process()
{
    gatherInputs();
    // Compared here as well as in `update`, because `setReportedLatency` can change the latency
    // while the input format stays the same.
    if (publishedRate_ != outputRate(getInputSampleRate()) || publishedLatency_ != reportedLatency())
        publish();
    if (framesPending_)
        countFrames();
    const int32_t n = getBlockLength();
    const int32_t frames = outputFrames(n);
    CAudioProcessTerminalBase::CFadeOscillator osc = osc_;
    if (const CInputPort* port = port0()) {
        for (int32_t k = 0; k < port->channelCount && k < kAudioPortChannels; ++k) {
            const double* in = port->block(k);
            if (in == nullptr)
                continue;
            double* out = newBlockOf(frames);
            adaptBlock(k, in, out, n);
            osc = osc_; // every channel follows the same weights
            weightBlock(out, frames, osc);
            deliverBlock(port->records[k].channel, out);
        }
    }
    osc_ = osc;
    setOutputBlockLength(frames);
    releaseBuffers();
    advanceSchedule(frames);
}

} // namespace zel
