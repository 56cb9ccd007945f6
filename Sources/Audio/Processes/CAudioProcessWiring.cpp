// Wiring of the process base (targets, forwards, output children, connection
// formats) and its output side (output format, delivery of blocks).
#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Processes/CAudioProcessBase.h"
#include "Core/CLog.h"
#include "Core/CString.h"

#include <algorithm>

namespace zel {

namespace {

// The entries a connection or an output format can take: ids 0 to 31, at
// most 32 of them. The rest are refused with a log line.
int32_t acceptFormatEntries(const CAudioFormatEntry* entries, int32_t count, CAudioFormatEntry* accepted)
{
    // Accepted entries keep their order and close up over refused ones, so the result has no gaps;
    // the caller provides room for kAudioConnectionChannels of them.
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const CAudioFormatEntry& e = entries[i];
        if (e.id < 0 || e.id >= kAudioChannelIds) {
            logFormat("CAudioProcessBase: channel id %d refused; ids are 0 to %d", e.id, kAudioChannelIds - 1);
            continue;
        }
        if (n == kAudioConnectionChannels) {
            // The number logged is everything from this entry on: with 35 valid entries and room
            // for 32, it reports 3.
            logFormat("CAudioProcessBase: %d channels refused; a format holds at most %d", count - i,
                      kAudioConnectionChannels);
            break;
        }
        accepted[n++] = e;
    }
    return n;
}

// The comparison goes by position, so the same channels in another order count as a different
// format.
bool sameFormat(const CAudioProcessConnection& c, const CAudioFormatEntry* entries, int32_t count, double rate)
{
    if (!(c.sampleRate == rate) || c.channelCount != count)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const CAudioProcessChannel& d = c.channels[i];
        const CAudioFormatEntry& e = entries[i];
        if (d.channel != audioChannelOfId(e.id) || d.outputPort != audioPortOfId(e.id) || d.group != e.group ||
            d.latency != e.latency)
            return false;
    }
    return true;
}

} // namespace

// --- wiring

void CAudioProcessBase::connectOutput(CAudioProcessBase* target, int32_t targetPort, int32_t outputPort)
{
    if (targets_.count() == kAudioProcessTargets) {
        logTargetRefused();
        return;
    }
    // The target is recorded in all three cases below, so that adding or removing an output child
    // later can rewire it.
    targets_.add({target, targetPort, outputPort});
    if (hasOwnConnections_) {
        CConnection* connection = target->addConnection(targetPort, outputPort);
        // targetConnections_ runs parallel to targets_: the connection has the index of the entry
        // just added.
        targetConnections_[targets_.count() - 1] = connection;
        // A target connected late gets the current format at once instead of waiting for the next
        // setOutputFormat.
        updatePortFormat(connection, outputChannels_, outputChannelCount_, outputSampleRate_);
    } else if (outputChildren_.isEmpty()) {
        // With no connections of its own and no children, the process passes its port 0 input
        // straight to the target.
        addPortForward(0, target, targetPort);
    } else {
        for (CAudioProcessBase* child : outputChildren_)
            child->connectOutput(target, targetPort, outputPort);
    }
}

void CAudioProcessBase::disconnectOutput(CAudioProcessBase* target, int32_t targetPort, int32_t outputPort)
{
    // Only the first match is taken, so a target connected twice in the same way needs two calls.
    int32_t index = -1;
    for (int32_t i = 0; i < targets_.count() && index < 0; ++i) {
        const CTargetEntry& t = targets_[i];
        if (t.process == target && t.inputPort == targetPort && t.outputPort == outputPort)
            index = i;
    }
    if (index < 0)
        return;
    targets_.removeAt(index);
    if (hasOwnConnections_) {
        CConnection* connection = targetConnections_[index];
        // The later connections move down one place to stay in step with targets_, which has
        // already closed its gap: A, B, C without index 1 becomes A, C, null.
        std::copy(targetConnections_ + index + 1, targetConnections_ + kAudioProcessTargets,
                  targetConnections_ + index);
        targetConnections_[kAudioProcessTargets - 1] = nullptr;
        target->removeConnection(targetPort, connection);
    } else if (outputChildren_.isEmpty()) {
        removePortForward(0, target, targetPort);
    } else {
        for (CAudioProcessBase* child : outputChildren_)
            child->disconnectOutput(target, targetPort, outputPort);
    }
}

