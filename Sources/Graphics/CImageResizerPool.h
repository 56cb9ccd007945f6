#pragma once
// Threads: any; every operation is short and runs under the pool's lock,
// which also guards the scaled-copy lists of all image layers.
//
// The process-wide free list of resampler states: a state is taken for one
// resampling and given back afterwards, so its weight tables, tap lists and
// buffers serve the next resampling with the same sizes and scale. States
// are kept until the process shuts down.

#include "Core/CSpinLock.h"

namespace zel {

class CImageResizer;

class CImageResizerPool {
public:
    // Process start: an empty list. Process exit: deletes every state.
    static void startup();
    static void shutdown();

    // The lock of the list (and of the layers' copy lists).
    CSpinLock& lock() { return lock_; }
    // With the lock held: the most recently given state, or null.
    CImageResizer* take();
    // With the lock held: puts a state back.
    void give(CImageResizer* state);
    // For tests: the number of states in the list (takes the lock).
    int count();

private:
    void deleteAll();

    CSpinLock lock_;
    CImageResizer* head_ = nullptr;
};

extern CImageResizerPool imageResizerPool;

} // namespace zel
