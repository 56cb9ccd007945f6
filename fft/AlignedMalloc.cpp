#include "fft/AlignedMalloc.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace zel {

namespace {

constexpr uintptr_t kAlignment = 64;
// Room for the stored address and the way up to the next boundary.
constexpr size_t kOverhead = sizeof(void*) + kAlignment;

std::atomic<AlignedAllocFn> gAllocate{&std::malloc};
std::atomic<AlignedReleaseFn> gRelease{&std::free};

} // namespace

void* alignedMalloc(int32_t size)
{
    if (size <= 0)
        return nullptr;
    // In 64 bits: a size near 2^31 plus the overhead does not fit 32.
    void* raw = gAllocate.load()(size_t(size) + kOverhead);
    if (raw == nullptr)
        return nullptr;
    const uintptr_t block = (reinterpret_cast<uintptr_t>(raw) + sizeof(void*) + kAlignment - 1) & ~(kAlignment - 1);
    std::memcpy(reinterpret_cast<void*>(block - sizeof(void*)), &raw, sizeof raw);
    return reinterpret_cast<void*>(block);
}

void alignedFree(void* block)
{
    if (block == nullptr)
        return;
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<char*>(block) - sizeof(void*), sizeof raw);
    gRelease.load()(raw);
}

void alignedSetAllocator(AlignedAllocFn allocate, AlignedReleaseFn release)
{
    gAllocate.store(allocate != nullptr ? allocate : &std::malloc);
    gRelease.store(release != nullptr ? release : &std::free);
}

} // namespace zel