void CAudioProcessBase::addPortForward(int32_t portId, CAudioProcessBase* target, int32_t targetPort)
{
    CInputPort* port = getPort(portId);
    CConnection* connection = target->addConnection(targetPort, 0);
    // The forward keeps the connection, so that removal can name exactly this one when the target
    // port has several.
    port->forwards.add({target, targetPort, connection});
    pushPortFormat(*port, connection);
    rebuildForwardList();
}

void CAudioProcessBase::removePortForward(int32_t portId, CAudioProcessBase* target, int32_t targetPort)
{
    CInputPort* port = findPort(portId);
    if (port == nullptr)
        return;
    for (int32_t i = 0; i < port->forwards.count(); ++i) {
        // A copy, because removeAt changes the array the entry sits in.
        const CAudioPortForward forward = port->forwards[i];
        if (forward.target != target || forward.targetPort != targetPort)
            continue;
        target->removeConnection(targetPort, forward.connection);
        port->forwards.removeAt(i);
        // An emptied port other than port 0 goes at the next evaluation.
        if (port != port0_ && port->isEmpty())
            ++formatCounter_;
        rebuildForwardList();
        return;
    }
}

void CAudioProcessBase::addOutputChild(CAudioProcessBase* child)
{
    if (outputChildren_.indexOf(child) >= 0)
        return;
    // The first child replaces the direct forwards; if they stayed, a target would get the
    // unprocessed input beside the child's output. The test must come before the child is added.
    if (outputChildren_.isEmpty()) {
        for (int32_t i = 0; i < targets_.count(); ++i)
            removePortForward(0, targets_[i].process, targets_[i].inputPort);
    }
    outputChildren_.add(child);
    // The child takes on the targets known so far; later ones reach it through connectOutput.
    for (int32_t i = 0; i < targets_.count(); ++i)
        child->connectOutput(targets_[i].process, targets_[i].inputPort, targets_[i].outputPort);
}

void CAudioProcessBase::removeOutputChild(CAudioProcessBase* child)
{
    const int32_t index = outputChildren_.indexOf(child);
    if (index < 0)
        return;
    for (int32_t i = 0; i < targets_.count(); ++i)
        child->disconnectOutput(targets_[i].process, targets_[i].inputPort, targets_[i].outputPort);
    outputChildren_.removeAt(index);
    // When the last child goes, the direct forwards from port 0 come back, so the targets keep
    // getting a signal.
    if (outputChildren_.isEmpty()) {
        for (int32_t i = 0; i < targets_.count(); ++i)
            addPortForward(0, targets_[i].process, targets_[i].inputPort);
    }
}

void CAudioProcessBase::disconnect()
{
    // Each pass removes one entry, so the loop ends. It runs before the children are cleared,
    // since disconnectOutput reaches them through that list. The entry is copied because the call
    // removes it from the array.
    while (!targets_.isEmpty()) {
        const CTargetEntry first = targets_[0];
        disconnectOutput(first.process, first.inputPort, first.outputPort);
    }
    outputChildren_.clear();
    // Forwards can also have been added without an entry in targets_, on any port; those are
    // removed here.
    for (CInputPort* port : ports_) {
        for (const CAudioPortForward& forward : port->forwards)
            forward.target->removeConnection(forward.targetPort, forward.connection);
        port->forwards.clear();
    }
    rebuildForwardList();
}

