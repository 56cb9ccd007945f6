#pragma once
// A block the process has never written costs a page fault at the first
// write of each of its pages; on a virtual machine each such fault can cost
// ten microseconds or more, a millisecond for a window's surface. Asking the
// kernel for all of a fresh block's pages at once costs less than half.
//
// Thread contract: any thread but the audio thread (a system call).
#include <cstddef>
#include <vector>

namespace zel {

// A large page of x86-64, which the kernel's transparent huge pages use.
constexpr size_t kLargePageBytes = size_t(2) << 20;

// Blocks smaller than this are left to their faults: the call would cost
// more than the few pages save.
constexpr size_t kPopulateMinBytes = size_t(64) * 1024;
// The most populated in one call (see populateForWriting).
constexpr size_t kPopulatePieceBytes = size_t(256) * 1024;

enum class PagesPopulated {
    Yes,
    TooSmall,       // under kPopulateMinBytes
    AlreadyPresent, // its last page is there: written before, left as it is
    Prepared,       // memory mapped ahead (CPreparedMemory): a worker makes it present
    Unsupported,    // the kernel cannot (before Linux 5.14), or refused
};

// Makes every whole page of [block, block + bytes) present and writable,
// contents unchanged, kPopulatePieceBytes a call (no call keeps another
// thread's change of the memory map waiting long), unless its last whole
// page is present already. For blocks the caller is about to write whole (a
// bitmap's pixels, a window's surface): a page populated and not written
// still counts as the process's memory.
PagesPopulated populateForWriting(void* block, size_t bytes);

// Makes the pages of [block, block + bytes) present and writable by touching
// one byte of each, contents kept: an atomic add of nothing, which a thread
// writing the same byte at the same time does not disturb, so blocks may be
// in use already. Each touch's fault holds only the lock of the block's own
// mapping, where populating holds the process's memory-map lock for the
// whole call and every other thread's change of the map (mmap, munmap, brk)
// waits behind it: for a worker making memory ready ahead of another
// thread. A huge page comes whole at its first write.
void touchEachPage(void* block, size_t bytes);

// Asks the kernel to back the whole 2 MiB spans of a fresh block with large
// pages where it offers them (transparent huge pages on request): its first
// writes then fault once per 2 MiB rather than once per page. For long blocks
// written once and kept (a record's content of tens of megabytes); before
// the block's first write. False where nothing was asked or it was refused.
bool adviseLargePages(void* block, size_t bytes);

// `v` becomes `count` zeroed elements in a block of its own, populated
// before the zeroes are written (the old block is released first).
template<typename T, typename A> void assignZeroedFresh(std::vector<T, A>& v, size_t count)
{
    std::vector<T, A>().swap(v);
    v.reserve(count);
    populateForWriting(v.data(), count * sizeof(T));
    v.resize(count, T(0));
}

} // namespace zel
