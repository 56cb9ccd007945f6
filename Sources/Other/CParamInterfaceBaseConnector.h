#pragma once
// The audio side's end of the message transport: it runs each client-to-base
// message as an event of the interface base it serves, and keeps one queue of
// base-to-client messages per client until that client's connector takes
// them. Subclasses decide how clients are reached (`sendBaseData`).
//
// Threads: `processClientData` runs on the sending client's thread (the main
// thread) under the object mutex, then the base's message mutex.
// `sendBaseData`, `queueMessage` and `takeMessage` may run on any thread
// (the audio thread included): they hold only the queue lock, a spin lock,
// for a few pointer moves, and allocate only pooled records.

#include "Core/CObject.h"
#include "Core/CSpinLock.h"
#include "Core/CTreeMap.h"
#include "Other/CParamMessageQueue.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CBuffer;
class CParamInterfaceEndpoint;
class CParamMessageReader;

class CParamInterfaceBaseConnector : public CObject {
public:
    CParamInterfaceBaseConnector() = default;
    // Frees every queue with its messages.
    ~CParamInterfaceBaseConnector() override;

    // --- virtual operations after those of CObject, in this order
    // Queues a base-to-client message for one client, or for every client
    // with interfaceid::kAllClients. `message` is moved from when at least
    // one client receives it; otherwise it stays with the caller.
    virtual void sendBaseData(uint32_t clientId, CBuffer& message) = 0;
    // Runs one client-to-base message (the reader's bytes, from its position)
    // as an event of the base, synchronously. "No base object defined." when
    // no base is attached; otherwise the name's read, "Unknown event '%1'."
    // or the handler's error.
    virtual CError* processClientData(const CParamMessageReader& message);

    // The base attaches itself at the end of its init and detaches (null)
    // when it is torn down.
    void setBase(CParamInterfaceEndpoint* base);
    CParamInterfaceEndpoint* getBase();

    // Appends to the client's queue, creating it on first use; a message of
    // size 0 is not queued (and not moved from). The caller holds the queue
    // lock.
    void queueMessage(uint32_t clientId, CBuffer& message);
    // Empties `out`, then moves the client's oldest message into it; false
    // when the client has no queue or it is empty.
    bool takeMessage(uint32_t clientId, CBuffer& out);
    // The byte count of the client's oldest message, 0 when none.
    uint32_t peekMessageSize(uint32_t clientId);
    // Messages waiting for the client.
    int32_t queuedCount(uint32_t clientId);

protected:
    // Removes the client's queue and moves its messages into `into`, so
    // that they can be freed after the queue lock is released. The caller
    // holds the queue lock.
    void detachQueue(uint32_t clientId, CParamMessageQueue& into);

    using CQueueMap = CTreeMap<uint32_t, CParamMessageQueue>;

    CSpinLock queueLock_;
    CQueueMap queues_;
    std::recursive_mutex objectMutex_;
    CParamInterfaceEndpoint* base_ = nullptr;
};

} // namespace zel
