#pragma once
// The editor side's end of the message transport: it carries the client's
// messages to the base and runs the base's messages for this client as
// events of the interface client it serves. Subclasses decide how messages
// travel (`sendClientData`, `pollBaseData`).
//
// Threads: messages are run in the connector's event context (the editor's
// main thread). `postBaseData` may be called on any thread: it holds the
// pending lock, a spin lock, for one append and raises
// "process-base-data-proxy", which reaches `onProcessBaseData` at once on
// the context's thread and through its event bridge from any other.

#include "Core/CObject.h"
#include "Core/CSpinLock.h"

#include <cstdint>
#include <mutex>

namespace zel {

class CBuffer;
class CParamInterfaceEndpoint;
class CParamMessageQueue;

class CParamInterfaceClientConnector : public CObject {
public:
    // The connector's own event, raised for every posted message, and the
    // handler it runs.
    static constexpr char kProxyEvent[] = "process-base-data-proxy";
    static constexpr char kProcessEvent[] = "process-base-data";

    CParamInterfaceClientConnector();
    // Frees the pending messages.
    ~CParamInterfaceClientConnector() override;

    // The object's init, then listens to its own kProxyEvent with the
    // handler kProcessEvent.
    CError* init() override;

    // --- virtual operations after those of CObject, in this order
    // Delivers a client-to-base message; true when the base handled it
    // without error. The buffer stays with the caller.
    virtual bool sendClientData(const CBuffer& message) = 0;
    // Fetches the base's pending messages for this client; here nothing.
    virtual CError* pollBaseData();
    // The handler of kProcessEvent: runs every pending message, in order,
    // as an event of the client. "No client object defined." when no client
    // is attached (the messages are dropped); the first failing message
    // ends the run and the messages pending after it are dropped.
    virtual CError* onProcessBaseData();

    // The client attaches itself and takes the connector's client id as its
    // own; it detaches with clearClient when it is torn down.
    uint32_t setClient(CParamInterfaceEndpoint* client);
    void clearClient();
    uint32_t getClientId() const { return clientId_; }

    // Moves a base message into the pending array and raises kProxyEvent; an
    // error of the raise is written to the debug log.
    void postBaseData(CBuffer& message);

    static void bindClass(CClassInfo& info)
    {
        CObject::bindClass(info);
        ZEL_BIND_EVENT(info, CParamInterfaceClientConnector, kProcessEvent, onProcessBaseData);
    }

protected:
    // Takes the whole pending array, leaving none (null when none).
    CParamMessageQueue* takePending();

    uint32_t clientId_ = 0;
    std::recursive_mutex objectMutex_;
    CParamInterfaceEndpoint* client_ = nullptr;
    CSpinLock pendingLock_;
    CParamMessageQueue* pending_ = nullptr; // created on first use
};

} // namespace zel
