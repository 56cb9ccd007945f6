#include "Platform/CMemQuietThread.h"

#include "Platform/CPreparedMemory.h"
#include "Platform/CPreparedStacks.h"
#include "Platform/MemoryMapCalls.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <cstring>

namespace zel {

namespace {

// Blocks kept aside, linked through their first bytes (the heap's block
// is the allocator's until it is freed).
thread_local void* tDeferred = nullptr;
thread_local size_t tDeferredBytes = 0;

void freeDeferred()
{
    while (tDeferred != nullptr) {
        void* next = nullptr;
        std::memcpy(&next, tDeferred, sizeof next);
        countMemoryMapCall();
        std::free(tDeferred);
        tDeferred = next;
    }
    tDeferredBytes = 0;
}

// Under the heap's threshold for blocks of their own mapping.
constexpr size_t kHeapRoomPiece = size_t(64) << 10;
constexpr size_t kHeapRoomPieces = CMemQuietThread::kHeapRoomBytes / kHeapRoomPiece;

// The piece that holds the room below it (the last made before).
void* gHeapRoomKeeper = nullptr;

void makeHeapRoom()
{
    void* pieces[kHeapRoomPieces] = {};
    for (void*& piece : pieces)
        piece = std::malloc(kHeapRoomPiece);
    // The highest piece stays: the others, freed, are room below it that
    // the arena does not give back to the system. The keeper before it
    // goes (its room is inside the new one or below it).
    void** highest = std::max_element(std::begin(pieces), std::end(pieces), [](void* a, void* b) {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    });
    std::free(gHeapRoomKeeper);
    gHeapRoomKeeper = *highest;
    *highest = nullptr;
    for (void* piece : pieces)
        std::free(piece);
}

} // namespace

void CMemQuietThread::prepare()
{
    CPreparedMemory::reserve();
    CPreparedStacks::reserve();
    makeHeapRoom();
}

void CMemQuietThread::release()
{
    std::free(gHeapRoomKeeper);
    gHeapRoomKeeper = nullptr;
    CPreparedMemory::release();
    CPreparedStacks::release();
}

void CMemQuietThread::begin()
{
    CPreparedMemory::beginServingThisThread();
}

void CMemQuietThread::end()
{
    CPreparedMemory::endServingThisThread();
    if (!CPreparedMemory::servesThisThread())
        freeDeferred();
}

bool CMemQuietThread::isQuiet()
{
    return CPreparedMemory::servesThisThread();
}

bool CMemQuietThread::deferFree(void* start, size_t bytes)
{
    // The link is written into the block: one too small to hold it is freed.
    if (!isQuiet() || bytes < sizeof(tDeferred) || bytes > kDeferredFreeBytes - tDeferredBytes)
        return false;
    std::memcpy(start, &tDeferred, sizeof tDeferred);
    tDeferred = start;
    tDeferredBytes += bytes;
    return true;
}

} // namespace zel
