/*
 * Hands out FFT set-ups by order and takes them back, so that tables are computed only when no
 * idle set-up of that order is left. acquire pops the head of the order's free list or falls back
 * to build; release pushes the set-up back, and shutdown drains the lists through destroy. A
 * set-up in use is on no list, so shutdown does not reach it.
 */
#include "fft/CFftSetupCache.h"

#include "fft/FftReal.h"
#include "fft/FftSpec.h"
#include "fft/FftStatus.h"

namespace zel {

namespace {

constexpr int32_t kSetupHint = 1;

} // namespace

void CFftSetup::forward(double* data) const
{
    fftRealForward(data, data, spec, work);
}

void CFftSetup::inverse(double* data) const
{
    fftRealInverse(data, data, spec, work);
}

CFftSetupCache& CFftSetupCache::instance()
{
    static CFftSetupCache cache;
    return cache;
}

void CFftSetupCache::shutdown()
{
    CFftSetupCache& cache = instance();
    std::lock_guard<std::recursive_mutex> lock(cache.mutex_);
    for (int32_t i = kLists - 1; i >= 0; --i) {
        while (CFftSetup* setup = cache.lists_[i]) {
            cache.lists_[i] = setup->next;
            destroy(setup);
        }
    }
}

CFftSetup* CFftSetupCache::acquire(uint32_t order)
{
    if (order > uint32_t(kFftMaxOrder))
        return nullptr;
    // The lock is held through build as well, so computing a new set-up delays acquire and release
    // on other threads.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (CFftSetup* setup = lists_[order]) {
        lists_[order] = setup->next;
        setup->next = nullptr;
        return setup;
    }
    return build(order);
}

void CFftSetupCache::release(CFftSetup* setup)
{
    if (setup == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The list follows from the set-up's own order. Each acquire allows one release: a second
    // would turn the list into a loop.
    setup->next = lists_[setup->order];
    lists_[setup->order] = setup;
}

int32_t CFftSetupCache::cachedCount(uint32_t order)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int32_t count = 0;
    for (CFftSetup* setup = order < uint32_t(kLists) ? lists_[order] : nullptr; setup != nullptr; setup = setup->next)
        ++count;
    return count;
}

CFftSetup* CFftSetupCache::build(uint32_t order)
{
    uint32_t specSize = 0, initSize = 0, workSize = 0;
    if (fftRealGetSize(int32_t(order), kFftScaleNone, kSetupHint, &specSize, &initSize, &workSize) != kFftOk)
        return nullptr;
    auto* setup = new CFftSetup;
    setup->order = order;
    setup->size = uint32_t(1) << order;
    // Order 10 gives size 1024 and scale 1/1024, the factor that undoes an unscaled forward and
    // inverse pair.
    setup->scale = 1.0 / double(setup->size);
    setup->specMemory = allocMemChecked(specSize);
    if (workSize > 0)
        setup->work = allocMemChecked(workSize);
    // Needed only while fftRealInit runs, and freed whether it succeeds or not.
    void* init = initSize > 0 ? allocMemChecked(initSize) : nullptr;
    const int32_t status =
        fftRealInit(&setup->spec, int32_t(order), kFftScaleNone, kSetupHint, setup->specMemory, init);
    if (init != nullptr)
        freeMem(init);
    if (status != kFftOk) {
        destroy(setup);
        return nullptr;
    }
    return setup;
}

void CFftSetupCache::destroy(CFftSetup* setup)
{
    freeMem(setup->specMemory);
    if (setup->work != nullptr)
        freeMem(setup->work);
    delete setup;
}

} // namespace zel
