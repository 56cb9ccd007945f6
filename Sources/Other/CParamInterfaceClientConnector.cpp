/*
 * Carries messages between threads of control in two steps: postBaseData queues them in pending_
 * and raises kProxyEvent, and onProcessBaseData later takes the whole queue and runs it on the
 * client. pendingLock_ guards just the queue pointer and pushes to it, while objectMutex_ guards
 * client_. The client registers through setClient, which gives it its id, and must call
 * clearClient before it goes away.
 */
#include "Other/CParamInterfaceClientConnector.h"

#include "Core/CBuffer.h"
#include "Other/CParamInterfaceEndpoint.h"
#include "Other/CParamMessageQueue.h"

namespace zel {

CParamInterfaceClientConnector::CParamInterfaceClientConnector() = default;

CParamInterfaceClientConnector::~CParamInterfaceClientConnector()
{
    // Messages posted but not yet processed are discarded with the queue.
    poolDelete(pending_);
}

CError* CParamInterfaceClientConnector::init()
{
    if (CError* error = CObject::init())
        return CError::add(error, ZEL_HERE, getFullName());
    listenObject(getFullName(), kProxyEvent, kProcessEvent);
    return nullptr;
}

CError* CParamInterfaceClientConnector::pollBaseData()
{
    return nullptr;
}

CParamMessageQueue* CParamInterfaceClientConnector::takePending()
{
    // Only the pointer changes hands under the lock, so posting is not held up while messages run;
    // a message posted meanwhile starts a new queue.
    std::lock_guard<CSpinLock> lock(pendingLock_);
    CParamMessageQueue* taken = pending_;
    pending_ = nullptr;
    return taken;
}

CError* CParamInterfaceClientConnector::onProcessBaseData()
{
    CParamMessageQueue* taken = takePending();
    // Two posts can raise two events while the first drain takes both messages; the second then
    // finds nothing, which is no error.
    if (taken == nullptr || taken->isEmpty()) {
        poolDelete(taken);
        return nullptr;
    }
    CError* error = nullptr;
    {
        // Held for the whole batch, so clearClient on another thread waits until the last message
        // has run.
        std::lock_guard<std::recursive_mutex> object(objectMutex_);
        if (client_ == nullptr) {
            error = CError::add(
                nullptr, ZEL_HERE, getFullName(),
                "@zelstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject No client object defined.");
        } else {
            // A failing message does not keep the rest of the batch from
            // running: the first error is returned, later ones are logged.
            std::lock_guard<std::recursive_mutex> messages(client_->messageMutex());
            for (int32_t i = 0; i < taken->count(); ++i) {
                const CBuffer& message = taken->at(i);
                CError* failed = client_->runMessage(message.data(), message.size(), 0);
                if (failed == nullptr)
                    continue;
                failed = CError::add(failed, ZEL_HERE, getFullName());
                // If messages 2 and 4 of five fail, all five still run, the error of 2 is returned
                // and that of 4 is logged.
                if (error == nullptr)
                    error = failed;
                else
                    CError::logAndRelease(failed);
            }
        }
    }
    // The batch is freed on either path; without a client its messages are lost, not queued again.
    poolDelete(taken);
    return error;
}

uint32_t CParamInterfaceClientConnector::setClient(CParamInterfaceEndpoint* client)
{
    std::lock_guard<std::recursive_mutex> object(objectMutex_);
    client_ = client;
    return clientId_;
}

void CParamInterfaceClientConnector::clearClient()
{
    std::lock_guard<std::recursive_mutex> object(objectMutex_);
    client_ = nullptr;
}

void CParamInterfaceClientConnector::postBaseData(CBuffer& message)
{
    {
        std::lock_guard<CSpinLock> lock(pendingLock_);
        if (pending_ == nullptr)
            pending_ = poolNew<CParamMessageQueue>();
        pending_->push(message);
    }
    // Raised after the lock is released, because a handler that runs at once would need
    // pendingLock_ itself in takePending.
    CError::logAndRelease(raiseEvent(kProxyEvent));
}

} // namespace zel
