#pragma once
// The notify server of one object tree (an instance root or a UI root owns
// one; the shared tree has none). Every object that joins the tree takes its
// object id from the server's counter.
//
// Event dispatch (listeners by sender full name and event name, the per-sender
// queues and the process-wide table of servers by id) extends this class;
// until then the listener operations below only keep their signatures.

#include "Core/CClassInfo.h"
#include "Core/CMemPool.h"
#include "Core/CString.h"

#include <atomic>
#include <cstdint>

namespace zel {

class CObject;

class CNotifyServer : public CZelMemAllocator {
public:
    CNotifyServer();
    ~CNotifyServer();
    CNotifyServer(const CNotifyServer&) = delete;
    CNotifyServer& operator=(const CNotifyServer&) = delete;

    // Process-wide id of this server (the first server gets 1).
    uint32_t getId() const { return serverId_; }
    // The next object id of this tree (0, 1, 2, ...), taken under the id lock.
    uint32_t takeObjectId();

    void addListener(CObject* listener, const CString& sender, const CString& event,
                     const CString& handlerName, const CEventEntry& entry);
    void removeListener(CObject* listener, const CString& sender, const CString& event);
    CError* dispatch(const CString& sender, const CString& event, CAttrMap& args, bool bridged);

private:
    uint32_t serverId_;
    std::atomic<uint32_t> idLock_{0};
    uint32_t nextObjectId_ = 0;
};

} // namespace zel
