/*
 * Delivers named events to the listeners registered for a sender and event. Registrations sit in
 * one record per sender name, which has its own mutex and lives as long as its use count is above
 * zero. dispatch queues a call for each listener of the current thread and posts to the bridges of
 * the others, then drainQueue runs what is queued for this thread. Servers also enter themselves
 * in a process-wide table, through which dispatchById finds one by id and delivers by bridge
 * alone, even to listeners of the calling thread.
 */
#include "Core/CNotifyServer.h"

#include "Core/CError.h"
#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"

namespace zel {

namespace {

// The process-wide table of servers by id. The library's teardown frees it
// once no server is left (shutdownRegistry), after every tree is gone.
struct CServerTable {
    // Recursive because dispatchById holds it through a whole dispatch, where drainQueue can run a
    // handler that locks it again on the same thread.
    std::recursive_mutex mutex;
    uint32_t nextId = 1;
    CTreeMap<uint32_t, CNotifyServer*> servers;
};

CServerTable* gServerTable = nullptr;

CServerTable& serverTable()
{
    static std::once_flag once;
    std::call_once(once, [] { gServerTable = new CServerTable(); });
    return *gServerTable;
}

const CString& argName(int which)
{
    static const CString names[] = {CString("sender"), CString("event-name"), CString("listener"),
                                    CString("listener-id"), CString("listener-proc")};
    return names[which];
}

// Indexes into the names in argName, so both lists must keep the same order.
enum { kArgSender, kArgEventName, kArgListener, kArgListenerId, kArgListenerProc };

} // namespace

CNotifyServer::CNotifyServer()
{
    CServerTable& table = serverTable();
    std::lock_guard<std::recursive_mutex> lock(table.mutex);
    serverId_ = table.nextId++;
    table.servers[serverId_] = this;
}

void CNotifyServer::shutdownRegistry()
{
    // A table that still holds servers is kept, since their destructors have yet to take
    // themselves out of it.
    if (gServerTable != nullptr && gServerTable->servers.isEmpty()) {
        delete gServerTable;
        gServerTable = nullptr;
    }
}

CNotifyServer::~CNotifyServer()
{
    CServerTable& table = serverTable();
    std::lock_guard<std::recursive_mutex> lock(table.mutex);
    table.servers.remove(serverId_);
}

uint32_t CNotifyServer::takeObjectId()
{
    // A short spin: the lock guards one increment.
    uint32_t expected = 0;
    while (!idLock_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        // A failed exchange stores the value it found in expected. Left at 1, the next try would
        // match a held lock and let two threads in.
        expected = 0;
    }
    const uint32_t id = nextObjectId_++;
    idLock_.store(0, std::memory_order_release);
    return id;
}

uint32_t CNotifyServer::senderCount()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return senders_.count();
}

// Counts one use for the caller, so that the record outlives mutex_ being released here. Each
// caller must hand that use back through releaseRecord; without create, an unknown sender gives
// null and no use is taken.
CNotifyServer::CSenderMap::Node* CNotifyServer::acquireRecord(const CString& sender, bool create)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    CSenderMap::Node* node = create ? senders_.findOrInsert(sender) : senders_.find(sender);
    if (node != nullptr)
        ++node->value.useCount;
    return node;
}

void CNotifyServer::releaseRecord(CSenderMap::Node* node, uint32_t uses)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // One use stands for each registered listener of an event and one for each operation under
    // way. The record goes with the last of them, so callers must not touch it after this call.
    node->value.useCount -= uses;
    if (node->value.useCount == 0)
        senders_.erase(node);
}

void CNotifyServer::addListener(CObject* listener, const CString& sender, const CString& event,
                                const CString& handlerName, const CEventEntry& entry)
{
    CSenderMap::Node* node = acquireRecord(sender, true);
    CSenderRecord& record = node->value;
    bool inserted = false;
    {
        std::lock_guard<std::recursive_mutex> lock(record.mutex);
        CListenerMap& listeners = record.events.findOrInsert(event)->value;
        // Registering the same listener again for this event overwrites its entry, while calls
        // already queued keep the handler they were queued with.
        CListenerEntry& slot = listeners.findOrInsert(listener, &inserted)->value;
        slot.entry = entry;
        slot.handlerName = handlerName;
    }
    // A new registration keeps the use this operation took.
    releaseRecord(node, inserted ? 0 : 1);
}

void CNotifyServer::removeListener(CObject* listener, const CString& sender, const CString& event)
{
    CSenderMap::Node* node = acquireRecord(sender, false);
    if (node == nullptr)
        return;
    CSenderRecord& record = node->value;
    bool removed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(record.mutex);
        auto* eventNode = record.events.find(event);
        auto* listenerNode = eventNode ? eventNode->value.find(listener) : nullptr;
        if (listenerNode != nullptr) {
            // Calls already queued for it must not run any more, on any thread.
            bool anyUndone = false;
            // Entries are marked rather than taken out, which keeps the indexes of the others. The
            // match is on the listener alone, so its queued calls from other events of this sender
            // are dropped too.
            for (int32_t i = int32_t(record.readPos); i < record.pending.count(); ++i) {
                CPendingCall& call = record.pending[i];
                if (call.listener == listener)
                    call.done = 1;
                anyUndone = anyUndone || !call.done;
            }
            if (!anyUndone) {
                record.pending.clear();
                record.readPos = 0;
            }
            eventNode->value.erase(listenerNode);
            if (eventNode->value.isEmpty())
                record.events.erase(eventNode);
            removed = true;
        }
    }
    // Gives back this operation's use and, after a removal, the one the registration held. With a
    // single listener the count goes from 1 to 2 in acquireRecord and then to 0, which erases the
    // record.
    releaseRecord(node, removed ? 2 : 1);
}

