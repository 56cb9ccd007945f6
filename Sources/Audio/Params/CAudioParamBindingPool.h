#pragma once
// Whichever thread binds parameters (the thread that creates processes): the
// pool and every binding list of the instance's parameters are guarded by
// the pool's spin lock, held for a few pointer operations; the audio thread
// walks binding lists without it (bindings change on the thread that runs
// the graph).
//
// The bindings of one collector: pages of 256 bindings, added when no free
// binding is left and freed only with the pool, and a free list through the
// bindings' next link.

#include "Audio/Params/CAudioParam.h"
#include "Core/CArray.h"
#include "Core/CSpinLock.h"

#include <cstdint>

namespace zel {

class CAudioParamBindingPool {
public:
    static constexpr int32_t kPageSize = 256;

    CAudioParamBindingPool() = default;
    ~CAudioParamBindingPool();
    CAudioParamBindingPool(const CAudioParamBindingPool&) = delete;
    CAudioParamBindingPool& operator=(const CAudioParamBindingPool&) = delete;

    CSpinLock& lock() { return lock_; }
    // With the lock held: a free binding (a page is added when none is left).
    CAudioParam::CBinding* takeLocked();
    // With the lock held: the binding goes back to the free list.
    void giveLocked(CAudioParam::CBinding* binding);

    int32_t pageCount() const { return pages_.count(); }

private:
    CSpinLock lock_;
    CArray<CAudioParam::CBinding*, 8> pages_;
    CAudioParam::CBinding* free_ = nullptr;
};

} // namespace zel
