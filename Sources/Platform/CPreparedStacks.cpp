/*
 * Cuts one mapping into equal slots, each a fence page with a stack above it, and tracks them in a
 * bit mask where a set bit means a free slot. Mapping happens once; after that, stacks are taken
 * and given back by changing single bits atomically. The sizes are plain fields written before
 * `base` is published, so code must load a non-null `base` before it reads them.
 */
#include "Platform/CPreparedStacks.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zel {

namespace {

struct CStackStore {
    std::atomic<char*> base{nullptr};
    size_t stackBytes = 0; // each stack, its fence page not counted
    size_t slotBytes = 0;  // each stack with the fence page below it
    std::atomic<uint32_t> freeMask{0};
    std::once_flag mapped;
};

constinit CStackStore gStacks;

// Returns 0 when the attributes cannot be set up, which mapStacks takes as a reason to map
// nothing.
size_t defaultStackBytes()
{
    pthread_attr_t attributes;
    size_t bytes = 0;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &bytes);
        pthread_attr_destroy(&attributes);
    }
    return bytes;
}

void mapStacks()
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages, as mprotect needs: with 4096-byte pages, 10000 becomes 12288.
    const size_t stackBytes = (defaultStackBytes() + page - 1) & ~(page - 1);
    if (stackBytes == 0)
        return;
    const size_t slotBytes = stackBytes + page;
    const size_t total = slotBytes * CPreparedStacks::kStacks;
    // Everything starts without access and the loop opens only the stacks, so the page below each
    // one stays closed and stops an overflow from running into the next slot down.
    void* mapping = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    char* base = static_cast<char*>(mapping);
    for (int i = 0; i < CPreparedStacks::kStacks; ++i) {
        char* stack = base + size_t(i) * slotBytes + page;
        if (mprotect(stack, stackBytes, PROT_READ | PROT_WRITE) != 0) {
            // One failure drops the whole mapping, so `base` is published only with every stack
            // usable.
            munmap(mapping, total);
            return;
        }
        // The thread's control block and first frames go at the top: that
        // page written now gives the stack's mapping what later faults need.
        *reinterpret_cast<volatile char*>(stack + stackBytes - page) = 0;
    }
    gStacks.stackBytes = stackBytes;
    gStacks.slotBytes = slotBytes;
    // Relaxed is enough because the release store of `base` below publishes the mask along with
    // the sizes.
    gStacks.freeMask.store((1u << CPreparedStacks::kStacks) - 1, std::memory_order_relaxed);
    gStacks.base.store(base, std::memory_order_release);
}

} // namespace

bool CPreparedStacks::reserve()
{
    // The flag is spent after one run, so neither a failed mapping nor a released one is tried
    // again.
    std::call_once(gStacks.mapped, mapStacks);
    return gStacks.base.load(std::memory_order_acquire) != nullptr;
}

void* CPreparedStacks::take(size_t& bytes)
{
    char* base = gStacks.base.load(std::memory_order_acquire);
    if (base == nullptr)
        return nullptr;
    uint32_t mask = gStacks.freeMask.load(std::memory_order_acquire);
    while (mask != 0) {
        const int i = __builtin_ctz(mask);
        // A failed exchange reloads `mask`, so the next turn picks from the current free bits.
        // With mask 10100 in binary, i is 2 and 10000 remains.
        if (gStacks.freeMask.compare_exchange_weak(mask, mask & ~(1u << i), std::memory_order_acq_rel)) {
            bytes = gStacks.stackBytes;
            // Skips the fence page at the slot's start.
            return base + size_t(i) * gStacks.slotBytes + (gStacks.slotBytes - gStacks.stackBytes);
        }
    }
    return nullptr;
}

void CPreparedStacks::give(void* stack)
{
    char* base = gStacks.base.load(std::memory_order_acquire);
    if (!contains(stack))
        return;
    const int i = int((static_cast<char*>(stack) - base) / gStacks.slotBytes);
    // The stack can be handed out again at once, hence the need to join its thread first.
    gStacks.freeMask.fetch_or(1u << i, std::memory_order_acq_rel);
}

bool CPreparedStacks::contains(const void* p)
{
    const char* base = gStacks.base.load(std::memory_order_acquire);
    const char* c = static_cast<const char*>(p);
    return base != nullptr && c >= base && c < base + gStacks.slotBytes * kStacks;
}

void CPreparedStacks::release()
{
    const uint32_t all = (1u << kStacks) - 1;
    uint32_t expected = all;
    // Every stack taken off: none can be handed out meanwhile.
    if (gStacks.base.load(std::memory_order_acquire) == nullptr ||
        !gStacks.freeMask.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        return;
    char* base = gStacks.base.exchange(nullptr, std::memory_order_acq_rel);
    munmap(base, gStacks.slotBytes * kStacks);
}

int CPreparedStacks::freeStacks()
{
    return __builtin_popcount(gStacks.freeMask.load(std::memory_order_acquire));
}

} // namespace zel
