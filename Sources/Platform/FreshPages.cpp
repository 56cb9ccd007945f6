#include "Platform/FreshPages.h"

#include "Platform/CPreparedMemory.h"
#include "Platform/MemoryMapCalls.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace zel {

PagesPopulated populateForWriting(void* block, size_t bytes)
{
    if (block == nullptr || bytes < kPopulateMinBytes)
        return PagesPopulated::TooSmall;
    // No system call there: its thread may be one that must not wait for
    // the memory-map lock.
    if (CPreparedMemory::contains(block))
        return PagesPopulated::Prepared;
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    if (end <= start)
        return PagesPopulated::TooSmall;
    // A block the heap hands out again was written before: its pages are
    // there, and walking them would cost more than writing them. Its last
    // page tells (fresh memory at the heap's end starts inside written
    // memory).
    unsigned char last = 0;
    countMemoryMapCall();
    if (mincore(reinterpret_cast<void*>(end - page), page, &last) == 0 && (last & 1u) != 0)
        return PagesPopulated::AlreadyPresent;
    // In pieces: each call holds the process's memory-map lock for reading,
    // and another thread's mmap, munmap or brk waits until it ends (and the
    // page faults queued behind that writer); a piece is a few hundred
    // microseconds at most, however large the block.
    for (uintptr_t at = start; at < end; at += kPopulatePieceBytes) {
        const uintptr_t pieceEnd = end - at > kPopulatePieceBytes ? at + kPopulatePieceBytes : end;
        if (madvise(reinterpret_cast<void*>(at), pieceEnd - at, MADV_POPULATE_WRITE) != 0)
            return PagesPopulated::Unsupported;
    }
    return PagesPopulated::Yes;
}

// A block handed out may be poisoned for the address checker (a pool's free
// blocks): the touch is none of its business.
__attribute__((no_sanitize("address", "thread"))) void touchEachPage(void* block, size_t bytes)
{
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    char* b = static_cast<char*>(block);
    for (size_t at = 0; at < bytes; at += page)
        __atomic_fetch_add(b + at, char(0), __ATOMIC_RELAXED);
}

bool adviseLargePages(void* block, size_t bytes)
{
    constexpr uintptr_t kLargePage = kLargePageBytes;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kLargePage - 1);
    if (block == nullptr || end <= start)
        return false;
    return madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0;
}

} // namespace zel
