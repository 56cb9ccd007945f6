#pragma once
// Audio thread: a pool belongs to the thread that runs the instance's graph
// (the host's audio thread, or the main thread while processing is stopped
// and the graph is set up or reset); every alloc and release of one pool
// happens there. No lock and no atomic: reference counts are plain integers.
// In steady state alloc and release are a pop and a push; the system heap is
// reached only when a list has no block of the size asked for.
//
// The pool of reference-counted sample blocks. Requests up to 64 KiB are
// rounded up to 512-byte classes, one free list per class (lists 0 to 127);
// larger blocks share list 128, which keeps blocks of any capacity. A block
// handed to several consumers is shared by raising its count (`addRef`)
// instead of copying; the last `release` puts it back on its list.
//
//   double* out = static_cast<double*>(pool.alloc(frames * sizeof(double)));
//   CAudioBufferPool::addRef(out);            // a second consumer keeps it
//   CAudioBufferPool::release(out);           // ... each consumer drops it
//   CAudioBufferPool::releaseAndClear(out);   // back on its list, out = null
//
// A block is one raw allocation of capacity + 48 bytes: a 32-byte header
// (`CBlockHeader`) lies right before the 16-byte aligned data area. A block on
// a free list keeps count 1 and links to the next through its first 8 bytes.

#include "Core/CMemPool.h"

#include <cstddef>
#include <cstdint>

#if defined(ZEL_SANITIZE)
#include <sanitizer/asan_interface.h>
#endif

namespace zel {

class CAudioBufferPool : public CZelMemAllocator {
public:
    static constexpr int32_t kClassBytes = 512;      // size step of the class lists
    static constexpr int32_t kClassShift = 9;        // log2(kClassBytes)
    static constexpr int32_t kClassListCount = 128;  // lists 0..127
    static constexpr int32_t kLargeList = 128;       // blocks above kMaxClassBytes
    static constexpr int32_t kListCount = 129;
    static constexpr int32_t kMaxClassBytes = kClassBytes * kClassListCount; // 65536
    static constexpr size_t kBlockOverhead = 48;     // raw bytes beyond the capacity
    static constexpr size_t kDataAlignment = 16;

    // Lies immediately before a block's data area, ending where the data begins.
    struct CBlockHeader {
        void* raw;               // what is freed
        CAudioBufferPool* pool;  // the owning pool, whose lists take the block back
        int32_t list;            // 0..127 by class, kLargeList for a large block; never changes
        int32_t capacity;        // usable bytes: the class size, or the request of a large block
        int32_t refCount;        // 1 when handed out, and on a free list
        int32_t spare;
    };
    static_assert(sizeof(CBlockHeader) == 32, "the header fills the 32 bytes before the data");

    // All lists empty.
    CAudioBufferPool();
    // Frees every block on the lists. Blocks still handed out are not the
    // pool's to free (their owners must be gone by now).
    ~CAudioBufferPool();
    CAudioBufferPool(const CAudioBufferPool&) = delete;
    CAudioBufferPool& operator=(const CAudioBufferPool&) = delete;

    // A block of at least n bytes (n < 1 is served as 1) with count 1; its data
    // is not initialised. A size-class block is popped from its list when one
    // is free; a large block is taken from the head of list 128 when that
    // block is big enough, and otherwise the head is freed and a new block
    // made. A request the system heap refuses is reported and ends the process
    // (as for the framework's containers), never written through.
    void* alloc(int32_t n)
    {
        if (n < 1)
            n = 1;
        if (n <= kMaxClassBytes) {
            if (void* data = pop((n - 1) >> kClassShift))
                return data;
        }
        return allocFresh(n);
    }

    // One more reference to a handed-out block.
    static void addRef(void* data) { header(data)->refCount += 1; }
    // Drops one reference; the last one pushes the block onto the head of its
    // list in its owning pool (count stays 1 for the next hand-out).
    static void release(void* data)
    {
        CBlockHeader* h = header(data);
        if (h->refCount == 1)
            h->pool->push(h->list, data);
        else
            h->refCount -= 1;
    }
    // The form for a held pointer: nothing when it is null; otherwise releases
    // and clears it, so that the holder cannot release it twice.
    template <typename T>
    static void releaseAndClear(T*& data)
    {
        if (data != nullptr) {
            release(data);
            data = nullptr;
        }
    }

    static CBlockHeader* header(void* data) { return static_cast<CBlockHeader*>(data) - 1; }
    static const CBlockHeader* header(const void* data) { return static_cast<const CBlockHeader*>(data) - 1; }
    static int32_t capacity(const void* data) { return header(data)->capacity; }

    // Blocks waiting on list i (walks the list; for tests and diagnostics).
    int32_t freeCount(int32_t list) const;

private:
    void push(int32_t list, void* data)
    {
        *static_cast<void**>(data) = lists_[list];
        lists_[list] = data;
        markFree(data);
    }
    // Under AddressSanitizer a free block's data (past its link) is poisoned,
    // so that a use after the last release is caught.
    static void markFree([[maybe_unused]] void* data)
    {
#if defined(ZEL_SANITIZE)
        ASAN_POISON_MEMORY_REGION(static_cast<char*>(data) + 8, size_t(capacity(data)) - 8);
#endif
    }
    static void markInUse([[maybe_unused]] void* data)
    {
#if defined(ZEL_SANITIZE)
        ASAN_UNPOISON_MEMORY_REGION(data, size_t(capacity(data)));
#endif
    }
    void* pop(int32_t list)
    {
        void* data = lists_[list];
        if (data != nullptr) {
            lists_[list] = *static_cast<void**>(data);
            markInUse(data);
        }
        return data;
    }
    // alloc of n >= 1 bytes when no free block of its class is ready: large
    // blocks, and the first blocks of each class.
    void* allocFresh(int32_t n);
    // A fresh block from the framework's allocator (its size classes up to
    // 4080 raw bytes, the system heap above).
    void* newBlock(int32_t list, int32_t capacity);
    static void freeBlock(void* data);

    void* lists_[kListCount];
};

} // namespace zel
