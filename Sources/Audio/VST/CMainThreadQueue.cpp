/*
 * Posts store their detail first and raise the shared pending_ flag last, while drain clears
 * pending_ first; a post that overlaps a drain therefore leaves pending_ set for the next one.
 */
#include "Audio/VST/CMainThreadQueue.h"

namespace zel {

static_assert(std::atomic<double>::is_always_lock_free, "the audio thread posts without locks");

void CMainThreadQueue::resize(uint32_t count)
{
    slots_ = count > 0 ? std::make_unique<CSlot[]>(count) : nullptr;
    count_ = count;
}

void CMainThreadQueue::postLatencyChange()
{
    latency_.store(true, std::memory_order_release);
    pending_.store(true, std::memory_order_release);
}

void CMainThreadQueue::postProgramChange()
{
    program_.store(true, std::memory_order_release);
    pending_.store(true, std::memory_order_release);
}

void CMainThreadQueue::postHostParam(uint32_t id, double normalized)
{
    if (id >= count_)
        return;
    // The value goes in before its flag, so a drain that sees the flag finds this value or a newer
    // one.
    slots_[id].value.store(normalized, std::memory_order_release);
    slots_[id].pending.store(true, std::memory_order_release);
    pending_.store(true, std::memory_order_release);
}

} // namespace zel
