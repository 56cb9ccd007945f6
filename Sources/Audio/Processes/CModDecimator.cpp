#include "Audio/Processes/CModDecimator.h"

#include "Audio/Processes/CDSPModDelay.h"
#include "Core/CMemPool.h"


namespace zel {

void decimateBlock(const double* in, double* out, int32_t n)
{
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

void CModDecimator::buildLines(int32_t channels)
{
    CDSPModDelay::CSetup setup;
    setup.segmentLength = CDSPModDelay::kModuleSegment;
    setup.crossfadeLength = CDSPModDelay::crossfadeSamples(getInputSampleRate());
    for (int32_t k = 0; k < channels; ++k) {
        auto* line = poolNew<CDSPModDelay>();
        line->init(getPool(), setup);
        line->setDelay(1, CDSPModDelay::kPlainValue);
        lines_.add(line);
    }
}

void CModDecimator::update()
{
    if (!isFormatChanged())
        return;
    const int32_t latency = getInputLatency();
    publishFormat(getInputSampleRate() * 0.5, (latency + (latency & 1)) / 2);
    dropLines();
    if ((latency & 1) != 0)
        buildLines(port0() != nullptr ? port0()->channelCount : 0);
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
}

} // namespace zel
