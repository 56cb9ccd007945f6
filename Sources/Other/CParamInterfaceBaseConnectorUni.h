#pragma once
// The in-process base connector (tag "other:param-interface-base-connector-uni",
// no attributes): the client connectors of the same process register with it
// and take numbers from 0 in registration order (never reused while it
// lives); a base message for a client is moved into that client's queue, and
// one for every client is copied to each but the last in number order, which
// receives the sender's buffer.
//
// Threads: as its base class; the queue lock also guards the client map and
// the counter. Registration runs on the main thread.

#include "Other/CParamInterfaceBaseConnector.h"

#include <cstdint>

namespace zel {

class CParamInterfaceClientConnectorUni;

class CParamInterfaceBaseConnectorUni : public CParamInterfaceBaseConnector {
public:
    static constexpr char kTag[] = "other:param-interface-base-connector-uni";

    CParamInterfaceBaseConnectorUni() = default;
    // Frees the client map and the queues; connectors still registered are
    // told that it is gone.
    ~CParamInterfaceBaseConnectorUni() override;

    // Discards a message for a client that is not registered, and a message
    // for every client when none is.
    void sendBaseData(uint32_t clientId, CBuffer& message) override;

    // Enters a connector under the next number and returns the number.
    uint32_t registerClient(CParamInterfaceClientConnectorUni* connector);
    // Removes the client, then its queue with every message still in it.
    void unregisterClient(uint32_t clientId);
    uint32_t clientCount();

    static CObject* create() { return new CParamInterfaceBaseConnectorUni(); }
    static void bindClass(CClassInfo& info) { CObject::bindClass(info); }

private:
    uint32_t counter_ = 0xFFFFFFFFu; // incremented before each registration
    CTreeMap<uint32_t, CParamInterfaceClientConnectorUni*> clients_;
};

} // namespace zel
