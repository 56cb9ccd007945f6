#include "Core/CNotifyServer.h"

namespace zel {

namespace {

std::atomic<uint32_t> gNextServerId{1};

} // namespace

CNotifyServer::CNotifyServer() : serverId_(gNextServerId.fetch_add(1, std::memory_order_relaxed)) {}

CNotifyServer::~CNotifyServer() = default;

uint32_t CNotifyServer::takeObjectId()
{
    // A short spin: the lock guards one increment.
    uint32_t expected = 0;
    while (!idLock_.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        expected = 0;
    }
    const uint32_t id = nextObjectId_++;
    idLock_.store(0, std::memory_order_release);
    return id;
}

void CNotifyServer::addListener(CObject*, const CString&, const CString&, const CString&, const CEventEntry&)
{
    // Listener records come with event dispatch.
}

void CNotifyServer::removeListener(CObject*, const CString&, const CString&)
{
    // Listener records come with event dispatch.
}

CError* CNotifyServer::dispatch(const CString&, const CString&, CAttrMap&, bool)
{
    // No listener records yet: nothing to deliver.
    return nullptr;
}

} // namespace zel
