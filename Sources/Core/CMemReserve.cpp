#include "Core/CMemReserve.h"

#include "Platform/FreshPages.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sys/mman.h>

namespace zel {

namespace {

// A slab's head; its blocks follow it.
struct alignas(16) CSlab {
    CSlab* next; // the slab filled after this one
    size_t used; // bytes taken, the head included
};

constexpr size_t kAlign = 16;
static_assert(sizeof(CSlab) == CMemReserve::kSlabBytes - CMemReserve::kLargestBlock);

struct CReserveState {
    std::mutex mutex;
    CSlab* first = nullptr;   // every slab, oldest first
    CSlab* last = nullptr;
    CSlab* current = nullptr; // the slab blocks are taken from
    size_t available = 0;     // filled, not taken
};

constinit CReserveState gReserve;

} // namespace

size_t CMemReserve::fill(size_t bytes, const std::atomic<bool>* stop)
{
    size_t added = 0;
    while (added < bytes && (stop == nullptr || !stop->load(std::memory_order_acquire))) {
        void* memory = std::aligned_alloc(kSlabBytes, kSlabBytes);
        if (memory == nullptr)
            break;
        // Refused where the system has no huge pages: the slab's pages are
        // then made present as small ones.
        madvise(memory, kSlabBytes, MADV_HUGEPAGE);
        // Not populated in one call: that holds the process's memory-map
        // lock for the whole slab (a huge page the kernel must first compact
        // memory for took 27 ms), and the host thread's mmap, munmap or brk
        // waits behind it.
        touchEachPage(memory, kSlabBytes);
        CSlab* slab = static_cast<CSlab*>(memory);
        slab->next = nullptr;
        slab->used = sizeof(CSlab);
        {
            std::lock_guard<std::mutex> hold(gReserve.mutex);
            if (gReserve.last != nullptr)
                gReserve.last->next = slab;
            else
                gReserve.first = slab;
            gReserve.last = slab;
            if (gReserve.current == nullptr)
                gReserve.current = slab;
            gReserve.available += kSlabBytes - sizeof(CSlab);
        }
        added += kSlabBytes;
    }
    return added;
}

void* CMemReserve::take(size_t bytes)
{
    if (bytes > kLargestBlock)
        return nullptr;
    const size_t size = (bytes + kAlign - 1) & ~(kAlign - 1);
    std::lock_guard<std::mutex> hold(gReserve.mutex);
    CSlab* slab = gReserve.current;
    if (slab == nullptr)
        return nullptr;
    if (kSlabBytes - slab->used < size) {
        if (slab->next == nullptr)
            return nullptr;
        // What this slab has left is given up for the next one.
        gReserve.available -= kSlabBytes - slab->used;
        slab->used = kSlabBytes;
        slab = gReserve.current = slab->next;
    }
    void* block = reinterpret_cast<char*>(slab) + slab->used;
    slab->used += size;
    gReserve.available -= size;
    return block;
}

size_t CMemReserve::availableBytes()
{
    std::lock_guard<std::mutex> hold(gReserve.mutex);
    return gReserve.available;
}

void CMemReserve::release()
{
    std::lock_guard<std::mutex> hold(gReserve.mutex);
    for (CSlab* slab = gReserve.first; slab != nullptr;) {
        CSlab* next = slab->next;
        std::free(slab);
        slab = next;
    }
    gReserve.first = gReserve.last = gReserve.current = nullptr;
    gReserve.available = 0;
}

} // namespace zel