CError* CNotifyServer::dispatch(const CString& sender, const CString& event, CAttrMap& args, bool bridged)
{
    CSenderMap::Node* node = acquireRecord(sender, false);
    if (node == nullptr)
        return nullptr;
    CSenderRecord& record = node->value;

    args.get(argName(kArgSender)).setText(sender);
    args.get(argName(kArgEventName)).setText(event);
    const pthread_t self = pthread_self();

    CError* err = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(record.mutex);
        CListenerMap* listeners = record.events.lookup(event);
        if (listeners != nullptr) {
            for (auto& l : *listeners) {
                CObject::CEventContext context;
                if (!l.key->getEventContext(context))
                    continue; // outside every thread context: never called
                // Calls for this thread are only queued here, so no handler can change the
                // listener map while the loop walks it.
                if (!bridged && pthread_equal(context.thread, self)) {
                    const CEventEntry& e = l.value.entry;
                    *record.pending.addEmpty() =
                        CPendingCall{l.key, e.handler, e.handlerArgs, uint8_t(e.withArgs ? 1 : 0), self, 0};
                    continue;
                }
                if (context.bridge == nullptr)
                    continue;
                // These three arguments are rewritten for each listener posted to, in the one
                // argument set the caller passed.
                args.get(argName(kArgListener)).setText(l.key->getFullName());
                args.get(argName(kArgListenerId)).setInt(int32_t(l.key->getObjectId()));
                args.get(argName(kArgListenerProc)).setText(l.value.handlerName);
                err = context.bridge->post(args);
                if (err != nullptr)
                    break; // queued calls wait for the next drain on their thread
            }
        }
    }
    // After a failed post the handlers of this thread do not run now, and the error goes back with
    // the sender attached.
    if (err == nullptr)
        err = drainQueue(record, args);
    // A handler may have removed the last listener, so until here this use alone can be what keeps
    // the record alive.
    releaseRecord(node, 1);
    return err ? CError::add(err, ZEL_HERE, sender) : nullptr;
}

CError* CNotifyServer::drainQueue(CSenderRecord& record, CAttrMap& args)
{
    const pthread_t self = pthread_self();
    for (;;) {
        // Locked anew for each call, which lets other threads reach the record between two
        // handlers.
        std::lock_guard<std::recursive_mutex> lock(record.mutex);
        const int32_t count = record.pending.count();
        int32_t i = int32_t(record.readPos);
        while (i < count && (record.pending[i].done || !pthread_equal(record.pending[i].thread, self)))
            ++i;
        if (i >= count)
            return nullptr;

        // Copied and marked done before the handler runs: a nested dispatch can grow or clear the
        // queue, and must not run this call a second time.
        const CPendingCall call = record.pending[i];
        record.pending[i].done = 1;
        // readPos passes only finished calls at the front. With calls queued for threads A, B, A,
        // a drain on A runs the first and third and leaves readPos at 1; B's drain then moves it
        // to 3 and the queue is cleared.
        while (int32_t(record.readPos) < count && record.pending[int32_t(record.readPos)].done)
            ++record.readPos;

        // The handler runs with the record mutex held; it may dispatch again
        // for this sender, which drains what is left here with its own set.
        CError* err = nullptr;
        if (call.withArgs)
            err = call.handlerArgs ? call.handlerArgs(call.listener, args) : nullptr;
        else
            err = call.handler ? call.handler(call.listener) : nullptr;

        // The count is read again because the handler may have added calls or emptied the queue.
        if (int32_t(record.readPos) >= record.pending.count()) {
            record.pending.clear();
            record.readPos = 0;
            return err;
        }
        // The first failing handler ends the drain, and later calls stay queued for the next one
        // on their thread.
        if (err != nullptr)
            return err;
    }
}

CError* CNotifyServer::dispatchById(uint32_t serverId, const CString& sender, const CString& event, CAttrMap& args)
{
    CServerTable& table = serverTable();
    // Held until dispatch returns, so a server being destroyed on another thread waits in its
    // destructor. An id no longer in the table is no error: the event is dropped.
    std::lock_guard<std::recursive_mutex> lock(table.mutex);
    CNotifyServer* const* server = table.servers.lookup(serverId);
    if (server == nullptr)
        return nullptr;
    if (CError* err = (*server)->dispatch(sender, event, args, true))
        return CError::add(err, ZEL_HERE, sender);
    return nullptr;
}

CObject* CNotifyServer::findObjectById(uint32_t serverId, const CString& fullName)
{
    CObject* root = nullptr;
    {
        CServerTable& table = serverTable();
        std::lock_guard<std::recursive_mutex> lock(table.mutex);
        CNotifyServer* const* server = table.servers.lookup(serverId);
        root = server != nullptr ? (*server)->root_ : nullptr;
    }
    // An unknown server id, a server without a root and an empty name all give null.
    return root != nullptr && !fullName.isEmpty() ? root->findObject(fullName) : nullptr;
}

} // namespace zel
