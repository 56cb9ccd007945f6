// Construction, ports, wiring, output formats and delivery of the process
// base; the per-block input side is in CAudioProcessInputs.cpp.
#include "Audio/Processes/CAudioProcessBase.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Core/CLog.h"
#include "Core/CMemPool.h"
#include "Core/CNeverDestroyed.h"
#include "Core/CString.h"

#include <algorithm>

namespace zel {

namespace {

// The entries a connection or an output format can take: ids 0 to 31, at
// most 32 of them. The rest are refused with a log line.
int32_t acceptFormatEntries(const CAudioFormatEntry* entries, int32_t count, CAudioFormatEntry* accepted)
{
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const CAudioFormatEntry& e = entries[i];
        if (e.id < 0 || e.id >= kAudioChannelIds) {
            logFormat("CAudioProcessBase: channel id %d refused; ids are 0 to %d", e.id, kAudioChannelIds - 1);
            continue;
        }
        if (n == kAudioConnectionChannels) {
            logFormat("CAudioProcessBase: %d channels refused; a format holds at most %d", count - i,
                      kAudioConnectionChannels);
            break;
        }
        accepted[n++] = e;
    }
    return n;
}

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

CAudioProcessBase::CAudioProcessBase()
{
    port0_ = getPort(0);
    port0_->changeCounter = 1;
}

CAudioProcessBase::~CAudioProcessBase()
{
    for (CAudioParam::CBinding* binding : bindings_)
        binding->param->removeBinding(binding);
    for (const CCombineEntry& entry : combine_)
        CAudioBufferPool::releaseAndClear(entry.record->block);
    for (CInputPort* port : ports_)
        poolDelete(port);
}

CError* CAudioProcessBase::init()
{
    return nullptr;
}

void CAudioProcessBase::reset()
{
    for (CAudioAlignDelay* record : delayList_)
        record->line.reset();
}

void CAudioProcessBase::update() {}

void CAudioProcessBase::process() {}

void CAudioProcessBase::preInit() {}

void CAudioProcessBase::configure(const CSetup& setup)
{
    path_ = setup.path;
    definition_ = setup.definition;
    context_ = setup.context;
    poolSet_ = setup.poolSet;
    collector_ = setup.collector;
    pool_ = setup.pool;
    groupIndex_ = setup.groupIndex;
    elementIndex_ = setup.elementIndex;
    stackElement_ = setup.stackElement;
}

// --- ports

CAudioProcessBase::CInputPort* CAudioProcessBase::getPort(int32_t id)
{
    if (CInputPort* port = findPort(id))
        return port;
    CInputPort* port = poolNew<CInputPort>(id);
    ports_.add(port);
    return port;
}

CAudioProcessBase::CInputPort* CAudioProcessBase::findPort(int32_t id) const
{
    for (CInputPort* port : ports_)
        if (port->id == id)
            return port;
    return nullptr;
}

// A new connection always makes the next block evaluate the input format,
// whatever format it is given afterwards.
CAudioProcessBase::CConnection* CAudioProcessBase::addConnection(int32_t portId, int32_t sourcePort)
{
    CConnection* connection = poolNew<CConnection>(sourcePort, &formatCounter_);
    getPort(portId)->connections.add(connection);
    ++formatCounter_;
    rebuildConnectionList();
    return connection;
}

void CAudioProcessBase::removeConnection(int32_t portId, CConnection* connection)
{
    CInputPort* port = findPort(portId);
    const int32_t index = port != nullptr ? port->connections.indexOf(connection) : -1;
    if (index < 0)
        return;
    port->connections.removeAt(index);
    // What the last evaluation derived may point into the connection; the
    // next block evaluates again.
    delayList_.clear();
    for (const CCombineEntry& entry : combine_)
        CAudioBufferPool::releaseAndClear(entry.record->block);
    combine_.clear();
    combineSources_.clear();
    port->forgetRefs();
    poolDelete(connection);
    ++formatCounter_;
    rebuildConnectionList();
}

void CAudioProcessBase::dropPort(int32_t index)
{
    poolDelete(ports_[index]);
    ports_.removeAt(index);
}

// --- wiring

void CAudioProcessBase::connectOutput(CAudioProcessBase* target, int32_t targetPort, int32_t outputPort)
{
    if (targets_.count() == kAudioProcessTargets) {
        logTargetRefused();
        return;
    }
    targets_.add({target, targetPort, outputPort});
    if (hasOwnConnections_) {
        CConnection* connection = target->addConnection(targetPort, outputPort);
        targetConnections_[targets_.count() - 1] = connection;
        updatePortFormat(connection, outputChannels_, outputChannelCount_, outputSampleRate_);
    } else if (outputChildren_.isEmpty()) {
        addPortForward(0, target, targetPort);
    } else {
        for (CAudioProcessBase* child : outputChildren_)
            child->connectOutput(target, targetPort, outputPort);
    }
}

void CAudioProcessBase::disconnectOutput(CAudioProcessBase* target, int32_t targetPort, int32_t outputPort)
{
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
    if (outputChildren_.isEmpty()) {
        for (int32_t i = 0; i < targets_.count(); ++i)
            removePortForward(0, targets_[i].process, targets_[i].inputPort);
    }
    outputChildren_.add(child);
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
    if (outputChildren_.isEmpty()) {
        for (int32_t i = 0; i < targets_.count(); ++i)
            addPortForward(0, targets_[i].process, targets_[i].inputPort);
    }
}

void CAudioProcessBase::disconnect()
{
    while (!targets_.isEmpty()) {
        const CTargetEntry first = targets_[0];
        disconnectOutput(first.process, first.inputPort, first.outputPort);
    }
    outputChildren_.clear();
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
    if (sameFormat(*connection, accepted, n, sampleRate))
        return;
    ++*connection->formatCounter;
    connection->sampleRate = sampleRate;
    // A descriptor no channel uses any more holds nothing.
    for (int32_t i = n; i < connection->channelCount; ++i)
        CAudioBufferPool::releaseAndClear(connection->channels[i].block);
    connection->channelCount = n;
    std::fill(connection->table, connection->table + kAudioChannelIds, nullptr);
    for (int32_t i = 0; i < n; ++i) {
        CChannel& d = connection->channels[i];
        d.channel = audioChannelOfId(accepted[i].id);
        d.outputPort = audioPortOfId(accepted[i].id);
        d.group = accepted[i].group;
        d.latency = accepted[i].latency;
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
    outputChannelCount_ = acceptFormatEntries(entries, count, outputChannels_);
    outputSampleRate_ = sampleRate;
    for (int32_t i = 0; i < targets_.count(); ++i)
        updatePortFormat(targetConnections_[i], outputChannels_, outputChannelCount_, outputSampleRate_);
}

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
        CAudioBufferPool::releaseAndClear(d->block); // one the consumer never took
        d->block = block;
    }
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
    return static_cast<double*>(pool_->alloc(std::max(blockLength_, 1) * int32_t(sizeof(double))));
}

