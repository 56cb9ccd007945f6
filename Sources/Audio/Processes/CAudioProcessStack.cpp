/*
 * Turns one process definition into chains of copies for each channel group and passes the input
 * blocks to the first copy of each chain. update does the structural work after a format or stack
 * change: groups, then ports and channels, then layers, and finally the flat lists built from
 * them. process only walks those lists, so they must match the current copies whenever it runs. A
 * group record is a grid: layers are the steps of a chain, columns are parallel chains, and a
 * column index means the same chain in each layer.
 */
#include "Audio/Processes/CAudioProcessStack.h"

#include "Audio/Env/CAudioBufferPool.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Audio/Processes/CAudioProcessBypassStateDef.h"
#include "Audio/Processes/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioProcessNamedParam.h"
#include "Core/CError.h"
#include "Core/CLog.h"

namespace zel {

namespace {

// Group numbers are folded into 0 to 31 so that a set of groups fits the bits of one uint32_t;
// group 33 therefore shares the record of group 1.
constexpr uint32_t kGroupIds = 32;

// The channel number of a port record when it is one a group can hold.
bool isStackableChannel(int32_t channel)
{
    return channel >= 0 && channel < kAudioPortChannels;
}

} // namespace

CAudioProcessStack::CAudioProcessStack()
{
    setHasOwnConnections(false);
}

CAudioProcessStack::~CAudioProcessStack()
{
    // The copies of all groups are disconnected before the first one is deleted, because copies of
    // neighbouring layers are wired to each other and the deletion below goes one copy at a time.
    CAudioProcessBase::disconnect();
    for (CGroupRecord* record : groups_)
        for (CLayer* layer : record->layers)
            for (CInstance* copy : *layer)
                if (copy->process != nullptr)
                    copy->process->disconnect();
    for (int32_t i = groups_.count() - 1; i >= 0; --i)
        destroyGroup(groups_[i]);
}

CError* CAudioProcessStack::init()
{
    const CAudioProcessDefBase* definition = getDefinition();
    // Without a stack parameter or a path nothing is bound, stackValues_ stays null and
    // wantedLayers answers one layer. The binding is given the addresses of two members, so the
    // object must not move afterwards.
    if (definition != nullptr && !definition->getStackParam().isEmpty() && getPath() != nullptr) {
        hasStackParam_ = true;
        bindNamedParam(*this, CAudioProcessDefBase::resolvePath(definition->getStackParam(), *getPath()),
                       {&stackValues_, &stackChanged_}, EParamReach::Own, EParamReach::Own);
    }
    runList_.clear();
    distribution_.clear();
    return nullptr;
}

void CAudioProcessStack::reset()
{
    CAudioProcessBase::reset();
    for (CAudioProcessBase* copy : runList_)
        copy->reset();
}

void CAudioProcessStack::disconnect()
{
    // The copies are cut off but stay allocated; the groups and both lists are left as they are.
    for (CGroupRecord* record : groups_)
        for (CLayer* layer : record->layers)
            for (CInstance* copy : *layer)
                if (copy->process != nullptr)
                    copy->process->disconnect();
    CAudioProcessBase::disconnect();
}

void CAudioProcessStack::update()
{
    if (!isFormatChanged() && stackChanged_ == 0)
        return;
    // The order matters: syncPorts works on the group records, and syncLayers needs the port
    // entries and the columnCount that syncPorts leaves behind. In a new group syncPorts only
    // assigns columns, as no layer exists yet; syncLayers then makes the copies and newCopy opens
    // their connections.
    syncGroups();
    for (CGroupRecord* record : groups_) {
        syncPorts(*record);
        syncLayers(*record);
    }
    // Both lists hold bare pointers to processes and connections that the steps above may have
    // deleted, so they are rebuilt before process can run again.
    rebuildLists();
}

void CAudioProcessStack::process()
{
    gatherInputs();
    for (const CDistribution& d : distribution_) {
        // The port's reference is followed anew for each block, so the list stays usable when the
        // port refers to another channel record.
        const CChannel* source = *d.ref;
        double* block = source != nullptr ? source->block : nullptr;
        CChannel* descriptor = d.connection->descriptorOf(d.channel);
        if (block == nullptr || descriptor == nullptr)
            continue;
        // Take the new reference before dropping the old one: if the descriptor still holds this
        // same block, releasing first could give up its last reference and return it to the pool
        // just before it is used.
        CAudioBufferPool::addRef(block);
        CAudioBufferPool::releaseAndClear(descriptor->block);
        descriptor->block = block;
        d.connection->blockLength = getBlockLength();
    }
    // Comes after the loop, when each descriptor that received a block holds its own reference and
    // no longer depends on the gathered inputs.
    releaseBuffers();
    // List order is execution order. A layer stands before the one it feeds, so a copy finds its
    // input from this same block.
    for (CAudioProcessBase* copy : runList_)
        copy->process();
}

// --- groups

void CAudioProcessStack::syncGroups()
{
    // Port 0 alone decides which groups exist; the other ports can only add channels to a group
    // found here.
    const CInputPort* port = port0();
    uint32_t present = 0;
    for (int32_t k = 0; k < port->channelCount; ++k) {
        const CChannel& channel = port->records[k];
        if (!isStackableChannel(channel.channel)) {
            logFormat("%s: channel %d refused by the stack", getPath() != nullptr ? getPath()->narrowCopy().c_str() : "",
                      int(channel.channel));
            continue;
        }
        // Bit g stands for group g: channels in groups 0, 2 and 34 set bits 0 and 2, so present
        // becomes 5.
        present |= 1u << (channel.group % kGroupIds);
    }
    uint32_t kept = 0;
    for (int32_t i = 0; i < groups_.count();) {
        CGroupRecord* record = groups_[i];
        // A group that is still present keeps its record and its copies, and with them their
        // running state.
        if ((present >> record->group) & 1u) {
            kept |= 1u << record->group;
            ++i;
            continue;
        }
        // The outputs are unhooked while the last layer still exists, then the copies are
        // disconnected, and deletion comes last. The index stays put after removeAt because the
        // next record moves into its place.
        setLastLayerOutput(*record, false);
        for (CLayer* layer : record->layers)
            for (CInstance* copy : *layer)
                if (copy->process != nullptr)
                    copy->process->disconnect();
        destroyGroup(record);
        groups_.removeAt(i);
    }
    // New records start with no ports and no layers; syncPorts and syncLayers fill them in the
    // same update.
    for (uint32_t g = 0; g < kGroupIds; ++g) {
        if (((present >> g) & 1u) == 0 || ((kept >> g) & 1u) != 0)
            continue;
        auto* record = new CGroupRecord();
        record->group = g;
        groups_.add(record);
    }
}

void CAudioProcessStack::destroyGroup(CGroupRecord* record)
{
    // Both callers disconnect the copies beforehand; this only frees memory, from the last layer
    // to the first.
    for (int32_t k = record->layers.count() - 1; k >= 0; --k) {
        CLayer* layer = record->layers[k];
        for (int32_t c = layer->count() - 1; c >= 0; --c)
            destroyCopy((*layer)[c]);
        delete layer;
    }
    for (CPortEntry* entry : record->ports)
        delete entry;
    delete record;
}

// --- ports and channels

void CAudioProcessStack::syncPorts(CGroupRecord& record)
{
    // Null for a new group. Its port entries then get no connection slots here; newCopy adds one
    // per entry when the first layer is made.
    CLayer* first = record.layers.isEmpty() ? nullptr : record.layers[0];
    for (CPortEntry* entry : record.ports)
        entry->seen = false;
    for (int32_t p = 0; p < getPortCount(); ++p) {
        CInputPort* port = portAt(p);
        int32_t e = 0;
        while (e < record.ports.count() && record.ports[e]->portId != port->id)
            ++e;
        if (e == record.ports.count()) {
            // The connections of a first-layer copy run parallel to record.ports, so a new entry
            // needs a null slot at the same index in the copies that already exist.
            auto* added = new CPortEntry();
            added->portId = port->id;
            record.ports.add(added);
            if (first != nullptr)
                for (CInstance* copy : *first)
                    copy->connections.add(nullptr);
        }
        CPortEntry& entry = *record.ports[e];
        entry.seen = true;
        entry.port = port;
        // Indexing by channel number merges duplicates: channel 3 listed twice for this group
        // counts once for this port.
        bool wanted[kAudioPortChannels] = {};
        for (int32_t k = 0; k < port->channelCount; ++k)
            if (isStackableChannel(port->records[k].channel) && port->records[k].group % kGroupIds == record.group)
                wanted[port->records[k].channel] = true;
        bool held[kAudioPortChannels] = {};
        // Channels that left are dropped before new ones are added, and the rest close up in
        // order. Held channels 0, 1, 2 with 0, 2, 3 wanted shrink to 0, 2 and then grow to 0, 2,
        // 3.
        for (int32_t i = 0; i < entry.channelCount;) {
            const int32_t channel = entry.channels[i];
            if (wanted[channel]) {
                held[channel] = true;
                ++i;
                continue;
            }
            for (int32_t j = i + 1; j < entry.channelCount; ++j)
                entry.channels[j - 1] = entry.channels[j];
            --entry.channelCount;
            dropChannel(record, channel);
        }
        for (int32_t channel = 0; channel < kAudioPortChannels; ++channel) {
            if (!wanted[channel] || held[channel])
                continue;
            // The entry is extended before addChannel runs, because newCopy opens connections only
            // for entries whose channelCount is above zero.
            entry.channels[entry.channelCount++] = channel;
            addChannel(record, channel);
        }
        first = record.layers.isEmpty() ? nullptr : record.layers[0];
        if (first == nullptr)
            continue;
        // Covers a port that gains its first channel or loses its last one while the column itself
        // stays, as when a second port brings channels to a group that already has copies.
        for (CInstance* copy : *first) {
            if (entry.channelCount > 0 && copy->connections[e] == nullptr)
                openConnection(*copy, e, entry.portId);
            else if (entry.channelCount == 0 && copy->connections[e] != nullptr)
                closeConnection(*copy, e, entry.portId);
        }
    }
    for (int32_t e = record.ports.count() - 1; e >= 0; --e) {
        CPortEntry* entry = record.ports[e];
        if (entry->seen)
            continue;
        if (!record.layers.isEmpty())
            for (CInstance* copy : *record.layers[0]) {
                closeConnection(*copy, e, entry->portId);
                copy->connections.removeAt(e);
            }
        delete entry;
        record.ports.removeAt(e);
    }
}

// Counts one port's use of a channel and opens a column when one is due. In a channel stack that
// is the first use of the channel; otherwise it is the first use of any channel in the group, so
// channels 0 and 1 raise channelRefs to 2 but share column 0.
void CAudioProcessStack::addChannel(CGroupRecord& record, int32_t channel)
{
    ++record.channelRefs;
    if (++record.refsPerChannel[channel] > 1)
        return;
    if (!getDefinition()->isChannelStack() && record.channelRefs > 1)
        return;
    const int32_t column = record.columnCount++;
    record.columnOfChannel[channel] = column;
    record.channelOfColumn[column] = channel;
    // Layers must be visited in ascending order: newCopy wires layer k to the copy in the same
    // column of layer k - 1, which has to be in place. The last layer is hooked to the outputs
    // here because syncLayers returns early when the layer count is unchanged.
    for (int32_t k = 0; k < record.layers.count(); ++k) {
        CInstance* copy = newCopy(record, k, column);
        record.layers[k]->add(copy);
        if (k == record.layers.count() - 1 && copy->process != nullptr)
            addOutputChild(copy->process);
    }
}

// Takes back one addChannel. A channel still used by another port keeps its column, and without a
// channel stack the single column stays until channelRefs reaches zero.
void CAudioProcessStack::dropChannel(CGroupRecord& record, int32_t channel)
{
    --record.channelRefs;
    if (--record.refsPerChannel[channel] > 0)
        return;
    const bool channelStack = getDefinition()->isChannelStack();
    if (!channelStack && record.channelRefs > 0)
        return;
    const int32_t column = channelStack ? record.columnOfChannel[channel] : 0;
    if (column >= record.columnCount)
        return;
    // Closes the gap in both maps. With channels 0, 1, 2 in columns 0, 1, 2, dropping channel 1
    // moves channel 2 to column 1 and leaves columnCount at 2. The loop over the layers removes
    // the same index, so maps and layers keep agreeing.
    for (int32_t c = column + 1; c < record.columnCount; ++c) {
        record.channelOfColumn[c - 1] = record.channelOfColumn[c];
        --record.columnOfChannel[record.channelOfColumn[c - 1]];
    }
    --record.columnCount;
    for (int32_t k = 0; k < record.layers.count(); ++k) {
        CLayer& layer = *record.layers[k];
        CInstance* copy = layer[column];
        if (copy->process != nullptr) {
            if (k == record.layers.count() - 1)
                removeOutputChild(copy->process);
            copy->process->disconnect();
        }
        destroyCopy(copy);
        layer.removeAt(column);
    }
}

// --- layers and copies

int32_t CAudioProcessStack::wantedLayers(const CGroupRecord& record) const
{
    if (!hasStackParam_ || stackValues_ == nullptr || !stackValues_->isLayoutValid())
        return 1;
    // With a single-group layout all groups read the count from group 0.
    const int32_t group = stackValues_->layout().singleGroup ? 0 : int32_t(record.group);
    // Rounded and held within 0 to kMaxLayers: 2.6 gives 3, -1 gives 0 and 70 gives 64.
    const int32_t wanted = nearestInt(stackValues_->value(group, 0, 0));
    return wanted < 0 ? 0 : wanted > kMaxLayers ? kMaxLayers : wanted;
}

void CAudioProcessStack::syncLayers(CGroupRecord& record)
{
    const int32_t wanted = wantedLayers(record);
    const int32_t current = record.layers.count();
    if (wanted == current)
        return;
    // The present last layer stops feeding the outputs before layers come or go, and the new last
    // one is hooked up at the end. Going from 2 layers to 4, layer 1 is unhooked, layers 2 and 3
    // are made, and layer 3 is hooked up.
    if (current > 0)
        setLastLayerOutput(record, false);
    if (wanted > current) {
        for (int32_t k = current; k < wanted; ++k) {
            auto* layer = new CLayer();
            record.layers.add(layer);
            for (int32_t c = 0; c < record.columnCount; ++c)
                layer->add(newCopy(record, k, c));
        }
    } else {
        // Layers go from the end, so the remaining ones keep the index their copies were created
        // with.
        for (int32_t k = current - 1; k >= wanted; --k) {
            CLayer* layer = record.layers[k];
            // The layer before feeds this one: unhook it before it goes.
            for (int32_t c = 0; k > 0 && c < layer->count(); ++c) {
                CInstance* from = (*record.layers[k - 1])[c];
                CInstance* to = (*layer)[c];
                if (from->process != nullptr && to->process != nullptr)
                    from->process->disconnectOutput(to->process, 0, 0);
            }
            for (CInstance* copy : *layer)
                if (copy->process != nullptr)
                    copy->process->disconnect();
            for (CInstance* copy : *layer)
                destroyCopy(copy);
            delete layer;
            record.layers.removeAt(k);
        }
    }
    if (!record.layers.isEmpty())
        setLastLayerOutput(record, true);
}

// Makes the copy for one cell of the grid and wires its input side. An instance comes back even
// when creation failed, with a null process, so that columns line up across the layers; code that
// uses process has to test it for null.
CAudioProcessStack::CInstance* CAudioProcessStack::newCopy(CGroupRecord& record, int32_t layer, int32_t column)
{
    auto* copy = new CInstance();
    CError* err = getDefinition()->createProcess(copy->process, *getPath(), getContext(), record.group,
                                                 uint32_t(layer), getPool(), {.noStack = true});
    if (err != nullptr) {
        // A copy that failed is never wired or run; its column stays short.
        CError::logAndRelease(CError::add(err, ZEL_HERE, *getPath()));
        delete copy->process;
        copy->process = nullptr;
    }
    if (layer == 0) {
        // One slot per port entry, in the same order; it stays null while the port has no channel
        // in this group.
        for (int32_t e = 0; e < record.ports.count(); ++e) {
            copy->connections.add(nullptr);
            if (record.ports[e]->channelCount > 0)
                openConnection(*copy, e, record.ports[e]->portId);
        }
    } else {
        // A failed copy on either side leaves the chain open at this point.
        CInstance* previous = (*record.layers[layer - 1])[column];
        if (previous->process != nullptr && copy->process != nullptr)
            previous->process->connectOutput(copy->process, 0, 0);
    }
    return copy;
}

void CAudioProcessStack::destroyCopy(CInstance* copy)
{
    delete copy->process; // its ports own the connections
    delete copy;
}

void CAudioProcessStack::openConnection(CInstance& copy, int32_t entry, int32_t portId)
{
    // For a failed copy the slot stays null, and rebuildLists passes over it.
    if (copy.process != nullptr)
        copy.connections[entry] = copy.process->addConnection(portId, 0);
}

void CAudioProcessStack::closeConnection(CInstance& copy, int32_t entry, int32_t portId)
{
    CConnection* connection = copy.connections[entry];
    if (connection != nullptr && copy.process != nullptr)
        copy.process->removeConnection(portId, connection);
    // Cleared in any case, so that syncPorts sees the slot as closed and can open it again.
    copy.connections[entry] = nullptr;
}

void CAudioProcessStack::setLastLayerOutput(CGroupRecord& record, bool output)
{
    if (record.layers.isEmpty())
        return;
    for (CInstance* copy : *record.layers[record.layers.count() - 1]) {
        if (copy->process == nullptr)
            continue;
        if (output)
            addOutputChild(copy->process);
        else
            removeOutputChild(copy->process);
    }
}

// --- run list and distribution

void CAudioProcessStack::rebuildLists()
{
    runList_.clear();
    distribution_.clear();
    const bool channelStack = getDefinition()->isChannelStack();
    for (CGroupRecord* record : groups_) {
        for (CLayer* layer : record->layers)
            for (CInstance* copy : *layer)
                if (copy->process != nullptr)
                    runList_.add(copy->process);
        if (record->layers.isEmpty())
            continue;
        const CLayer& first = *record->layers[0];
        for (int32_t e = 0; e < record->ports.count(); ++e) {
            const CPortEntry& entry = *record->ports[e];
            CFormatEntry formats[kAudioPortChannels];
            int32_t count = 0;
            for (int32_t i = 0; i < entry.channelCount; ++i) {
                const int32_t channel = entry.channels[i];
                int32_t k = 0;
                // Looks for the port record of this channel in this group; among duplicates the
                // first one supplies the audio.
                while (k < entry.port->channelCount && (entry.port->records[k].channel != channel ||
                                                        entry.port->records[k].group % kGroupIds != record->group))
                    ++k;
                if (k == entry.port->channelCount)
                    continue;
                const CFormatEntry format{channel, record->group, getInputLatency()};
                const int32_t column = channelStack ? record->columnOfChannel[channel] : 0;
                if (column >= first.count())
                    continue;
                CConnection* connection = first[column]->connections[e];
                if (connection == nullptr)
                    continue;
                distribution_.add({connection, &entry.port->refs[k], channel});
                // In a channel stack each column has a connection of its own that carries one
                // channel. Otherwise column 0 receives the whole group over one connection per
                // port, so the formats are collected and set together after the loop.
                if (channelStack)
                    updatePortFormat(connection, &format, 1, getInputSampleRate());
                else
                    formats[count++] = format;
            }
            if (!channelStack && count > 0 && first.count() > 0 && first[0]->connections[e] != nullptr)
                updatePortFormat(first[0]->connections[e], formats, count, getInputSampleRate());
        }
    }
}

} // namespace zel
