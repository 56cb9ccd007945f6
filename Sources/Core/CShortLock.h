#pragma once
// A lock for short critical sections that threads of the editor share with
// workers which the system may preempt while they hold it: tries in a loop
// for a few microseconds, then sleeps on a futex until the holder lets go,
// so that a waiter never burns a time slice of the core the holder needs.
// Not for the audio thread (unlocking a contended lock is a system call):
// there, CSpinLock. Works with std::lock_guard.

#include <atomic>
#include <cstdint>

namespace zel {

class CShortLock {
public:
    // Rounds of trying before sleeping: with the processor's pause hint,
    // a few microseconds.
    static constexpr int32_t kSpinRounds = 64;

    bool try_lock()
    {
        int32_t expected = kFree;
        return state_.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void lock()
    {
        for (int32_t i = 0; i < kSpinRounds; ++i) {
            if (try_lock())
                return;
            __builtin_ia32_pause();
        }
        // Marked as contended, so that the holder's unlock wakes a sleeper.
        while (state_.exchange(kContended, std::memory_order_acquire) != kFree)
            state_.wait(kContended, std::memory_order_relaxed);
    }
    void unlock()
    {
        if (state_.exchange(kFree, std::memory_order_release) == kContended)
            state_.notify_one();
    }

private:
    static constexpr int32_t kFree = 0;
    static constexpr int32_t kHeld = 1;
    static constexpr int32_t kContended = 2; // held, and a thread may sleep on it

    std::atomic<int32_t> state_{kFree};
};

} // namespace zel