// --- parameters and timed flags

void CAudioProcessBase::bindParam(const CString& fullName, const CParamSlot& slot, EParamReach groups,
                                  EParamReach elements, const CAudioParamInfo* definition)
{
    static const CNeverDestroyed<CAudioParamStorage> noValues;
    const bool bindsRuntime =
        collector_ != nullptr && (collector_->isRemapped(fullName) || (definition != nullptr && definition->global));
    if (bindsRuntime) {
        CAudioParam* param = collector_->getSharedParamRemapped(fullName);
        const int32_t group = groups == EParamReach::All ? CAudioParam::kAnyGroup : int32_t(groupIndex_);
        const int32_t element = elements == EParamReach::All ? CAudioParam::kAnyElement : int32_t(elementIndex_);
        if (CAudioParam::CBinding* binding =
                param->addBinding(slot.values, &updateNeeded_, slot.changeWord, group, element)) {
            bindings_.add(binding);
            return;
        }
    }
    *slot.values = definition != nullptr ? &definition->getDefaultValues() : &noValues.get();
    unboundWords_.add(slot.changeWord);
}

void CAudioProcessBase::armTimedFlag(uint8_t* flag, double seconds)
{
    timedFlags_.arm(flag, seconds);
    updateNeeded_ = 1;
}

void CAudioProcessBase::dropTimedFlags()
{
    timedFlags_.clear();
    updateNeeded_ = 0;
}

void CAudioProcessBase::logTargetRefused() const
{
    const CString name = path_ != nullptr ? path_->narrowCopy() : CString();
    logFormat("CAudioProcessBase: target refused; a process feeds at most %d targets // %s", kAudioProcessTargets,
              name.c_str());
}

} // namespace zel
