// The per-block input side of the process base: gathering (format
// evaluation, the update step, alignment delays, combining, forwarding) and
// releasing the inputs.
#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Core/CMemPool.h"

#include <algorithm>

namespace zel {

// The order matters: a format evaluation may change ports and latencies, the update step then
// adapts to them, delays align the sources before they are summed, and forwarding comes last
// because it hands out the combined blocks.
void CAudioProcessBase::gatherInputs()
{
    blockLength_ = incoming_.isEmpty() ? 0 : incoming_[0]->blockLength;
    // evaluateInputFormat() clears the counter even when it finds no change; in that case control
    // falls through to the ordinary updateNeeded_ test.
    if (formatCounter_ > 0 && evaluateInputFormat()) {
        formatChanged_ = true;
        forceUpdate_ = true;
        runUpdate();
    } else if (updateNeeded_ != 0) {
        runUpdate();
    }
    for (CAudioAlignDelay* record : delayList_)
        applyDelay(record);
    combineInputs();
    forwardInputs();
}

// Drops only this process's references. Blocks passed on by forwardInputs() carry references of
// their own and outlive this call.
void CAudioProcessBase::releaseBuffers()
{
    for (const CCombineEntry& entry : combine_)
        CAudioBufferPool::releaseAndClear(entry.record->block);
    for (CConnection* connection : incoming_)
        connection->releaseBlocks();
}

void CAudioProcessBase::runUpdate()
{
    // A forced update marks all groups of all parameters as changed, so that update() recomputes
    // everything instead of only what its change words report.
    if (forceUpdate_) {
        for (CAudioParam::CBinding* binding : bindings_)
            *binding->groupBits = kAllGroupsChanged;
        for (uint32_t* word : unboundWords_)
            *word = kAllGroupsChanged;
    }
    // The elapsed time is in seconds: 480 frames at 48000 Hz advance the timers by 0.01.
    timedFlags_.tick(double(blockLength_) / inputSampleRate_);
    update();
    // Cleared only after update(), which can therefore still see the flag. The unbound words were
    // set above for this one call and go back to zero here.
    if (forceUpdate_) {
        forceUpdate_ = false;
        for (uint32_t* word : unboundWords_)
            *word = 0;
    }
    // update() has to consume the change bits during its call; they are gone afterwards, whether
    // it looked at them or not.
    for (CAudioParam::CBinding* binding : bindings_)
        *binding->groupBits = 0;
    formatChanged_ = false;
    // While a timed flag is still pending, the next block runs the update step again even if no
    // parameter changes.
    updateNeeded_ = timedFlags_.isEmpty() ? 0 : 1;
}

// A block shared with another consumer is not changed: the delay works into a
// new block, which replaces this consumer's reference.
void CAudioProcessBase::applyDelay(CAudioAlignDelay* record)
{
    // A reference to the descriptor's own pointer, so the assignment at the end replaces the block
    // that later steps see.
    double*& block = record->descriptor->block;
    if (block == nullptr)
        return;
    // A count of one means nobody else reads the block, so the delay may work in place and save a
    // buffer.
    if (CAudioBufferPool::header(block)->refCount == 1) {
        record->line.process(block, block, blockLength_);
        return;
    }
    double* own = newBlock();
    record->line.process(block, own, blockLength_);
    // Gives back this consumer's share of the old block only after the delay has read from it.
    CAudioBufferPool::release(block);
    block = own;
}

void CAudioProcessBase::combineInputs()
{
    // Handles only channels with two or more sources. Such an entry names a run in
    // combineSources_, from index first over count pointers, and its record owns the summed block.
    for (const CCombineEntry& entry : combine_) {
        CAudioBufferPool::releaseAndClear(entry.record->block);
        entry.record->block = CAudioInputCombiner::combine(*pool_, inputOptions_.combine, &combineSources_[entry.first],
                                                           entry.count, blockLength_);
    }
}

// Inner processes get references of their own to this port's blocks.
void CAudioProcessBase::forwardInputs()
{
    for (const CForwardEntry& entry : forwardList_) {
        const CInputPort& port = *entry.port;
        for (int32_t k = 0; k < port.channelCount; ++k) {
            double* block = port.block(k);
            CChannel* d = entry.connection->descriptorOf(port.records[k].channel);
            if (block == nullptr || d == nullptr)
                continue;
            // The new reference is taken before the old one is dropped: if the descriptor already
            // holds this very block, releasing first could free it.
            CAudioBufferPool::addRef(block);
            CAudioBufferPool::releaseAndClear(d->block);
            d->block = block;
        }
        // The inner process takes its own block length from its first incoming connection, so this
        // must be set before it runs.
        entry.connection->blockLength = blockLength_;
    }
}

// --- the input format

bool CAudioProcessBase::evaluateInputFormat()
{
    formatCounter_ = 0;
    const double oldRate = inputSampleRate_;
    const int32_t oldLatency = inputLatency_;
    // Starts again from zero because evaluatePort() only ever raises the value; without this, a
    // latency that has gone down would never be noticed.
    inputLatency_ = 0;
    // The entries are the way to reach the summed blocks, so these are released before the list is
    // cleared.
    for (const CCombineEntry& entry : combine_)
        CAudioBufferPool::releaseAndClear(entry.record->block);
    combine_.clear();
    combineSources_.clear();

    bool structural = false;
    bool firstConnection = true;
    // The index does not advance after dropPort(), since the next port is then expected at the
    // same position. port0_ stays even when it is empty.
    for (int32_t i = 0; i < ports_.count();) {
        CInputPort* port = ports_[i];
        if (port != port0_ && port->isEmpty()) {
            dropPort(i);
            structural = true;
            continue;
        }
        if (evaluatePort(*port, firstConnection))
            structural = true;
        ++i;
    }
    // A second pass is needed because the input latency is the maximum over all ports and is final
    // only now. Sources at 64 and 256 frames give 256 for all records.
    for (CInputPort* port : ports_)
        for (int32_t k = 0; k < port->channelCount; ++k)
            port->records[k].latency = inputLatency_;

    // Written as a negated equality, so a rate that is not a number also counts as changed.
    const bool rateChanged = !(inputSampleRate_ == oldRate);
    const bool latencyChanged = inputLatency_ != oldLatency;
    // Rate and latency are common to all ports, so a change of either goes to all of them;
    // otherwise only ports with a new layout are pushed.
    pushPortFormats(rateChanged || latencyChanged);
    buildDelayLines(rateChanged);
    return rateChanged || structural || latencyChanged;
}

// The port's channels in ascending number from the descriptors of its
// connections' source ports; true when its layout changed.
bool CAudioProcessBase::evaluatePort(CInputPort& port, bool& firstConnection)
{
    for (const CConnection* connection : port.connections) {
        // The first connection met over all ports sets the rate; with no connection the previous
        // rate stays.
        if (firstConnection) {
            inputSampleRate_ = connection->sampleRate;
            firstConnection = false;
        }
        for (int32_t i = 0; i < connection->channelCount; ++i)
            if (connection->carries(connection->channels[i]))
                inputLatency_ = std::max(inputLatency_, connection->channels[i].latency);
    }
    const int32_t oldCount = port.channelCount;
    bool changed = false;
    int32_t k = 0;
    // Walking the channel numbers upwards packs the carried ones without gaps: channels 0 and 2
    // become records 0 and 1.
    for (int32_t channel = 0; channel < kAudioPortChannels; ++channel) {
        const int32_t first = combineSources_.count();
        const int32_t count = collectSources(port, channel);
        if (count > 0)
            assignChannel(port, k++, channel, first, count, changed);
    }
    // Clears records left from a wider layout, so no stale descriptor pointer remains behind the
    // new count.
    for (int32_t j = k; j < oldCount; ++j) {
        port.records[j] = CChannel{};
        port.refs[j] = nullptr;
    }
    if (k != oldCount)
        changed = true;
    port.channelCount = k;
    // pushPortFormats() reads this counter to find the ports to announce, and resets it.
    if (changed)
        ++port.changeCounter;
    return changed;
}

// Appends the descriptors that carry `channel` into the port; their number.
int32_t CAudioProcessBase::collectSources(const CInputPort& port, int32_t channel)
{
    int32_t count = 0;
    for (CConnection* connection : port.connections) {
        for (int32_t i = 0; i < connection->channelCount; ++i) {
            CChannel& d = connection->channels[i];
            if (connection->carries(d) && d.channel == channel) {
                combineSources_.add(&d);
                ++count;
            }
        }
    }
    return count;
}

void CAudioProcessBase::assignChannel(CInputPort& port, int32_t k, int32_t channel, int32_t first, int32_t count,
                                      bool& changed)
{
    CChannel* firstSource = combineSources_[first];
    CChannel& record = port.records[k];
    // Only the channel number and the group make up the layout; a different number of sources
    // alone is not reported as a change.
    if (record.channel != channel || record.group != firstSource->group)
        changed = true;
    record.channel = channel;
    record.group = firstSource->group;
    record.sourceCount = count;
    if (count >= 2) {
        // Stores an index, not a pointer, because combineSources_ keeps growing and may move its
        // elements.
        combine_.add({&record, first, count});
        port.refs[k] = &record;
    } else {
        // A single source needs no sum: the port refers straight to the connection's descriptor,
        // and the pointer just collected is taken off the list again.
        port.refs[k] = firstSource;
        combineSources_.resize(first);
    }
}

void CAudioProcessBase::pushPortFormats(bool allPorts)
{
    bool pushed = allPorts;
    for (CInputPort* port : ports_) {
        if (!allPorts && port->changeCounter == 0)
            continue;
        port->changeCounter = 0;
        for (const CAudioPortForward& forward : port->forwards)
            pushPortFormat(*port, forward.connection);
        pushed = true;
    }
    if (pushed)
        rebuildForwardList();
}

void CAudioProcessBase::pushPortFormat(const CInputPort& port, CConnection* connection) const
{
    CFormatEntry entries[kAudioPortChannels];
    for (int32_t k = 0; k < port.channelCount; ++k)
        entries[k] = {port.records[k].channel, port.records[k].group, port.records[k].latency};
    updatePortFormat(connection, entries, port.channelCount, inputSampleRate_);
}

// --- alignment delay lines

void CAudioProcessBase::buildDelayLines(bool discardAll)
{
    delayList_.clear();
    for (CInputPort* port : ports_)
        for (CConnection* connection : port->connections)
            buildConnectionDelays(*connection, discardAll);
}

// One line for every channel of the connection's source port whose latency is
// below the input latency, delaying it by the difference; record k of the
// connection serves its k-th such channel and keeps its history while it
// serves the same channel and group at the same rate.
void CAudioProcessBase::buildConnectionDelays(CConnection& connection, bool discardAll)
{
    int32_t k = 0;
    for (int32_t i = 0; i < connection.channelCount; ++i) {
        CChannel& d = connection.channels[i];
        if (!connection.carries(d) || d.latency == inputLatency_)
            continue;
        // Positions are reused from earlier evaluations; a null entry is added only when more
        // lines are needed than before.
        if (k == connection.delays.count())
            connection.delays.add(nullptr);
        CAudioAlignDelay*& record = connection.delays[k++];
        // A line is initialised for one sample rate, so a rate change replaces it rather than just
        // resetting it.
        if (record == nullptr || discardAll) {
            poolDelete(record);
            record = poolNew<CAudioAlignDelay>();
            record->line.init(pool_, CDSPModDelay::alignment(inputSampleRate_, inputOptions_.fill));
        } else if (record->channel != d.channel || record->group != d.group) {
            // The position now serves another channel or group, whose signal must not be mixed
            // with the old history.
            record->line.reset();
        }
        record->channel = d.channel;
        record->group = d.group;
        record->descriptor = &d;
        // With an input latency of 256 and a channel at 64 the delay is 192. The subtraction is
        // done in 64 bits so that it cannot overflow, then limited to the longest delay.
        const int64_t difference = int64_t(inputLatency_) - int64_t(d.latency);
        record->line.setDelay(int32_t(std::min<int64_t>(difference, CDSPModDelay::kMaxDelay)));
        delayList_.add(record);
    }
    // Lines from position k on have no channel to serve after this pass.
    connection.dropDelays(k);
}

} // namespace zel
