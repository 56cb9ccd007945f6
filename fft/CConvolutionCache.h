#pragma once
// The process-wide cache of the FFT convolution engine: 31 slots, each a
// chain of cached entries (a link and two buffers), guarded by one mutex.
// The engine fills it; the library's teardown frees every chain.

#include <mutex>

namespace zel {

struct CConvolutionCacheEntry {
    CConvolutionCacheEntry* next;
    void* buffers[2]; // pooled blocks, or null
};

struct CConvolutionCache {
    static constexpr int kSlots = 31;
    std::recursive_mutex mutex;
    CConvolutionCacheEntry* slots[kSlots] = {};
};

CConvolutionCache& fftConvolutionCache();
// Frees every chain, the last slot first.
void shutdownConvolutionCache();

} // namespace zel
