#pragma once
// The process-wide instance of a platform service: a built-in implementation
// (made on first use) that tests or later layers may replace with their own.
//
// The built-in one is never destroyed by the C++ runtime: hosts and their
// exit handlers may still call in while the process ends. The library's
// teardown releases it (`releaseBuiltIn`); a later use makes a new one.

#include <atomic>

namespace zel {

template<typename Interface, typename BuiltIn> class CServiceSlot {
public:
    Interface& get()
    {
        Interface* replacement = replacement_.load(std::memory_order_acquire);
        return replacement != nullptr ? *replacement : builtIn();
    }
    // Installs `replacement` (not owned; null: the built-in one) and returns
    // the instance it replaces.
    Interface* set(Interface* replacement)
    {
        Interface* previous = replacement_.exchange(replacement, std::memory_order_acq_rel);
        return previous != nullptr ? previous : &builtIn();
    }
    // Destroys the built-in instance, if one was made.
    void releaseBuiltIn() { delete builtIn_.exchange(nullptr, std::memory_order_acq_rel); }

private:
    BuiltIn& builtIn()
    {
        BuiltIn* existing = builtIn_.load(std::memory_order_acquire);
        if (existing != nullptr)
            return *existing;
        auto* made = new BuiltIn;
        if (builtIn_.compare_exchange_strong(existing, made, std::memory_order_acq_rel))
            return *made;
        delete made; // another thread was quicker
        return *existing;
    }

    std::atomic<Interface*> replacement_{nullptr};
    std::atomic<BuiltIn*> builtIn_{nullptr};
};

} // namespace zel
