/*
 * Carries messages both ways between an interface base and its clients. Inward, processClientData
 * runs a message on the attached base under the object mutex; outward, messages wait in per-client
 * queues under the spin lock until takeMessage pops them. The two paths share no lock of this
 * class, so a sender need not wait for a running event to finish.
 */
#include "Other/CParamInterfaceBaseConnector.h"

#include "Core/CBuffer.h"
#include "Other/CParamInterfaceEndpoint.h"
#include "Other/CParamMessageReader.h"

namespace zel {

CParamInterfaceBaseConnector::~CParamInterfaceBaseConnector() = default;

CError* CParamInterfaceBaseConnector::processClientData(const CParamMessageReader& message)
{
    // Held until the event has returned, so setBase on another thread cannot detach the base in
    // mid-run. The mutex is recursive, so a handler may still call getBase on this thread.
    std::lock_guard<std::recursive_mutex> object(objectMutex_);
    if (base_ == nullptr)
        return CError::add(
            nullptr, ZEL_HERE, getFullName(),
            "@zelstr_CParamInterfaceBaseConnector_processClientData_NoBaseObject No base object defined.");
    std::lock_guard<std::recursive_mutex> messages(base_->messageMutex());
    if (CError* error = base_->runMessage(message.data(), message.size(), message.position()))
        return CError::add(error, ZEL_HERE, getFullName());
    return nullptr;
}

void CParamInterfaceBaseConnector::setBase(CParamInterfaceEndpoint* base)
{
    std::lock_guard<std::recursive_mutex> object(objectMutex_);
    base_ = base;
}

CParamInterfaceEndpoint* CParamInterfaceBaseConnector::getBase()
{
    std::lock_guard<std::recursive_mutex> object(objectMutex_);
    return base_;
}

void CParamInterfaceBaseConnector::queueMessage(uint32_t clientId, CBuffer& message)
{
    // A queued empty message would make peekMessageSize return 0, the same answer as for no
    // message.
    if (message.size() == 0)
        return;
    queues_.findOrInsert(clientId)->value.push(message);
}

bool CParamInterfaceBaseConnector::takeMessage(uint32_t clientId, CBuffer& out)
{
    // Done before the lock is taken, so old content is let go outside the spin lock.
    out = CBuffer();
    std::lock_guard<CSpinLock> lock(queueLock_);
    CParamMessageQueue* queue = queues_.lookup(clientId);
    return queue != nullptr && queue->pop(out);
}

uint32_t CParamInterfaceBaseConnector::peekMessageSize(uint32_t clientId)
{
    std::lock_guard<CSpinLock> lock(queueLock_);
    const CParamMessageQueue* queue = queues_.lookup(clientId);
    return queue != nullptr ? queue->frontSize() : 0;
}

int32_t CParamInterfaceBaseConnector::queuedCount(uint32_t clientId)
{
    std::lock_guard<CSpinLock> lock(queueLock_);
    const CParamMessageQueue* queue = queues_.lookup(clientId);
    return queue != nullptr ? queue->count() : 0;
}

void CParamInterfaceBaseConnector::detachQueue(uint32_t clientId, CParamMessageQueue& into)
{
    if (CQueueMap::Node* node = queues_.find(clientId)) {
        // The swap leaves the node with what `into` held. With an empty `into`, the erase has no
        // messages to free under the lock.
        into.swap(node->value);
        queues_.erase(node);
    }
}

} // namespace zel
