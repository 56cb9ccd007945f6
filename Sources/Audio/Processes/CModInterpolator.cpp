/*
 * Writes each sample doubled and followed by a zero, so a block of n frames becomes 2n, and
 * republishes rate and latency, both doubled, when the input format changes.
 */
#include "Audio/Processes/CModInterpolator.h"


namespace zel {

void interpolateBlock(const double* in, double* out, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        out[2 * i] = 2.0 * in[i];
        out[2 * i + 1] = 0.0;
    }
}

void CModInterpolator::update()
{
    if (isFormatChanged())
        publishFormat(2.0 * getInputSampleRate(), 2 * getInputLatency());
}

void CModInterpolator::process()
{
    runChannels([](int32_t n) { return CBlockShape{2 * n, 2 * n}; },
                [](int32_t, const double* in, double* out, int32_t n) { interpolateBlock(in, out, n); });
}

} // namespace zel
