/*
 * Holds the one convolution cache of the process, created on first use, and empties it at teardown
 * by walking each chain under the cache's mutex.
 */
#include "fft/CConvolutionCache.h"

#include "Core/CMemPool.h"

namespace zel {

CConvolutionCache& fftConvolutionCache()
{
    static CConvolutionCache cache;
    return cache;
}

void shutdownConvolutionCache()
{
    CConvolutionCache& cache = fftConvolutionCache();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex);
    for (int i = CConvolutionCache::kSlots - 1; i >= 0; --i) {
        CConvolutionCacheEntry* entry = cache.slots[i];
        while (entry != nullptr) {
            // The link is read out before the entry that holds it is freed.
            CConvolutionCacheEntry* next = entry->next;
            for (void* buffer : entry->buffers)
                if (buffer != nullptr)
                    freeMem(buffer);
            freeMem(entry);
            entry = next;
        }
        cache.slots[i] = nullptr;
    }
}

} // namespace zel
