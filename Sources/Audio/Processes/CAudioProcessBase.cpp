// Construction, ports and parameters of the process base; the wiring and the
// output side are in CAudioProcessWiring.cpp, the per-block input side in
// CAudioProcessInputs.cpp.
#include "Audio/Processes/CAudioProcessBase.h"

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Params/CAudioParamCollector.h"
#include "Audio/Params/CAudioParamInfo.h"
#include "Core/CMemPool.h"
#include "Core/CNeverDestroyed.h"
#include "Core/CString.h"

namespace zel {

CAudioProcessBase::CAudioProcessBase()
{
    // Port 0 exists from construction on, so `port0()` can be used without a null check.
    port0_ = getPort(0);
    port0_->changeCounter = 1;
}

CAudioProcessBase::~CAudioProcessBase()
{
    // The order matters. Bindings hold pointers to value slots and change words, so they leave
    // their parameters before that memory goes away. Combined blocks are released through channel
    // records, which must still exist, so the ports are destroyed last.
    releaseParamObjects();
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

double CAudioProcessBase::beginBypassFade(EBypassFade)
{
    return 0.0;
}

bool CAudioProcessBase::beginOutputFade(EOutputFade, double)
{
    return false;
}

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
    // Ports are found by id, not by position: asking for id 5 on a new process adds it at index 1,
    // after port 0.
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
    // The connection receives the address of this process's format counter, so a producer that
    // changes the connection's format can make this consumer evaluate its input again.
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
    // An unknown port, or a connection that is not on that port, changes nothing and the
    // connection is not destroyed.
    if (index < 0)
        return;
    port->connections.removeAt(index);
    // What the last evaluation derived may point into the connection; the
    // next block evaluates again.
    delayList_.clear();
    // The block references are released before `combine_` is cleared, as its entries are the way
    // to the records that hold them. The connection is destroyed only once the lists and the
    // port's references to it are gone.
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

// --- parameters and timed flags

void CAudioProcessBase::bindParam(const CString& fullName, const CParamSlot& slot, EParamReach groups,
                                  EParamReach elements, const CAudioParamInfo* definition, EParamLink link)
{
    // One empty storage shared by all processes. It is never destroyed, so a slot that points to
    // it stays valid for as long as the process lives.
    static const CNeverDestroyed<CAudioParamStorage> noValues;
    // Without a collector nothing can be bound at runtime. With one, a live link, a remapped name
    // or a global definition is each enough.
    const bool bindsRuntime = collector_ != nullptr && (link == EParamLink::kLive || collector_->isRemapped(fullName) ||
                                                        (definition != nullptr && definition->global));
    if (bindsRuntime) {
        CAudioParam* param = collector_->getSharedParamRemapped(fullName);
        const int32_t group = groups == EParamReach::All ? CAudioParam::kAnyGroup : int32_t(groupIndex_);
        const int32_t element = elements == EParamReach::All ? CAudioParam::kAnyElement : int32_t(elementIndex_);
        // When no binding is returned, control falls through to the fixed values below, so the
        // slot is filled on every path.
        if (CAudioParam::CBinding* binding =
                param->addBinding(slot.values, &updateNeeded_, slot.changeWord, group, element)) {
            bindings_.add(binding);
            return;
        }
    }
    *slot.values = definition != nullptr ? &definition->getDefaultValues() : &noValues.get();
    // No parameter will ever mark this word, so it is remembered here for the update step to mark
    // after a format change.
    unboundWords_.add(slot.changeWord);
}

void CAudioProcessBase::armTimedFlag(uint8_t* flag, double seconds)
{
    timedFlags_.arm(flag, seconds);
    // Requests an update even though no parameter has changed, so the update step runs after
    // arming.
    updateNeeded_ = 1;
}

void CAudioProcessBase::dropTimedFlags()
{
    timedFlags_.clear();
    // Also withdraws an update request that a parameter change has raised, not only one that came
    // from arming a flag.
    updateNeeded_ = 0;
}

} // namespace zel
