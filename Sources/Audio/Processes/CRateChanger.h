#pragma once
// Audio thread, inside the graph's block processing, like every process.
//
// What the interpolator and the decimator share: their output format (port
// 0's channels with one latency, at a new rate) and their block step, which
// takes one pooled block per channel of input port 0, lets a kernel fill it
// and hands it on with the new block length.

#include "Audio/Processes/CAudioProcessBase.h"

#include <cstdint>

namespace zel {

class CRateChanger : public CAudioProcessBase {
protected:
    // Port 0's channels, each with `latency`, at `sampleRate`.
    void publishFormat(double sampleRate, int32_t latency);
    // A pooled block of room for `doubles` (at least one).
    double* newBlockOf(int32_t doubles) const;

    // For input blocks of n frames, `room` and `outFrames`: the doubles each
    // output block holds and the frames that go on. kernel(k, in, out, n)
    // fills `out` from channel k's block.
    struct CBlockShape {
        int32_t room;
        int32_t outFrames;
    };
    template<typename TShape, typename TKernel> void runChannels(TShape shape, TKernel kernel)
    {
        gatherInputs();
        const int32_t n = getBlockLength();
        const CBlockShape blocks = shape(n);
        if (const CInputPort* port = port0()) {
            for (int32_t k = 0; k < port->channelCount; ++k) {
                const double* in = port->block(k);
                if (in == nullptr)
                    continue;
                double* out = newBlockOf(blocks.room);
                kernel(k, in, out, n);
                deliverBlock(port->records[k].channel, out);
            }
        }
        setOutputBlockLength(blocks.outFrames);
        releaseBuffers();
    }
};

} // namespace zel
