#pragma once
// Storage for a process-wide object that the C++ runtime never destroys.
//
// The library's teardown (CApplication::staticExit) runs from the module's
// unload handler. When a host ends its process without unloading the module,
// the C++ runtime destroys the module's static objects first and runs that
// handler afterwards; a process-wide object with a static destructor would
// then be gone before the exit handler that empties it, or before the
// teardown of some object that still uses it. So every process-wide object
// that the teardown reaches lives here instead, built on first use and
// emptied by its exit handler:
//
//     CLivenessTable& livenessTable()
//     {
//         static CNeverDestroyed<CLivenessTable> table;
//         return table.get();
//     }
//
// Whatever such an object still holds when the module is unloaded is lost,
// so its exit handler must release all of it.

#include <new>
#include <type_traits>
#include <utility>

namespace zel {

template<typename T> class CNeverDestroyed {
public:
    template<typename... Args> explicit CNeverDestroyed(Args&&... args)
    {
        // What keeps the C++ runtime from registering a destructor.
        static_assert(std::is_trivially_destructible_v<CNeverDestroyed>);
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    CNeverDestroyed(const CNeverDestroyed&) = delete;
    CNeverDestroyed& operator=(const CNeverDestroyed&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    const T& get() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

} // namespace zel
