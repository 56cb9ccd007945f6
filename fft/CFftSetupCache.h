#pragma once
// FFT set-ups of the convolution engine and their process-wide cache. A
// set-up is a spec of one order (flag 8: no scaling, hint 1) with the work
// buffer its transforms need, both on the pooled allocator; the cache keeps
// one free list per order, so that rebuilding a filter reuses the tables
// instead of computing them again.
//
//   CFftSetup* setup = CFftSetupCache::instance().acquire(order);
//   setup->forward(buffer); ... setup->inverse(buffer);
//   CFftSetupCache::instance().release(setup);
//
// Thread contract: acquire and release from any thread, under the cache's
// recursive mutex; acquire builds a set-up when its list is empty
// (allocation, the math library), so it belongs where filters are built,
// never in a block. A set-up serves one user at a time, whose transforms
// take no lock and allocate nothing. shutdown at process exit only.

#include "Core/CMemPool.h"

#include <cstdint>
#include <mutex>

namespace zel {

struct CFftSetup : CZelMemAllocator {
    uint32_t order = 0;
    uint32_t size = 0;  // 2^order
    double scale = 0.0; // 1/size
    CFftSetup* next = nullptr;
    void* spec = nullptr;       // what fftRealInit returned
    void* specMemory = nullptr; // pooled
    void* work = nullptr;       // pooled; null when the transforms need none

    // Unscaled transforms of `size` doubles in place (FftSpec.h).
    void forward(double* data) const;
    void inverse(double* data) const;
};

class CFftSetupCache {
public:
    static constexpr int32_t kLists = 31;

    static CFftSetupCache& instance();
    // Frees every cached set-up with its memory, the last list first.
    static void shutdown();

    // A set-up of `order` (0 to 28): the head of its list, or a new one.
    // Null for another order.
    CFftSetup* acquire(uint32_t order);
    // Puts a set-up at the head of its order's list; null is ignored.
    void release(CFftSetup* setup);
    // Set-ups waiting on an order's list (tests and diagnostics).
    int32_t cachedCount(uint32_t order);

private:
    CFftSetupCache() = default;
    static CFftSetup* build(uint32_t order);
    static void destroy(CFftSetup* setup);

    std::recursive_mutex mutex_;
    CFftSetup* lists_[kLists] = {};
};

} // namespace zel
