#include "Core/CMemPool.h"

#include "Core/CMemReserve.h"
#include "Platform/CMemQuietThread.h"
#include "Platform/CPreparedMemory.h"
#include "Platform/FreshPages.h"
#include "Platform/MemoryMapCalls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(ZEL_SANITIZE)
#include <sanitizer/asan_interface.h>
#define ZEL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ZEL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ZEL_POISON(p, n) ((void)(p), (void)(n))
#define ZEL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace zel {

namespace {

constexpr uint64_t chunkMaxForStride(uint64_t stride)
{
    return stride < 256 ? 512 : stride < 512 ? 256 : stride < 1024 ? 64 : 48;
}

// The table is valid from the moment the library is mapped, so allocation
// works before (and independently of) the explicit start-up sequence.
struct PoolTable {
    CMemPool pools[kMemPoolClassCount];

    constexpr PoolTable() : pools{}
    {
        for (unsigned k = 0; k < kMemPoolClassCount; ++k) {
            CMemPool& p = pools[k];
            p.stride = 16 * (k + 1) + 16;
            p.chunkMax = chunkMaxForStride(p.stride);
            p.nextChunkCount = 4;
            p.chunkList = nullptr;
            p.freeList = CMemFreeHead{nullptr, 0};
            p.tag = uint8_t(k);
        }
    }
};

constinit PoolTable gTable;

inline bool casHead(CMemFreeHead* head, CMemFreeHead expected, CMemFreeHead desired)
{
    unsigned __int128 e, d;
    std::memcpy(&e, &expected, sizeof e);
    std::memcpy(&d, &desired, sizeof d);
    return __sync_bool_compare_and_swap(reinterpret_cast<unsigned __int128*>(head), e, d);
}

inline CMemFreeHead loadHead(CMemFreeHead* head)
{
    // Two separate loads: a torn pair can only make the following
    // compare-and-swap fail, never succeed wrongly.
    CMemFreeHead h;
    h.generation = __atomic_load_n(&head->generation, __ATOMIC_ACQUIRE);
    h.top = __atomic_load_n(&head->top, __ATOMIC_ACQUIRE);
    return h;
}

// A chunk's first 8 bytes link it to the class's previous chunk; the next 4
// tell where its memory came from. The first block's tag byte comes after
// them: the block starts 16 bytes into the chunk at the earliest.
enum class ChunkSource : uint32_t { SystemHeap = 0x48454150, Reserve = 0x52455356 };

constexpr size_t kChunkSourceAt = sizeof(void*);

void writeChunkHead(char* chunk, void* previous, ChunkSource source)
{
    std::memcpy(chunk, &previous, sizeof previous);
    std::memcpy(chunk + kChunkSourceAt, &source, sizeof source);
}

void* chunkPrevious(const void* chunk)
{
    void* previous = nullptr;
    std::memcpy(&previous, chunk, sizeof previous);
    return previous;
}

ChunkSource chunkSource(const void* chunk)
{
    ChunkSource source{};
    std::memcpy(&source, static_cast<const char*>(chunk) + kChunkSourceAt, sizeof source);
    return source;
}

inline size_t blockSizeOfTag(uint8_t tag)
{
    return 16u * (tag + 1u);
}

[[noreturn]] void outOfMemory(size_t n)
{
    std::fprintf(stderr, "zel: the system heap refused %zu bytes\n", n);
    std::abort();
}

} // namespace

void CMemPool::init(CMemPool* pool, size_t blockSize, uint8_t tag)
{
    pool->lock.store(0, std::memory_order_relaxed);
    pool->stride = blockSize + 16;
    pool->chunkMax = chunkMaxForStride(pool->stride);
    pool->nextChunkCount = 4;
    pool->chunkList = nullptr;
    pool->freeList = CMemFreeHead{nullptr, 0};
    pool->tag = tag;
}

void CMemPool::push(void* block)
{
    ZEL_POISON(static_cast<char*>(block) + 8, stride - 24);
    pushChain(block, block);
}

