// The container's rebuild: which connections the chain and the links ask
// for, which children are fed, wiring the difference to the last rebuild, and
// the run order.
#include "Audio/Processes/CAudioProcess.h"

#include "Audio/Processes/CAudioProcessDef.h"
#include "Audio/Processes/CAudioProcessLinkDef.h"
#include "Core/CError.h"
#include "Core/CLog.h"

#include <cstdio>

namespace zel {

namespace {

// Room for the message and the path; snprintf cuts longer text off at 1279 characters.
constexpr size_t kSeqErrorLine = 1280;

bool isLive(const CAudioProcess::CSourceEntry& entry)
{
    return entry.current >= 1;
}

} // namespace

// Works by difference: each source entry carries the count of requests from the last rebuild and
// from this one. Requests are gathered first, then thinned out by zeroing counts. Wiring is
// touched only after that, in applyConnections, so a connection asked for in both rebuilds stays
// as it is. The run order comes last because it reads the use counts and source lists that the
// wiring leaves.
void CAudioProcess::rebuild()
{
    saveCounts();
    requestConnections();
    checkFeeds();
    prepareProcesses();
    checkFeeds(); // a child left without a process cuts what it fed
    // A node has no process, so its list is not wired; routeThrough passes the node's sources on
    // to whatever the node feeds.
    for (auto* node = names_.first(); node != nullptr; node = decltype(names_)::next(node))
        if (!node->value->node)
            applyConnections(node->value, node->value->sources);
    applyConnections(nullptr, outputSources_);
    dropUnusedProcesses();
    if (pendingRemovals_ != 0)
        dropInactiveRecords();
    order();
}

void CAudioProcess::saveCounts()
{
    // Entries stay in the list, so a repeated request finds its old entry. Afterwards previous 1
    // with current 1 means leave alone, 1 with 0 means disconnect, and 0 with 1 means connect.
    auto save = [](CSourceList& list) {
        for (CSourceEntry& entry : list) {
            entry.previous = entry.current;
            entry.current = 0;
        }
    };
    for (auto* node = names_.first(); node != nullptr; node = decltype(names_)::next(node))
        save(node->value->sources);
    save(outputSources_);
}

// --- requests

void CAudioProcess::request(CSourceList& list, CChildRecord* source, uint32_t sourcePort, uint32_t destinationPort)
{
    // The three fields together identify a connection. If the chain and a link ask for the same
    // one, its count becomes 2, but there is still one entry and one wiring.
    for (CSourceEntry& entry : list) {
        if (entry.source == source && entry.sourcePort == sourcePort && entry.destinationPort == destinationPort) {
            ++entry.current;
            return;
        }
    }
    list.add({source, sourcePort, destinationPort, 1, 0});
}

void CAudioProcess::routeThrough(CChildRecord* node, CSourceList& destination, bool toOutput, uint32_t port,
                                 int32_t depth)
{
    if (depth > records_.count())
        return; // nodes that feed each other: nothing new beyond one round
    for (int32_t i = 0; i < node->sources.count(); ++i) {
        const CSourceEntry entry = node->sources[i];
        if (entry.current == 0)
            continue;
        // The container's input is not requested for the container's output, even when nodes alone
        // lie between them: the output list takes children only.
        if (entry.source == nullptr) {
            if (!toOutput)
                request(destination, nullptr, 0, port);
        } else if (entry.source->node) {
            routeThrough(entry.source, destination, toOutput, port, depth + 1);
        } else {
            request(destination, entry.source, 0, port);
        }
    }
}

void CAudioProcess::requestConnections()
{
    const CAudioProcessDef& definition = containerDef();
    if (definition.isAutoLinks())
        requestChain();
    const auto& links = definition.linksByState();
    for (auto* node = links.first(); node != nullptr; node = links.next(node)) {
        // Links without a state hold at all times; the others need a link state record that shows
        // their state. The flag keeps a list from being requested twice when two records show the
        // same state.
        bool active = node->key == CAudioProcessLinkDef::kNoState;
        for (const CLinkStateRec* record : linkStates_)
            active = active || record->state() == node->key;
        if (active)
            requestLinks(*node->value);
    }
}

void CAudioProcess::requestChain()
{
    // Children that are left out close the gap behind them: with A, B, C in order and B bypassed,
    // C is fed by A.
    CArray<CChildRecord*, 8> chain;
    for (CChildRecord* record : records_)
        if (record->active && !record->definition->isOutOfOrder() && !isBypassed(record))
            chain.add(record);
    if (chain.isEmpty())
        return;
    // Nodes first, so that routing through them finds their sources.
    if (chain[0]->node)
        request(chain[0]->sources, nullptr, 0, 0);
    for (int32_t i = 1; i < chain.count(); ++i)
        if (chain[i]->node)
            request(chain[i]->sources, chain[i - 1], 0, 0);
    if (!chain[0]->node)
        request(chain[0]->sources, nullptr, 0, 0);
    for (int32_t i = 1; i < chain.count(); ++i) {
        if (chain[i]->node)
            continue;
        // With A, node N and B in a row, N got A as its source in the loop above, so B is
        // connected to A directly and N does not show up in the wiring.
        if (!chain[i - 1]->node)
            request(chain[i]->sources, chain[i - 1], 0, 0);
        else
            routeThrough(chain[i - 1], chain[i]->sources, false, 0, 0);
    }
    CChildRecord* last = chain[chain.count() - 1];
    if (!last->node)
        request(outputSources_, last, 0, 0);
    else
        routeThrough(last, outputSources_, true, 0, 0);
}

void CAudioProcess::requestLinks(const CArray<const CAudioProcessLinkDef*, 8>& links)
{
    // An end: the container ("*", null) or an active child not bypassed.
    auto resolve = [this](const CString& name, CChildRecord*& record) {
        if (name == "*") {
            record = nullptr;
            return true;
        }
        record = childByName(name);
        return record != nullptr && record->active && !isBypassed(record);
    };
    enum class EPass { IntoNodes, Others };
    // Links into nodes go first: routeThrough in the second pass reads a node's sources and would
    // miss those requested after it.
    for (EPass pass : {EPass::IntoNodes, EPass::Others}) {
        for (const CAudioProcessLinkDef* link : links) {
            bool bypassed = false;
            for (int32_t id : link->getBypassStateIds())
                bypassed = bypassed || isStateOn(id);
            CChildRecord* source = nullptr;
            CChildRecord* destination = nullptr;
            // An end that is unknown, inactive or bypassed drops the whole link, and so does a
            // link from the container to itself.
            if (bypassed || !resolve(link->getSource(), source) || !resolve(link->getDestination(), destination) ||
                (source == nullptr && destination == nullptr))
                continue;
            const bool intoNode = destination != nullptr && destination->node;
            if (intoNode != (pass == EPass::IntoNodes))
                continue;
            CSourceList& list = destination != nullptr ? destination->sources : outputSources_;
            const auto port = uint32_t(link->getDestinationPort());
            // A link from one node into another is stored as it stands; routeThrough follows it
            // once a child with a process or the output asks.
            if (!intoNode && source != nullptr && source->node)
                routeThrough(source, list, destination == nullptr, port, 0);
            else
                request(list, source, uint32_t(link->getSourcePort()), port);
        }
    }
}

bool CAudioProcess::isStateOn(int32_t id) const
{
    // An id without a record in the table counts as off.
    CBypassStateRec* const* record = bypassTable_.lookup(id);
    return record != nullptr && (*record)->isOn(getElementIndex());
}

bool CAudioProcess::isBypassed(const CChildRecord* record) const
{
    // A held child is still fading and has to stay in the chain, so its state is ignored until the
    // hold ends.
    return !record->held && isStateOn(record->definition->getBypassStateId());
}

// --- bypass fades

bool CAudioProcess::isSmoothChild(const CChildRecord* record) const
{
    // The process can be asked only while it exists; without one the definition alone decides.
    return !record->node &&
           (record->definition->isSmoothUpdate() || (record->process != nullptr && record->process->hasBypassFade()));
}

// A smooth child in the chain whose state turned on fades to its input and
// is held there; one that is held while its state turned off again fades
// back to its output and stays.
void CAudioProcess::startBypassFades()
{
    for (CChildRecord* record : records_) {
        if (record->process == nullptr || !isSmoothChild(record))
            continue;
        const bool on = isStateOn(record->definition->getBypassStateId());
        // wasBypassed keeps a child that the last rebuild already took out from fading again. A
        // fade length of 0 sets no hold, so the next rebuild takes the child out at once.
        if (on && !record->held && !record->wasBypassed) {
            const double seconds = record->process->beginBypassFade(EBypassFade::kOut);
            if (seconds > 0.0) {
                record->held = true;
                // Cleared before arming, since a flag left set would end the new hold early.
                record->heldDone = 0;
                armTimedFlag(&record->heldDone, seconds);
            }
        } else if (!on && record->held) {
            record->held = false;
            record->process->beginBypassFade(EBypassFade::kIn);
        }
    }
}

// Held children whose fade is over leave the chain at this rebuild.
void CAudioProcess::finishBypassFades()
{
    for (CChildRecord* record : records_) {
        if (record->heldDone == 0)
            continue;
        record->heldDone = 0;
        // A child whose state went off during its fade was already let go by startBypassFades; its
        // flag is cleared and no rebuild is asked for.
        if (record->held) {
            record->held = false;
            rebuildNeeded_ = true;
        }
    }
}

// After a rebuild: which children the states took out, for the next one (a
// smooth child that comes back fades in from its input).
void CAudioProcess::noteBypassed()
{
    for (CChildRecord* record : records_)
        record->wasBypassed = isBypassed(record);
}

// --- feeds and processes

// A child is fed when the port-0 chain of its sources reaches the container's
// input; a chain that comes back to a record it passed is not.
void CAudioProcess::checkFeeds()
{
    for (CChildRecord* record : records_) {
        if (!record->active)
            continue;
        // A new pass number makes the old visit marks stale without a loop to clear them.
        ++visitPass_;
        bool fed = false;
        for (CChildRecord* at = record; at != nullptr && at->visit != visitPass_;) {
            at->visit = visitPass_;
            const CSourceEntry* main = nullptr;
            // Only the first live source on port 0 is followed. A child with a live source on port
            // 1 alone therefore counts as not fed and is cut.
            for (const CSourceEntry& entry : at->sources)
                if (entry.destinationPort == 0 && isLive(entry)) {
                    main = &entry;
                    break;
                }
            if (main == nullptr)
                break;
            if (main->source == nullptr) {
                fed = true;
                break;
            }
            at = main->source;
        }
        // Cutting here does not undo an earlier verdict in this loop: the records on a fed child's
        // path share the rest of that path, so they are fed as well.
        if (!fed)
            cutRecord(record); // also what it would feed: it has nothing to give
    }
}

// Every child that a live connection needs gets its process now, so that a
// child whose process cannot be made is cut before anything is wired to it.
void CAudioProcess::prepareProcesses()
{
    // cutRecord zeroes counts but removes no entry, so the lists can be cut while the loops below
    // walk over them.
    auto ensure = [this](CChildRecord* record) {
        if (record != nullptr && !record->node && record->process == nullptr && !createChildProcess(record))
            cutRecord(record);
    };
    for (CChildRecord* record : records_) {
        bool used = false;
        for (CSourceEntry& entry : record->sources)
            if (isLive(entry)) {
                used = true;
                ensure(entry.source);
            }
        if (used)
            ensure(record);
    }
    for (const CSourceEntry& entry : outputSources_)
        if (isLive(entry))
            ensure(entry.source);
}

bool CAudioProcess::createChildProcess(CChildRecord* record)
{
    CError* err = record->definition->createProcess(record->process, record->path, getContext(), getGroupIndex(),
                                                    getElementIndex(), getPool(), {});
    // A call that gives neither an error nor a process counts as a failure too.
    if (err == nullptr && record->process != nullptr) {
        if (record->wasBypassed && isSmoothChild(record))
            record->process->beginBypassFade(EBypassFade::kIn);
        return true;
    }
    // A half-made child is never run: it is dropped and tried again at the
    // next rebuild.
    CError::logAndRelease(CError::add(err, ZEL_HERE, record->path));
    destroyProcess(record);
    return false;
}

void CAudioProcess::cutRecord(CChildRecord* record)
{
    // Only current is cleared; previous still tells applyConnections whether a wire exists. An
    // entry at previous 1 and current 1 becomes 1 and 0 and is disconnected; one at 0 and 1
    // becomes 0 and 0 and is dropped without a disconnect call.
    for (CSourceEntry& entry : record->sources)
        entry.current = 0;
    auto cutFrom = [record](CSourceList& list) {
        for (CSourceEntry& entry : list)
            if (entry.source == record)
                entry.current = 0;
    };
    for (CChildRecord* other : records_)
        cutFrom(other->sources);
    cutFrom(outputSources_);
}

// --- wiring

void CAudioProcess::applyConnections(CChildRecord* owner, CSourceList& list)
{
    CAudioProcessBase* target = owner != nullptr ? owner->process : nullptr;
    CSourceList kept;
    // Old connections go before new ones are made. Each wired entry holds one use of its source
    // and one of its owner, with the null key standing for the container's output; the container's
    // input as a source is not counted.
    for (const CSourceEntry& entry : list) {
        if (isLive(entry)) {
            kept.add(entry);
            continue;
        }
        // Requested and cut within this same rebuild, so it was not wired and holds no uses to
        // give back.
        if (entry.previous == 0)
            continue;
        const auto destinationPort = int32_t(entry.destinationPort);
        if (owner != nullptr && entry.source != nullptr)
            entry.source->process->disconnectOutput(target, destinationPort, int32_t(entry.sourcePort));
        else if (owner != nullptr)
            removePortForward(int32_t(entry.sourcePort), target, destinationPort);
        else if (entry.source != nullptr)
            removeOutputChild(entry.source->process);
        // Uses are given back only after the disconnect call, because giving back the last one
        // destroys the process that the call works on.
        if (entry.source != nullptr)
            release(entry.source);
        release(owner);
        // Read again, since the release may have destroyed the owner's process.
        target = owner != nullptr ? owner->process : nullptr;
    }
    list = kept;
    for (const CSourceEntry& entry : list) {
        if (entry.previous != 0)
            continue;
        // May create the owner's process, so target is read after it.
        acquire(owner);
        target = owner != nullptr ? owner->process : nullptr;
        const auto destinationPort = int32_t(entry.destinationPort);
        if (entry.source != nullptr) {
            acquire(entry.source);
            if (owner != nullptr)
                entry.source->process->connectOutput(target, destinationPort, int32_t(entry.sourcePort));
            else
                addOutputChild(entry.source->process);
        } else if (owner != nullptr) {
            // A null source is the container's own input, whose port is passed straight on to the
            // child.
            addPortForward(int32_t(entry.sourcePort), target, destinationPort);
        }
    }
}

void CAudioProcess::acquire(CChildRecord* record)
{
    bool inserted = false;
    auto* node = inUse_.findOrInsert(record, &inserted);
    if (!inserted) {
        ++node->value;
        return;
    }
    node->value = 1;
    // prepareProcesses made the processes in advance, but a child that lost its last old
    // connection before its first new one was wired had its process destroyed by release, and gets
    // a new one here.
    if (record != nullptr && record->process == nullptr)
        createChildProcess(record);
}

void CAudioProcess::release(CChildRecord* record)
{
    // A child between one source and one target has a count of 2, once as owner and once as
    // source, and loses its process when both connections are gone.
    auto* node = inUse_.find(record);
    if (node == nullptr)
        return;
    if (--node->value > 0)
        return;
    inUse_.erase(node);
    if (record != nullptr && record->process != nullptr) {
        record->process->disconnect();
        destroyProcess(record);
    }
}

// Processes made for a connection that the cut of another child took away.
void CAudioProcess::dropUnusedProcesses()
{
    // Without a use count nothing was wired to them, so they go without a disconnect.
    for (CChildRecord* record : records_)
        if (record->process != nullptr && !inUse_.contains(record))
            destroyProcess(record);
}

void CAudioProcess::dropInactiveRecords()
{
    // Has to follow applyConnections: inactive children are no longer requested, so by now their
    // connections have been undone.
    CArray<CChildRecord*, 8> kept;
    for (CChildRecord* record : records_) {
        if (record->active) {
            kept.add(record);
            continue;
        }
        if (record->process != nullptr)
            record->process->disconnect();
        destroyProcess(record);
        // The name table is keyed by the last part of the path: "a.b.c" is removed as "c".
        names_.remove(record->path.substring(record->path.findLast(CString(".")) + 1));
    }
    records_ = kept;
    pendingRemovals_ = 0;
}

// --- run order

void CAudioProcess::order()
{
    runOrder_.clear();
    CArray<CChildRecord*, 8> taken;
    for (auto* node = inUse_.first(); node != nullptr; node = CInUseTable::next(node))
        taken.add(node->key);
    CArray<uint8_t, 64> done;
    // index is the record's place in taken and done, valid only within this run. The null key, the
    // container's output, has a source list to wait for but no process to run.
    for (int32_t i = 0; i < taken.count(); ++i) {
        if (taken[i] != nullptr)
            taken[i]->index = i;
        done.add(0);
    }
    int32_t marked = 0;
    // Sweeps until nothing new is ready; a null source, the container's input, is ready from the
    // start. With A feeding B, B feeding C, and taken holding C, A, B, the first sweep takes A and
    // B, the second takes C, and the third finds nothing and ends the loop.
    for (bool progress = true; progress;) {
        progress = false;
        for (int32_t i = 0; i < taken.count(); ++i) {
            if (done[i] != 0)
                continue;
            const CSourceList& list = taken[i] != nullptr ? taken[i]->sources : outputSources_;
            bool ready = true;
            for (const CSourceEntry& entry : list)
                if (entry.source != nullptr && (!inUse_.contains(entry.source) || done[entry.source->index] == 0))
                    ready = false;
            if (!ready)
                continue;
            done[i] = 1;
            ++marked;
            progress = true;
            if (taken[i] != nullptr)
                runOrder_.add(taken[i]->process);
        }
    }
    // Children that feed each other in a loop wait for one another and do not become ready. They
    // and whatever depends on them stay out of the run order; the rest still runs.
    if (marked < taken.count()) {
        const CString& path = getPath() != nullptr ? *getPath() : CString::empty();
        char line[kSeqErrorLine];
        if (path.isEmpty())
            std::snprintf(line, sizeof line, "process seq err");
        else
            std::snprintf(line, sizeof line, "%s // %s", "process seq err", path.narrowCopy().c_str());
        logMessage(line);
    }
}

} // namespace zel
