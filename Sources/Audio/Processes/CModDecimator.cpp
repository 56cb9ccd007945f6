/*
 * Keeps every second sample of each channel and, when the input latency is odd, first delays the
 * signal by one sample so that the halved latency stays a whole number. A format change makes
 * update() publish the halved rate and latency, then build, fade or drop the delay lines;
 * process() only uses the lines it finds. lines_ is shared by both, and running_, set by the first
 * processed block, decides whether a parity change fades or simply rebuilds.
 */
#include "Audio/Processes/CModDecimator.h"

#include "Audio/Processes/CDSPModDelay.h"
#include "Core/CMemPool.h"


namespace zel {

void decimateBlock(const double* in, double* out, int32_t n)
{
    // Reading at 2j never falls behind writing at j, so working in place is sound. With n = 5
    // samples 0 and 2 are kept.
    for (int32_t j = 0; j < n / 2; ++j)
        out[j] = in[2 * j];
}

CModDecimator::~CModDecimator()
{
    dropLines();
}

void CModDecimator::dropLines()
{
    for (CDSPModDelay* line : lines_)
        poolDelete(line);
    lines_.clear();
}

void CModDecimator::buildLines(int32_t channels, int32_t delay)
{
    CDSPModDelay::CSetup setup;
    setup.segmentLength = CDSPModDelay::kModuleSegment;
    setup.crossfadeLength = CDSPModDelay::crossfadeSamples(getInputSampleRate());
    for (int32_t k = 0; k < channels; ++k) {
        auto* line = poolNew<CDSPModDelay>();
        line->init(getPool(), setup);
        line->setDelay(delay, CDSPModDelay::kPlainValue);
        lines_.add(line);
    }
}

void CModDecimator::update()
{
    if (linesIdle_ != 0) {
        linesIdle_ = 0;
        // The latency may have turned odd again since the flag was armed; the lines are then
        // needed at delay 1 and stay.
        if ((getInputLatency() & 1) == 0)
            dropLines();
    }
    if (!isFormatChanged())
        return;
    const int32_t latency = getInputLatency();
    // Latency 5 becomes 6 with the extra sample and is published as 3; latency 4 is published as
    // 2.
    publishFormat(getInputSampleRate() * 0.5, (latency + (latency & 1)) / 2);
    const bool odd = (latency & 1) != 0;
    const int32_t channels = port0() != nullptr ? port0()->channelCount : 0;
    if (running_ && fadeParity(odd, channels))
        return;
    dropLines();
    delayOnePending_ = false;
    if (odd)
        buildLines(channels, 1);
}

bool CModDecimator::fadeParity(bool odd, int32_t channels)
{
    if (channels <= 0)
        return false;
    if (lines_.isEmpty()) {
        if (!odd)
            return true;
        buildLines(channels, 0); // no history yet: delay 1 once a block ran
        delayOnePending_ = true;
        return true;
    }
    // Lines are matched to channels by index, so another channel count means a rebuild.
    if (lines_.count() != channels)
        return false;
    delayOnePending_ = false;
    for (CDSPModDelay* line : lines_)
        line->setDelay(odd ? 1 : 0, CDSPModDelay::kPlainValue);
    if (!odd) {
        linesIdle_ = 0;
        armTimedFlag(&linesIdle_, CDSPModDelay::kCrossfadeSeconds);
    }
    return true;
}

void CModDecimator::reset()
{
    CAudioProcessBase::reset();
    for (CDSPModDelay* line : lines_)
        line->reset();
}

// With the one-sample lines the delayed block is made in full and compacted
// in place. The lines are known after the input step (the format's update).
void CModDecimator::process()
{
    runChannels([this](int32_t n) { return CBlockShape{lines_.isEmpty() ? n / 2 : n, n / 2}; },
                [this](int32_t k, const double* in, double* out, int32_t n) {
                    if (k < lines_.count()) {
                        lines_[k]->process(in, out, n);
                        in = out;
                    }
                    decimateBlock(in, out, n);
                });
    running_ = true;
    // The lines now hold one block of real input, so the fade to delay 1 has true samples to read.
    if (delayOnePending_) {
        delayOnePending_ = false;
        for (CDSPModDelay* line : lines_)
            line->setDelay(1, CDSPModDelay::kPlainValue);
    }
}

} // namespace zel
