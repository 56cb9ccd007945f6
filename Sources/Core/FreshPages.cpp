#include "Core/FreshPages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace zel {

PagesPopulated populateForWriting(void* block, size_t bytes)
{
    if (block == nullptr || bytes < kPopulateMinBytes)
        return PagesPopulated::TooSmall;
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
    if (mincore(reinterpret_cast<void*>(end - page), page, &last) == 0 && (last & 1u) != 0)
        return PagesPopulated::AlreadyPresent;
    if (madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) != 0)
        return PagesPopulated::Unsupported;
    return PagesPopulated::Yes;
}

bool adviseLargePages(void* block, size_t bytes)
{
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kLargePage - 1);
    if (block == nullptr || end <= start)
        return false;
    return madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0;
}

} // namespace zel
