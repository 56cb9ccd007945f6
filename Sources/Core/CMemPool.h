#pragma once
// The process-wide pooled allocator: 255 size classes of 16 to 4080 bytes in
// 16-byte steps, each a lock-free free list refilled from the system heap in
// growing chunks; larger blocks come from the system heap with a small header.
// Every block is 16-byte aligned and carries its class tag in the byte before it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace zel {

constexpr int kMemPoolClassCount = 255;
constexpr size_t kMemPoolMaxBlock = 4080;
constexpr uint8_t kMemLargeTag = 255;

// A free-list head: the top block and a generation count that changes on every
// successful update, so that a stale head is never taken for a current one.
struct alignas(16) CMemFreeHead {
    void* top;
    uint64_t generation;
};

struct CMemPool {
    std::atomic<uint32_t> lock; // serialises refills (taken only with a try)
    uint64_t chunkMax;          // block count at which chunk growth stops
    uint64_t stride;            // block size + 16
    uint64_t nextChunkCount;    // blocks in the next chunk, starts at 4
    void* chunkList;            // newest chunk; each links to the previous one
    CMemFreeHead freeList;
    uint8_t tag;

    static void init(CMemPool* pool, size_t blockSize, uint8_t tag);
    // Slow path of allocation: returns one block, or null when the system heap
    // refused the chunk.
    void* refill();
    void releaseChunks();

    void push(void* block);
    // Pushes blocks already linked through their first words, `top` the one
    // to come off first and `bottom` the last, in one update of the head.
    void pushChain(void* top, void* bottom);
    void* pop();
};

// Size class of a request (0 for 0 bytes), or 255 for a large block.
constexpr unsigned memClassOf(size_t n)
{
    return n == 0 ? 0u : (n > kMemPoolMaxBlock ? 255u : unsigned((n + 15) / 16 - 1));
}

// Sets up the class table; called once by the library start-up before any
// other framework code runs. Safe to call again (does nothing).
void memPoolStartup();
// Releases every chunk of every class, last class first (process exit only).
void memPoolShutdown();
CMemPool* memPoolClass(unsigned k);

// All return null when the system heap cannot serve the request.
void* allocMem(size_t n);
void* allocLargeMem(size_t n);
// A large block in whole large pages: the heap's block under it starts on a
// large page's boundary (kLargePageBytes, FreshPages.h) and ends on one (the
// block itself 16 bytes after the first), and the system is asked to back it
// with large pages where it offers them. A long block written once and kept
// (an image set's decoded body of megabytes) then costs its writer one fault
// per large page, where in small pages each 4 KB page costs one. Freed with
// freeMem.
void* allocLargePagedMem(size_t n);
// Where such a block starts in its first large page.
constexpr uintptr_t kLargePagedOffset = 16;
void* reallocMem(void* p, size_t n);
void freeMem(void* p);
// For the framework's own containers and records: an allocation that cannot
// fail silently. A refused request is reported and ends the process instead
// of being written through.
void* allocMemChecked(size_t n);
void* reallocMemChecked(void* p, size_t n);
// Usable size of a block (class size, or the recorded size of a large block).
size_t memBlockSize(const void* p);

void* zlibAlloc(void* opaque, unsigned items, unsigned size);
void zlibFree(void* opaque, void* block);

// Mix-in that makes a class's objects come from and return to the pool.
class CZelMemAllocator {
public:
    static void* operator new(size_t n) { return allocMemChecked(n); }
    static void operator delete(void* p)
    {
        if (p)
            freeMem(p);
    }
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void*, void*) {}
};

// A standard library allocator on the pool (std::allocate_shared and the
// like), for what the framework's pooled objects hold.
template<typename T> struct CPoolStdAllocator {
    using value_type = T;
    CPoolStdAllocator() = default;
    template<typename U> CPoolStdAllocator(const CPoolStdAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(allocMemChecked(n * sizeof(T))); }
    void deallocate(T* p, size_t) noexcept { freeMem(p); }
    template<typename U> bool operator==(const CPoolStdAllocator<U>&) const noexcept { return true; }
};

// Pooled construction and destruction of any type.
template<typename T, typename... Args> T* poolNew(Args&&... args)
{
    void* p = allocMemChecked(sizeof(T));
    return new (p) T(static_cast<Args&&>(args)...);
}

template<typename T> void poolDelete(T* p)
{
    if (p) {
        p->~T();
        freeMem(const_cast<void*>(static_cast<const void*>(p)));
    }
}

} // namespace zel