void CMemPool::pushChain(void* top, void* bottom)
{
    for (;;) {
        CMemFreeHead h = loadHead(&freeList);
        *static_cast<void**>(bottom) = h.top;
        if (casHead(&freeList, h, CMemFreeHead{top, h.generation + 1}))
            return;
    }
}

void* CMemPool::pop()
{
    for (;;) {
        CMemFreeHead h = loadHead(&freeList);
        if (h.top == nullptr)
            return nullptr;
        // The link may be stale when another thread took the block meanwhile;
        // chunk memory stays mapped until process exit, so the read is safe and
        // the generation count makes the swap fail.
        void* next = __atomic_load_n(static_cast<void**>(h.top), __ATOMIC_RELAXED);
        if (casHead(&freeList, h, CMemFreeHead{next, h.generation + 1})) {
            ZEL_UNPOISON(h.top, stride - 16);
            return h.top;
        }
    }
}

void* CMemPool::refill()
{
    uint32_t expected = 0;
    while (!lock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        expected = 0;
        if (void* p = pop())
            return p;
    }

    const uint64_t count = nextChunkCount;
    const size_t bytes = stride * count + 24;
    // Memory filled ahead of a burst of first allocations.
    // On the thread that attaches the editor, before the reserve is filled,
    // memory mapped ahead; else the heap's.
    ChunkSource source = ChunkSource::Reserve;
    char* chunk = static_cast<char*>(CMemReserve::take(bytes));
    if (chunk == nullptr && CPreparedMemory::servesThisThread())
        chunk = static_cast<char*>(CPreparedMemory::takeLasting(bytes));
    if (chunk == nullptr) {
        source = ChunkSource::SystemHeap;
        countMemoryMapCall();
        chunk = static_cast<char*>(std::malloc(bytes));
    }
    if (chunk == nullptr) {
        lock.store(0, std::memory_order_release);
        return nullptr;
    }
    writeChunkHead(chunk, chunkList, source);
    chunkList = chunk;

    // The blocks after the first go on the free list as if pushed one by one
    // in address order (the highest comes off first): linked here in one
    // pass with their tags, then spliced on with one update of the head.
    char* first = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(chunk) + 25) & ~uintptr_t(15));
    first[-1] = char(tag); // the tag byte before each block
    for (uint64_t i = 1; i < count; ++i) {
        char* block = first + i * stride;
        block[-1] = char(tag);
        *reinterpret_cast<void**>(block) = i > 1 ? block - stride : nullptr;
        ZEL_POISON(block + 8, stride - 24);
    }
    if (count > 1)
        pushChain(first + (count - 1) * stride, first + stride);

    if (nextChunkCount < chunkMax)
        nextChunkCount = count + count * 10 / 16;

    lock.store(0, std::memory_order_release);
    return first;
}

void CMemPool::releaseChunks()
{
    void* chunk = chunkList;
    while (chunk != nullptr) {
        void* previous = chunkPrevious(chunk);
        if (chunkSource(chunk) == ChunkSource::SystemHeap)
            std::free(chunk);
        chunk = previous;
    }
    chunkList = nullptr;
    freeList = CMemFreeHead{nullptr, 0};
}

void memPoolStartup()
{
    // The table is constant-initialised; nothing to do beyond what the
    // start-up sequence registers as the exit handler.
}

void memPoolShutdown()
{
    for (int k = kMemPoolClassCount - 1; k >= 0; --k)
        gTable.pools[k].releaseChunks();
    CMemReserve::release();
    CMemQuietThread::release();
}

CMemPool* memPoolClass(unsigned k)
{
    return k < unsigned(kMemPoolClassCount) ? &gTable.pools[k] : nullptr;
}

namespace {

// A large block's head inside the heap's block at `start` (of n + 25 bytes
// at least): the bytes before the block lead back to `start`, then the size
// and the tag.
void* largeBlockAt(unsigned char* start, size_t n)
{
    for (int i = 0; i < 16; ++i)
        start[i] = static_cast<unsigned char>(i);
    unsigned char* p = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(start) + 25) & ~uintptr_t(15));
    uint64_t size = n;
    std::memcpy(p - 9, &size, 8);
    p[-1] = kMemLargeTag;
    return p;
}

} // namespace

