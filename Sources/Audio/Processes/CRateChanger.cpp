/*
 * Publishes the output format of a rate-changing process and supplies the pooled blocks its output
 * is written to.
 */
#include "Audio/Processes/CRateChanger.h"

#include "Audio/Env/CAudioBufferPool.h"

#include <algorithm>

namespace zel {

void CRateChanger::publishFormat(double sampleRate, int32_t latency)
{
    CFormatEntry entries[kAudioPortChannels];
    int32_t count = 0;
    // Without a port 0 the format goes out with no channels; otherwise its channel count must fit
    // `entries`.
    if (const CInputPort* port = port0())
        for (int32_t k = 0; k < port->channelCount; ++k)
            entries[count++] = {port->records[k].channel, port->records[k].group, latency};
    setOutputFormat(entries, count, sampleRate);
}

double* CRateChanger::newBlockOf(int32_t doubles) const
{
    return static_cast<double*>(getPool()->alloc(std::max(doubles, 1) * int32_t(sizeof(double))));
}

} // namespace zel
