#pragma once
// A standard library allocator for the large buffers a window keeps (its
// pixels): in a quiet stretch of the thread (CMemQuietThread) they come from
// the memory mapped ahead while it has room, and a heap block freed there
// waits for the stretch's end; elsewhere the system heap's, as
// std::allocator's.

#include "Platform/CMemQuietThread.h"
#include "Platform/CPreparedMemory.h"
#include "Platform/MemoryMapCalls.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace zel {

template<typename T> struct CQuietAllocator {
    using value_type = T;
    static_assert(alignof(T) <= CPreparedMemory::kAlign);

    CQuietAllocator() = default;
    template<typename U> CQuietAllocator(const CQuietAllocator<U>&) noexcept {}

    T* allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (CMemQuietThread::isQuiet()) {
            if (void* p = CPreparedMemory::take(bytes))
                return static_cast<T*>(p);
        }
        countMemoryMapCall();
        void* p = std::malloc(bytes);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (CPreparedMemory::contains(p)) {
            CPreparedMemory::give(p, bytes);
            return;
        }
        if (CMemQuietThread::deferFree(p, bytes))
            return;
        countMemoryMapCall();
        std::free(p);
    }
    template<typename U> bool operator==(const CQuietAllocator<U>&) const noexcept { return true; }
};

} // namespace zel
