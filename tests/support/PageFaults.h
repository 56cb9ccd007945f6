#pragma once
// Counting the page faults a piece of work takes on the calling thread, and
// which pages of a block are present.
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <sys/resource.h>
#include <vector>
#include <unistd.h>

namespace zel::test {

inline size_t pageBytes()
{
    return size_t(sysconf(_SC_PAGESIZE));
}

// Page faults this thread has taken so far.
inline long faultsSoFar()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The faults of writing one byte on every page of [p, p + bytes).
inline long faultsWriting(void* p, size_t bytes)
{
    volatile uint8_t* b = static_cast<uint8_t*>(p);
    const long before = faultsSoFar();
    for (size_t i = 0; i < bytes; i += pageBytes())
        b[i] = uint8_t(i / pageBytes());
    return faultsSoFar() - before;
}

// How many of the whole pages inside [p, p + bytes) are present, and how
// many there are.
struct CPresentPages {
    size_t present = 0;
    size_t pages = 0;
};

inline CPresentPages presentPages(const void* p, size_t bytes)
{
    const uintptr_t page = pageBytes();
    const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    CPresentPages result;
    if (end <= start)
        return result;
    std::vector<unsigned char> flags((end - start) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, flags.data()) != 0)
        return result;
    result.pages = flags.size();
    for (unsigned char f : flags)
        result.present += f & 1u;
    return result;
}

} // namespace zel::test
