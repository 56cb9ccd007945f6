/*
 * Covers the ownership side of the wiring records: destroying an input port destroys its incoming
 * connections, and each of these gives back the blocks it still holds and its delay records.
 */
#include "Audio/Processes/CAudioProcessPorts.h"

#include "Audio/Env/CAudioBufferPool.h"
#include "Core/CMemPool.h"

namespace zel {

CAudioProcessConnection::CAudioProcessConnection(int32_t source, uint32_t* counter)
    : sourcePort(source)
    , formatCounter(counter)
{
}

CAudioProcessConnection::~CAudioProcessConnection()
{
    // Walks the whole array, not just channelCount, so a block left beyond the current count is
    // returned too.
    for (CAudioProcessChannel& d : channels)
        CAudioBufferPool::releaseAndClear(d.block);
    dropDelays(0);
}

void CAudioProcessConnection::releaseBlocks()
{
    for (int32_t i = 0; i < channelCount; ++i)
        CAudioBufferPool::releaseAndClear(channels[i].block);
}

void CAudioProcessConnection::dropDelays(int32_t first)
{
    for (int32_t k = first; k < delays.count(); ++k)
        poolDelete(delays[k]);
    if (first < delays.count())
        delays.resize(first);
}

CAudioInputPort::~CAudioInputPort()
{
    forwards.clear();
    for (CAudioProcessConnection* c : connections)
        poolDelete(c);
}

void CAudioInputPort::forgetRefs()
{
    for (CAudioProcessChannel*& ref : refs)
        ref = nullptr;
}

} // namespace zel
