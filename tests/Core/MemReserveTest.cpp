#include "Core/CMemPool.h"
#include "Core/CMemReserve.h"
#include "Platform/FreshPages.h"
#include "support/PageFaults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sys/mman.h>
#include <vector>

using namespace zel;

namespace {

// Takes every block the reserve has left, whatever earlier work filled.
void drainReserve()
{
    while (CMemReserve::take(CMemReserve::kLargestBlock) != nullptr) {
    }
    while (CMemReserve::take(16) != nullptr) {
    }
}

bool kernelPopulates()
{
    const size_t bytes = kPopulateMinBytes;
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        return false;
    const bool populated = populateForWriting(block, bytes) == PagesPopulated::Yes;
    munmap(block, bytes);
    return populated;
}

uintptr_t addressOf(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

uint8_t blockTag(const void* p)
{
    return static_cast<const uint8_t*>(p)[-1];
}

} // namespace

TEST(MemReserve, GivesAlignedBlocksFromItsSlabsInTurnAndNoneBeyondThem)
{
    drainReserve();
    EXPECT_EQ(CMemReserve::take(16), nullptr);
    EXPECT_EQ(CMemReserve::availableBytes(), 0u);

    // Whole slabs: one byte more than a slab is two.
    ASSERT_EQ(CMemReserve::fill(1), CMemReserve::kSlabBytes);
    EXPECT_EQ(CMemReserve::availableBytes(), CMemReserve::kLargestBlock);
    char* a = static_cast<char*>(CMemReserve::take(100));
    char* b = static_cast<char*>(CMemReserve::take(1));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(addressOf(a) % CMemReserve::kSlabBytes, 16u) << "a slab lies on its own huge page, after its head";
    EXPECT_EQ(b, a + 112) << "sizes are rounded up to 16 bytes";
    EXPECT_EQ(CMemReserve::availableBytes(), CMemReserve::kLargestBlock - 128);

    struct Refused {
        size_t bytes;
        const char* why;
    } refused[] = {
        {CMemReserve::kLargestBlock + 1, "more than a slab holds"},
        {size_t(-1), "a hostile size"},
        {CMemReserve::kLargestBlock, "no room left in the slab and no other filled"},
    };
    for (const Refused& r : refused) {
        EXPECT_EQ(CMemReserve::take(r.bytes), nullptr) << r.why;
        EXPECT_EQ(CMemReserve::availableBytes(), CMemReserve::kLargestBlock - 128) << r.why;
    }

    // A request the slab in use has no room for goes to the next slab; the
    // rest of the first is given up, the smaller requests after it too.
    ASSERT_EQ(CMemReserve::fill(CMemReserve::kSlabBytes + 1), 2 * CMemReserve::kSlabBytes);
    char* whole = static_cast<char*>(CMemReserve::take(CMemReserve::kLargestBlock));
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(addressOf(whole) >= addressOf(b) + CMemReserve::kSlabBytes - 128 ||
                addressOf(whole) + CMemReserve::kSlabBytes <= addressOf(a));
    EXPECT_EQ(CMemReserve::availableBytes(), CMemReserve::kLargestBlock);
    std::memset(whole, 0x5A, CMemReserve::kLargestBlock);
    std::memset(a, 0x11, 112);
    std::memset(b, 0x22, 16);
    EXPECT_EQ(a[111], 0x11);
    EXPECT_EQ(whole[CMemReserve::kLargestBlock - 1], 0x5A);
    drainReserve();
    EXPECT_EQ(CMemReserve::availableBytes(), 0u);
}

TEST(MemReserve, APoolChunkTakenFromItHasItsPagesPresentAndIsNeverFreedAsAHeapBlock)
{
    if (!kernelPopulates())
        GTEST_SKIP() << "this kernel cannot populate pages ahead (before Linux 5.14)";
    drainReserve();
    ASSERT_EQ(CMemReserve::fill(CMemReserve::kSlabBytes), CMemReserve::kSlabBytes);

    // A private class of page-sized blocks, its chunk made large: the refill
    // writes a tag byte and a link on each block's page.
    CMemPool pool;
    CMemPool::init(&pool, 4080, 254);
    constexpr uint64_t kBlocks = 200;
    pool.nextChunkCount = kBlocks;
    const size_t chunkBytes = pool.stride * kBlocks + 24;
    const long faultsBefore = test::faultsSoFar();
    void* first = pool.refill();
    const long refillFaults = test::faultsSoFar() - faultsBefore;
    ASSERT_NE(first, nullptr);
    // Under the address sanitizer the free list's poisoning writes a shadow
    // page for each eight of the chunk's.
    EXPECT_LT(refillFaults, long(kBlocks / 4)) << "the chunk's pages were not there";
    EXPECT_EQ(CMemReserve::availableBytes(), CMemReserve::kLargestBlock - ((chunkBytes + 15) & ~size_t(15)));

    std::set<void*> blocks{first};
    while (void* p = pool.pop()) {
        EXPECT_EQ(blockTag(p), 254);
        EXPECT_EQ(addressOf(p) % 16, 0u);
        blocks.insert(p);
    }
    EXPECT_EQ(blocks.size(), kBlocks);
    for (void* p : blocks)
        std::memset(p, 0x3C, 4080);

    // With the reserve used up, the next chunk is the heap's.
    drainReserve();
    void* fromHeap = pool.refill();
    ASSERT_NE(fromHeap, nullptr);
    EXPECT_EQ(blocks.count(fromHeap), 0u);
    // Only the heap's chunk goes back to the heap (a slab's inner address
    // handed to free() is caught by the sanitizer).
    pool.releaseChunks();
}
