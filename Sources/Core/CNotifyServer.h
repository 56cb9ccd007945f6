#pragma once
// The notify server of one object tree (an instance root or a UI root owns
// one; the shared tree has none). Every object that joins the tree takes its
// object id from the server's counter, and the server keeps the listeners of
// named events by sender full name and event name.
//
// Listeners of the dispatching thread are called synchronously through a
// queue that belongs to the sender's record; listeners of another thread (or
// every listener of a bridged dispatch) get the event through the event
// bridge of their thread context.
//
// Lock order: the global mutex (server table by id), then a server mutex,
// then a sender record's mutex. The server mutex and a record mutex are never
// held together.

#include "Core/CArray.h"
#include "Core/CAttrValue.h"
#include "Core/CClassInfo.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace zel {

class CObject;

class CNotifyServer : public CZelMemAllocator {
public:
    // The handler of one listener for one event.
    struct CListenerEntry {
        CEventEntry entry;
        CString handlerName;
    };
    // A same-thread call waiting in a sender's queue.
    struct CPendingCall {
        CObject* listener;
        CEventHandler handler;
        CEventHandlerArgs handlerArgs;
        uint8_t withArgs;
        pthread_t thread;
        uint8_t done;
    };
    // Listener object (by identity) -> its handler.
    using CListenerMap = CTreeMap<CObject*, CListenerEntry>;

    // One per sender full name that has listeners or an operation in progress.
    struct CSenderRecord {
        std::recursive_mutex mutex; // held while same-thread handlers run
        uint32_t useCount = 0;      // registrations + operations in progress
        CTreeMap<CString, CListenerMap> events;
        CArray<CPendingCall, 1> pending;
        uint32_t readPos = 0;
    };

    CNotifyServer();
    ~CNotifyServer();
    CNotifyServer(const CNotifyServer&) = delete;
    CNotifyServer& operator=(const CNotifyServer&) = delete;

    // Process-wide id of this server (the first server gets 1).
    uint32_t getId() const { return serverId_; }
    // The next object id of this tree (0, 1, 2, ...), taken under the id lock.
    uint32_t takeObjectId();

    // Registers (or replaces) the handler of a listener for (sender, event).
    void addListener(CObject* listener, const CString& sender, const CString& event, const CString& handlerName,
                     const CEventEntry& entry);
    // Removes the registration and cancels the listener's queued calls.
    void removeListener(CObject* listener, const CString& sender, const CString& event);
    // Delivers an event to its listeners. Writes "sender" and "event-name"
    // into the arguments (only when the sender has a record); bridged sends
    // every listener's call through its context's bridge.
    CError* dispatch(const CString& sender, const CString& event, CAttrMap& args, bool bridged);
    // Bridged dispatch on the server of that id, if it still exists.
    static CError* dispatchById(uint32_t serverId, const CString& sender, const CString& event, CAttrMap& args);
    // The root that owns this server (CObject::makeRoot sets it).
    void setRoot(CObject* root) { root_ = root; }
    // The object of that full name on the tree of the server of that id;
    // null when the server or the object is gone. The lookup walks the tree:
    // call it on the tree's own thread.
    static CObject* findObjectById(uint32_t serverId, const CString& fullName);

    // Frees the process-wide table of servers when no server is left (the
    // library's teardown; nothing may create a server afterwards).
    static void shutdownRegistry();

    // For tests: the number of sender records.
    uint32_t senderCount();

private:
    using CSenderMap = CTreeMap<CString, CSenderRecord>;

    // Finds (optionally creates) the record and counts one use of it; null
    // when absent and not created.
    CSenderMap::Node* acquireRecord(const CString& sender, bool create);
    // Drops uses; the record goes away at 0.
    void releaseRecord(CSenderMap::Node* node, uint32_t uses);
    // Runs this thread's queued calls of the record, one per turn.
    static CError* drainQueue(CSenderRecord& record, CAttrMap& args);

    uint32_t serverId_;
    std::atomic<uint32_t> idLock_{0};
    uint32_t nextObjectId_ = 0;
    std::recursive_mutex mutex_;
    CSenderMap senders_;
    CObject* root_ = nullptr;
};

} // namespace zel
