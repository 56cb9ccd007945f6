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
    if (madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) != 0)
        return PagesPopulated::Unsupported;
    return PagesPopulated::Yes;
}

} // namespace zel
