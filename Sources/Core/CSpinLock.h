#pragma once
// A lock for critical sections of a few instructions: taken by trying in a
// loop, so that a thread never sleeps on it. Works with std::lock_guard.

#include <atomic>

namespace zel {

class CSpinLock {
public:
    bool try_lock() { return !flag_.test_and_set(std::memory_order_acquire); }
    void lock()
    {
        while (!try_lock())
            __builtin_ia32_pause();
    }
    void unlock() { flag_.clear(std::memory_order_release); }

private:
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

} // namespace zel
