/*
 * Forwards input blocks without copying them. update() turns the channel records of port 0 into
 * the output format, and process() delivers the blocks under those same channel ids, so both must
 * walk the same records.
 */
#include "Audio/Processes/CModNode.h"

#include "Audio/Env/CAudioBufferPool.h"

namespace zel {

void CModNode::update()
{
    if (!isFormatChanged())
        return;
    CFormatEntry entries[kAudioPortChannels];
    int32_t count = 0;
    if (const CInputPort* port = port0()) {
        for (int32_t k = 0; k < port->channelCount; ++k) {
            const CChannel& record = port->records[k];
            entries[count++] = {record.channel, record.group, record.latency};
        }
    }
    setOutputFormat(entries, count, getInputSampleRate());
}

void CModNode::process()
{
    gatherInputs();
    if (const CInputPort* port = port0()) {
        for (int32_t k = 0; k < port->channelCount; ++k) {
            double* block = port->block(k);
            // A channel without a block has nothing to share, so it is skipped and not delivered.
            if (block == nullptr)
                continue;
            CAudioBufferPool::addRef(block); // the targets' share; the node drops its own below
            deliverBlock(port->records[k].channel, block);
        }
    }
    setOutputBlockLength(getBlockLength());
    releaseBuffers();
}

} // namespace zel
