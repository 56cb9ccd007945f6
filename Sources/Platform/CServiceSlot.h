#pragma once
// The process-wide instance of a platform service: a built-in implementation
// (made on first use) that tests or later layers may replace with their own.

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

private:
    static BuiltIn& builtIn()
    {
        static BuiltIn instance;
        return instance;
    }

    std::atomic<Interface*> replacement_{nullptr};
};

} // namespace zel
