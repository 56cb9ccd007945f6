#include "UI/CUIEventBridge.h"

#include "Core/CError.h"
#include "Core/CNeverDestroyed.h"
#include "Core/CObjectEventBridgeHandler.h"
#include "Core/CSpinLock.h"
#include "Core/CTreeMap.h"
#include "Core/CWorkerThreadPool.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainLoopPost.h"

#include <mutex>
#include <utility>

namespace zel {

namespace {

struct CPostedEvent {
    CUIEventBridge* bridge = nullptr;
    CAttrMap args;
};

// Events posted and not yet run, by number, and the live bridges; one
// process-wide spin lock guards both. Never destroyed, since bridges leave it
// during the library's teardown; each bridge takes its events with it.
struct CEventBridgeRegistry {
    CSpinLock lock;
    uint64_t lastNumber = 0;
    CTreeMap<uint64_t, CPostedEvent> pending;
    CTreeMap<CUIEventBridge*, uint32_t> bridges;
};

CEventBridgeRegistry& eventBridgeRegistry()
{
    static CNeverDestroyed<CEventBridgeRegistry> registry;
    return registry.get();
}

} // namespace

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* handler) : handler_(handler), thread_(pthread_self())
{
    CEventBridgeRegistry& r = eventBridgeRegistry();
    std::lock_guard<CSpinLock> lock(r.lock);
    r.bridges[this] = 0;
}

CUIEventBridge::~CUIEventBridge()
{
    unregister();
    // The editor is going away: its idle worker threads need not linger.
    CWorkerThreadPool::deleteIdleWorkers();
}

void CUIEventBridge::unregister()
{
    CEventBridgeRegistry& r = eventBridgeRegistry();
    CTreeMap<uint64_t, CPostedEvent> dropped;
    {
        std::lock_guard<CSpinLock> lock(r.lock);
        if (!r.bridges.contains(this))
            return;
        r.bridges.remove(this);
        for (auto* node = r.pending.first(); node != nullptr;) {
            auto* next = CTreeMap<uint64_t, CPostedEvent>::next(node);
            if (node->value.bridge == this) {
                dropped[node->key].args = std::move(node->value.args);
                r.pending.erase(node);
            }
            node = next;
        }
    }
    // `dropped` frees the argument sets outside the spin lock.
}

CError* CUIEventBridge::post(CAttrMap& args)
{
    CAttrMap copy(args);
    CEventBridgeRegistry& r = eventBridgeRegistry();
    uint64_t number = 0;
    {
        std::lock_guard<CSpinLock> lock(r.lock);
        if (!r.bridges.contains(this))
            return nullptr; // no longer registered: the copy is dropped
        number = ++r.lastNumber;
        CPostedEvent& slot = r.pending[number];
        slot.bridge = this;
        slot.args = std::move(copy);
    }
    postToMainLoop([number] { runPostedNumber(number); });
    return nullptr;
}

CError* CUIEventBridge::runPosted(uint64_t number)
{
    CEventBridgeRegistry& r = eventBridgeRegistry();
    CAttrMap args;
    {
        std::lock_guard<CSpinLock> lock(r.lock);
        auto* node = r.pending.find(number);
        if (node == nullptr || node->value.bridge != this)
            return nullptr;
        args = std::move(node->value.args);
        r.pending.erase(node);
    }
    if (CError* err = handler_->onBridgedEvent(args))
        return CError::add(err, ZEL_HERE, handler_->getFullName());
    return nullptr;
}

void CUIEventBridge::runPostedNumber(uint64_t number)
{
    CEventBridgeRegistry& r = eventBridgeRegistry();
    CUIEventBridge* bridge = nullptr;
    {
        std::lock_guard<CSpinLock> lock(r.lock);
        CPostedEvent* event = r.pending.lookup(number);
        if (event == nullptr)
            return;
        bridge = event->bridge;
    }
    // Bridges live and die on the thread that runs the main loop, so the
    // bridge found here still exists.
    CError::logAndRelease(bridge->runPosted(number));
}

uint32_t CUIEventBridge::pendingCount()
{
    CEventBridgeRegistry& r = eventBridgeRegistry();
    std::lock_guard<CSpinLock> lock(r.lock);
    return r.pending.count();
}

} // namespace zel
