#include "Platform/CPreparedMemory.h"

#include "Platform/FreshPages.h"
#include "Platform/MemoryMapCalls.h"

#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

#if defined(ZEL_SANITIZE)
#include <sanitizer/lsan_interface.h>
#endif

namespace zel {

namespace {

constexpr uint32_t kUnits = uint32_t(CPreparedMemory::kRegionBytes / CPreparedMemory::kAlign);

// The region's whole state in one atomic word pair: the low end's top and
// its live blocks, the high end's bottom (all in kAlign units from the
// region's start).
struct alignas(16) CRegionState {
    uint32_t low;
    uint32_t live;
    uint32_t high;
    uint32_t unused;
};

struct CRegion {
    std::atomic<char*> base{nullptr};
    std::once_flag mapped;
    CRegionState state{0, 0, kUnits, 0};
};

constinit CRegion gRegion;
thread_local int tServings = 0;

CRegionState loadState()
{
    // Two halves read apart: a torn pair only makes the swap that follows fail.
    CRegionState s;
    uint64_t halves[2];
    halves[0] = __atomic_load_n(reinterpret_cast<uint64_t*>(&gRegion.state), __ATOMIC_ACQUIRE);
    halves[1] = __atomic_load_n(reinterpret_cast<uint64_t*>(&gRegion.state) + 1, __ATOMIC_ACQUIRE);
    std::memcpy(&s, halves, sizeof s);
    return s;
}

bool swapState(const CRegionState& expected, const CRegionState& desired)
{
    unsigned __int128 e, d;
    std::memcpy(&e, &expected, sizeof e);
    std::memcpy(&d, &desired, sizeof d);
    return __sync_bool_compare_and_swap(reinterpret_cast<unsigned __int128*>(&gRegion.state), e, d);
}

uint32_t unitsOf(size_t bytes)
{
    return uint32_t((bytes + CPreparedMemory::kAlign - 1) / CPreparedMemory::kAlign);
}

void mapRegion()
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // The region with a page without access on each side.
    const size_t span = CPreparedMemory::kRegionBytes + 2 * page;
    void* mapping = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    char* base = static_cast<char*>(mapping) + page;
    if (mprotect(base, CPreparedMemory::kRegionBytes, PROT_READ | PROT_WRITE) != 0) {
        munmap(mapping, span);
        return;
    }
    // The first write gives the mapping what every later fault needs, so
    // that none of them has to take the memory-map lock for it.
    *reinterpret_cast<volatile char*>(base) = 0;
#if defined(ZEL_SANITIZE)
    // Its blocks hold pointers to heap blocks: the leak checker looks there.
    __lsan_register_root_region(base, CPreparedMemory::kRegionBytes);
#endif
    gRegion.base.store(base, std::memory_order_release);
}

// Where a block is taken: given back (low) or kept for good (high).
enum class RegionEnd { Low, High };

void* takeAt(RegionEnd end, size_t bytes)
{
    char* base = gRegion.base.load(std::memory_order_acquire);
    if (base == nullptr || bytes > CPreparedMemory::kRegionBytes)
        return nullptr;
    const uint32_t units = unitsOf(bytes);
    for (;;) {
        const CRegionState s = loadState();
        if (s.high - s.low < units)
            return nullptr;
        const CRegionState next = end == RegionEnd::Low ? CRegionState{s.low + units, s.live + 1, s.high, 0}
                                                        : CRegionState{s.low, s.live, s.high - units, 0};
        if (swapState(s, next))
            return base + size_t(end == RegionEnd::Low ? s.low : next.high) * CPreparedMemory::kAlign;
    }
}

} // namespace

bool CPreparedMemory::reserve()
{
    std::call_once(gRegion.mapped, mapRegion);
    return gRegion.base.load(std::memory_order_acquire) != nullptr;
}

void CPreparedMemory::populate(const std::atomic<bool>* stop)
{
    char* base = gRegion.base.load(std::memory_order_acquire);
    if (base == nullptr)
        return;
    // From both ends towards the middle, a large page at a time from each.
    constexpr size_t kPiece = kLargePageBytes;
    size_t low = 0, high = kRegionBytes;
    while (low < high && (stop == nullptr || !stop->load(std::memory_order_acquire))) {
        const size_t lowEnd = high - low > kPiece ? low + kPiece : high;
        touchEachPage(base + low, lowEnd - low);
        low = lowEnd;
        if (low >= high)
            break;
        const size_t highStart = high - low > kPiece ? high - kPiece : low;
        touchEachPage(base + highStart, high - highStart);
        high = highStart;
    }
}

void CPreparedMemory::beginServingThisThread()
{
    ++tServings;
}

void CPreparedMemory::endServingThisThread()
{
    if (tServings > 0)
        --tServings;
}

bool CPreparedMemory::servesThisThread()
{
    return tServings > 0;
}

void* CPreparedMemory::take(size_t bytes)
{
    return takeAt(RegionEnd::Low, bytes);
}

void* CPreparedMemory::takeLasting(size_t bytes)
{
    return takeAt(RegionEnd::High, bytes);
}

void CPreparedMemory::give(void* block, size_t bytes)
{
    char* base = gRegion.base.load(std::memory_order_acquire);
    const uint32_t start = uint32_t((static_cast<char*>(block) - base) / kAlign);
    const uint32_t end = start + unitsOf(bytes);
    for (;;) {
        const CRegionState s = loadState();
        if (start >= s.high)
            return; // kept for good: its room is not used again
        CRegionState next = s;
        next.live = s.live - 1;
        if (next.live == 0)
            next.low = 0; // nothing left below: the low end starts again
        else if (end == s.low)
            next.low = start; // the last block taken
        if (swapState(s, next))
            return;
    }
}

bool CPreparedMemory::contains(const void* p)
{
    const char* base = gRegion.base.load(std::memory_order_acquire);
    const char* c = static_cast<const char*>(p);
    return base != nullptr && c >= base && c < base + kRegionBytes;
}

void CPreparedMemory::release()
{
    char* base = gRegion.base.exchange(nullptr, std::memory_order_acq_rel);
    if (base == nullptr)
        return;
#if defined(ZEL_SANITIZE)
    __lsan_unregister_root_region(base, kRegionBytes);
#endif
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    munmap(base - page, kRegionBytes + 2 * page);
}

size_t CPreparedMemory::usedBytes()
{
    const CRegionState s = loadState();
    return (size_t(s.low) + size_t(kUnits - s.high)) * kAlign;
}

} // namespace zel
