#include "Core/CMemReserve.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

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

// Makes a fresh slab's pages present by writing a byte to each, not by asking
// the kernel to populate the range: that call holds the process's memory-map
// lock for the whole slab, a huge page the kernel must first compact memory
// for took 27 ms, and every other thread's mmap, munmap or brk (the host's
// thread growing its heap) waits behind it, then each page fault queued
// behind that writer. A write's fault holds only the lock of the slab's own
// mapping, which nobody else uses. A huge page comes whole at its first
// write; the other writes find it there.
void makePresent(void* slab)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    volatile char* bytes = static_cast<char*>(slab);
    for (size_t at = 0; at < CMemReserve::kSlabBytes; at += page)
        bytes[at] = 0;
}

} // namespace

size_t CMemReserve::fill(size_t bytes, const std::atomic<bool>* stop)
{
    size_t added = 0;
    while (added < bytes && (stop == nullptr || !stop->load(std::memory_order_acquire))) {
        void* memory = std::aligned_alloc(kSlabBytes, kSlabBytes);
        if (memory == nullptr)
            break;
        // Refused where the system has no huge pages: the slab's pages are
        // then populated as small ones.
        madvise(memory, kSlabBytes, MADV_HUGEPAGE);
        makePresent(memory);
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
