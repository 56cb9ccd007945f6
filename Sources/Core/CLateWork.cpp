/*
 * Keeps a list of owners with unsettled work, and their number in gPending so that the empty case
 * costs one atomic load. add enters an owner once and hooks settleAll into the main loop's
 * dispatch; settleAll then drains the list from its end.
 */
#include "Core/CLateWork.h"

#include "Core/CArray.h"
#include "Core/CNeverDestroyed.h"
#include "Platform/CMainLoop.h"

#include <atomic>

namespace zel {

namespace {

struct CLateOwners {
    CArray<CLateWork*, 4> owners;
};

CLateOwners& lateOwners()
{
    static CNeverDestroyed<CLateOwners> owners;
    return owners.get();
}

// Read without the list by the checks of every entry point.
std::atomic<int32_t> gPending{0};

} // namespace

void CLateWork::add(CLateWork* owner)
{
    CArray<CLateWork*, 4>& owners = lateOwners().owners;
    if (owners.indexOf(owner) >= 0)
        return;
    owners.add(owner);
    gPending.store(owners.count(), std::memory_order_relaxed);
    CMainLoop::setDispatchPrologue(&CLateWork::settleAll);
}

void CLateWork::remove(CLateWork* owner)
{
    if (gPending.load(std::memory_order_relaxed) == 0)
        return;
    CArray<CLateWork*, 4>& owners = lateOwners().owners;
    const int32_t at = owners.indexOf(owner);
    if (at >= 0)
        owners.removeAt(at);
    gPending.store(owners.count(), std::memory_order_relaxed);
}

void CLateWork::settleAll()
{
    if (gPending.load(std::memory_order_relaxed) == 0)
        return;
    CArray<CLateWork*, 4>& owners = lateOwners().owners;
    // Each owner removes itself as it settles.
    while (!owners.isEmpty()) {
        // The list is looked at afresh each round, as settling may change it. An owner still
        // listed afterwards is taken out here, so the loop moves on; its pointer is then only
        // compared, not followed.
        CLateWork* owner = owners[owners.count() - 1];
        owner->settleLateWork();
        const int32_t at = owners.indexOf(owner);
        if (at >= 0)
            owners.removeAt(at);
    }
    gPending.store(0, std::memory_order_relaxed);
}

int32_t CLateWork::pendingCount()
{
    return gPending.load(std::memory_order_relaxed);
}

} // namespace zel