void CAudioProcessBase::updatePortFormat(CConnection* connection, const CFormatEntry* entries, int32_t count,
                                         double sampleRate)
{
    if (connection == nullptr)
        return;
    CFormatEntry accepted[kAudioConnectionChannels];
    const int32_t n = acceptFormatEntries(entries, count, accepted);
    // An unchanged format returns before the counter moves, so publishing the same format again
    // does not count as a change.
    if (sameFormat(*connection, accepted, n, sampleRate))
        return;
    ++*connection->formatCounter;
    connection->sampleRate = sampleRate;
    // A descriptor no channel uses any more holds nothing.
    for (int32_t i = n; i < connection->channelCount; ++i)
        CAudioBufferPool::releaseAndClear(connection->channels[i].block);
    connection->channelCount = n;
    // The table is emptied as a whole, otherwise an id that has gone would still lead to a
    // descriptor now used for another channel.
    std::fill(connection->table, connection->table + kAudioChannelIds, nullptr);
    for (int32_t i = 0; i < n; ++i) {
        CChannel& d = connection->channels[i];
        d.channel = audioChannelOfId(accepted[i].id);
        d.outputPort = audioPortOfId(accepted[i].id);
        d.group = accepted[i].group;
        d.latency = accepted[i].latency;
        // If an id occurs twice, the table leads to the later descriptor.
        connection->table[accepted[i].id] = &d;
    }
}

void CAudioProcessBase::rebuildConnectionList()
{
    incoming_.clear();
    for (const CInputPort* port : ports_)
        for (CConnection* connection : port->connections)
            incoming_.add(connection);
}

// The list holds pointers to ports and connections, so it is rebuilt after each change to the
// forwards.
void CAudioProcessBase::rebuildForwardList()
{
    forwardList_.clear();
    for (const CInputPort* port : ports_)
        for (const CAudioPortForward& forward : port->forwards)
            forwardList_.add({forward.connection, port});
}

// --- output

void CAudioProcessBase::setOutputFormat(const CFormatEntry* entries, int32_t count, double sampleRate)
{
    // The accepted format is stored as well as passed on, since connectOutput gives it to targets
    // added later. Entries are copied, so the caller's array may be a local one.
    outputChannelCount_ = acceptFormatEntries(entries, count, outputChannels_);
    outputSampleRate_ = sampleRate;
    for (int32_t i = 0; i < targets_.count(); ++i)
        updatePortFormat(targetConnections_[i], outputChannels_, outputChannelCount_, outputSampleRate_);
}

// Takes over the caller's reference to the block. The first target uses that one and each further
// target adds its own, so three takers mean two addRef calls.
void CAudioProcessBase::deliverBlock(int32_t id, double* block)
{
    if (block == nullptr)
        return;
    int32_t holders = 0;
    for (int32_t i = 0; i < targets_.count(); ++i) {
        CChannel* d = targetConnections_[i] != nullptr ? targetConnections_[i]->descriptorOf(id) : nullptr;
        if (d == nullptr)
            continue;
        if (holders++ > 0)
            CAudioBufferPool::addRef(block);
        // A descriptor holds one block at most, so the waiting one is released before its pointer
        // is overwritten.
        CAudioBufferPool::releaseAndClear(d->block); // one the consumer never took
        d->block = block;
    }
    // No target has a descriptor for this id, so the caller's reference is given up here.
    if (holders == 0)
        CAudioBufferPool::release(block);
}

void CAudioProcessBase::setOutputBlockLength(int32_t frames)
{
    for (int32_t i = 0; i < targets_.count(); ++i)
        if (targetConnections_[i] != nullptr)
            targetConnections_[i]->blockLength = frames;
}

double* CAudioProcessBase::newBlock() const
{
    // The size is never 0, even before a block length is set; 128 frames ask for 1024 bytes. The
    // caller owns the block and must release it or pass it on.
    return static_cast<double*>(pool_->alloc(std::max(blockLength_, 1) * int32_t(sizeof(double))));
}

void CAudioProcessBase::logTargetRefused() const
{
    // A process without a path is logged with an empty name.
    const CString name = path_ != nullptr ? path_->narrowCopy() : CString();
    logFormat("CAudioProcessBase: target refused; a process feeds at most %d targets // %s", kAudioProcessTargets,
              name.c_str());
}

} // namespace zel
