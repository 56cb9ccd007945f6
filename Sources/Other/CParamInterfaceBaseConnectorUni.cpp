/*
 * Routes base messages to the client connectors registered in this process, by client number.
 * Sending, registering and unregistering all take the queue lock, so a client and its queue
 * disappear in one step and no message can slip in between.
 */
#include "Other/CParamInterfaceBaseConnectorUni.h"

#include "Core/CBuffer.h"
#include "Other/CParamInterfaceClientConnectorUni.h"
#include "Other/CParamInterfaceIds.h"

namespace zel {

CParamInterfaceBaseConnectorUni::~CParamInterfaceBaseConnectorUni()
{
    std::lock_guard<CSpinLock> lock(queueLock_);
    for (auto& client : clients_)
        client.value->forgetBaseConnector();
}

void CParamInterfaceBaseConnectorUni::sendBaseData(uint32_t clientId, CBuffer& message)
{
    std::lock_guard<CSpinLock> lock(queueLock_);
    if (clientId != interfaceid::kAllClients) {
        // Without this test queueMessage would create a queue for a number that no registered
        // client drains.
        if (clients_.contains(clientId))
            queueMessage(clientId, message);
        return;
    }
    // With clients 0, 1 and 3, the first two get copies and 3 takes the sender's buffer. With no
    // clients the loop does not run and the message stays with the caller.
    auto* last = clients_.last();
    for (auto* node = clients_.first(); node != nullptr; node = clients_.next(node)) {
        if (node == last) {
            queueMessage(node->key, message);
        } else {
            CBuffer copy(message);
            queueMessage(node->key, copy);
        }
    }
}

uint32_t CParamInterfaceBaseConnectorUni::registerClient(CParamInterfaceClientConnectorUni* connector)
{
    std::lock_guard<CSpinLock> lock(queueLock_);
    // The counter starts at 0xFFFFFFFF, so the first increment wraps to 0, the first client
    // number.
    ++counter_;
    clients_[counter_] = connector;
    return counter_;
}

void CParamInterfaceBaseConnectorUni::unregisterClient(uint32_t clientId)
{
    CParamMessageQueue dropped; // freed after the lock is released
    std::lock_guard<CSpinLock> lock(queueLock_);
    clients_.remove(clientId);
    detachQueue(clientId, dropped);
}

uint32_t CParamInterfaceBaseConnectorUni::clientCount()
{
    std::lock_guard<CSpinLock> lock(queueLock_);
    return clients_.count();
}

} // namespace zel