// The heap's block under a large block, of n + 25 bytes at least.
constexpr size_t largeBlockSpan(size_t n)
{
    return n + 25;
}

void* allocLargeMem(size_t n)
{
    if (n > SIZE_MAX - 25)
        return nullptr;
    if (CPreparedMemory::servesThisThread()) {
        if (void* start = CPreparedMemory::take(largeBlockSpan(n)))
            return largeBlockAt(static_cast<unsigned char*>(start), n);
    }
    countMemoryMapCall();
    unsigned char* start = static_cast<unsigned char*>(std::malloc(largeBlockSpan(n)));
    return start != nullptr ? largeBlockAt(start, n) : nullptr;
}

void* allocLargePagedMem(size_t n)
{
    if (n > SIZE_MAX - 25 - kLargePageBytes)
        return nullptr;
    // A quiet thread's (a set decoded beside a worker in the editor's
    // attach) in small pages, kept for good like the decoded set.
    if (CMemQuietThread::isQuiet()) {
        if (void* start = CPreparedMemory::takeLasting(largeBlockSpan(n)))
            return largeBlockAt(static_cast<unsigned char*>(start), n);
    }
    const size_t total = (n + 25 + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    countMemoryMapCall();
    unsigned char* start = static_cast<unsigned char*>(std::aligned_alloc(kLargePageBytes, total));
    if (start == nullptr)
        return nullptr;
    // Before the head's write, the block's first.
    adviseLargePages(start, total);
    // From an aligned start the head takes kLargePagedOffset bytes.
    return largeBlockAt(start, n);
}

void* allocMem(size_t n)
{
    unsigned k = memClassOf(n);
    if (k == kMemLargeTag)
        return allocLargeMem(n);
    CMemPool& pool = gTable.pools[k];
    if (void* p = pool.pop())
        return p;
    return pool.refill();
}

void freeMem(void* p)
{
    unsigned char* b = static_cast<unsigned char*>(p);
    uint8_t tag = b[-1];
    if (tag == kMemLargeTag) {
        unsigned char* start = b - 10 - b[-10];
        if (CPreparedMemory::contains(start)) {
            CPreparedMemory::give(start, largeBlockSpan(memBlockSize(p)));
            return;
        }
        if (CMemQuietThread::deferFree(start, largeBlockSpan(memBlockSize(p))))
            return;
        countMemoryMapCall();
        std::free(start);
        return;
    }
    gTable.pools[tag].push(p);
}

size_t memBlockSize(const void* p)
{
    const unsigned char* b = static_cast<const unsigned char*>(p);
    uint8_t tag = b[-1];
    if (tag == kMemLargeTag) {
        uint64_t n;
        std::memcpy(&n, b - 9, 8);
        return size_t(n);
    }
    return blockSizeOfTag(tag);
}

void* reallocMem(void* p, size_t n)
{
    if (p == nullptr)
        return allocMem(n);
    size_t old = memBlockSize(p);
    if (old == n)
        return p;
    void* q = allocMem(n);
    if (q == nullptr)
        return nullptr;
    std::memcpy(q, p, old < n ? old : n);
    freeMem(p);
    return q;
}

void* allocMemChecked(size_t n)
{
    void* p = allocMem(n);
    if (p == nullptr)
        outOfMemory(n);
    return p;
}

void* reallocMemChecked(void* p, size_t n)
{
    void* q = reallocMem(p, n);
    if (q == nullptr)
        outOfMemory(n);
    return q;
}

void* zlibAlloc(void*, unsigned items, unsigned size)
{
    uint64_t n = uint64_t(items) * size;
    return n > UINT32_MAX ? nullptr : allocMem(size_t(n));
}

void zlibFree(void*, void* block)
{
    if (block != nullptr)
        freeMem(block);
}

} // namespace zel
