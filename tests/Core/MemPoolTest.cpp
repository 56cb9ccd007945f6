/*
 * Checks how the pool allocator sorts requests into size classes, lays out its blocks and behaves
 * under several threads. The byte in front of a block holds its class, and most tests read it to
 * see which path served a request: a pool class up to 4080 bytes, or the large path, marked 255.
 * Tests of chunk growth build their own pool records, while those of allocMem and reallocMem work
 * on the shared classes. The threaded tests stamp each block with its taker's number and check the
 * stamps after joining.
 */
#include "Core/CMemPool.h"
#include "Core/CMemReserve.h"
#include "Platform/FreshPages.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace zel;

namespace {

// Valid just for pointers the allocator returned, since it reads one byte in front of p.
uint8_t tagOf(const void* p)
{
    return static_cast<const uint8_t*>(p)[-1];
}

// Each thread's blocks hold its number, and no block went to two takers.
void expectDistinctThenFree(const std::vector<std::vector<void*>>& got)
{
    // A block handed out twice collapses to one entry here, so the set ends up smaller than the
    // total. Freeing from the set also avoids a double free in that case.
    std::set<void*> all;
    size_t total = 0;
    for (size_t t = 0; t < got.size(); ++t) {
        for (void* p : got[t]) {
            EXPECT_EQ(*static_cast<int*>(p), int(t));
            all.insert(p);
        }
        total += got[t].size();
    }
    EXPECT_EQ(all.size(), total);
    for (void* p : all)
        freeMem(p);
}

TEST(MemPool, RequestsLandInTheirClass)
{
    // Classes go in steps of 16 bytes, rounded up and counted from 0: 17 bytes need two units,
    // which is class 1, and 4080 need 255 units, class 254. One byte more goes to the large path,
    // and 0 bytes still yield a real block of class 0.
    struct Case {
        size_t bytes;
        unsigned tag;
    } cases[] = {{0, 0}, {1, 0}, {16, 0}, {17, 1}, {4080, 254}, {4081, 255}, {100000, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(memClassOf(c.bytes), c.tag) << c.bytes;
        void* p = allocMem(c.bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(tagOf(p), c.tag) << c.bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << c.bytes;
        std::memset(p, 0xAB, c.bytes);
        EXPECT_GE(memBlockSize(p), c.bytes);
        freeMem(p);
    }
}

TEST(MemPool, LargeBlockHeaderRecordsSize)
{
    for (size_t n : {4081u, 5000u, 65536u}) {
        unsigned char* p = static_cast<unsigned char*>(allocLargeMem(n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[-1], 255);
        uint64_t stored;
        // The 8-byte size ends right before the tag byte, at an address with no alignment, hence
        // memcpy instead of a cast.
        std::memcpy(&stored, p - 9, 8);
        EXPECT_EQ(stored, n);
        // the byte at p - 10 leads back to the system allocation (freeing a
        // wrong start would be caught by the sanitizer)
        const ptrdiff_t header = 10 + p[-10];
        // Ten bytes are fixed (start offset, size, tag), and p[-10] adds up to 15 bytes of padding
        // to bring the block to a multiple of 16.
        EXPECT_GE(header, 10);
        EXPECT_LE(header, 25);
        freeMem(p);
    }
}

// A block in whole large pages: its heap block from one large page's
// boundary to another, the block 16 bytes in, usable to its end, resized
// and freed like any large block (a wrong start would be caught by the
// sanitizer).
TEST(MemPool, LargePagedBlocksStartOnALargePageAndFreeLikeOthers)
{
    // Even 1 byte gets the large tag here, although allocMem would put it in class 0. The other
    // sizes lie around a large page's end, and the last one spans several pages.
    for (size_t n : {size_t(1), size_t(4081), kLargePageBytes - 25, kLargePageBytes, (size_t(3) << 20) + 7}) {
        unsigned char* p = static_cast<unsigned char*>(allocLargePagedMem(n));
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kLargePageBytes, kLargePagedOffset) << n;
        EXPECT_EQ(p[-1], kMemLargeTag) << n;
        EXPECT_EQ(memBlockSize(p), n);
        std::memset(p, 0x5A, n);
        p = static_cast<unsigned char*>(reallocMem(p, n + 5000));
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(p[n - 1], 0x5A) << n;
        freeMem(p);
    }
    // A size this close to SIZE_MAX would wrap once the offset and the rounding to whole pages
    // were added, so it must fail rather than give a tiny block.
    EXPECT_EQ(allocLargePagedMem(SIZE_MAX - 16), nullptr);
}

TEST(MemPool, RefillChunksGrowAndStop)
{
    // A private class record, so the shared table is not disturbed.
    CMemPool pool;
    // Blocks of 16 bytes lie 32 apart.
    CMemPool::init(&pool, 16, 0);
    EXPECT_EQ(pool.stride, 32u);
    EXPECT_EQ(pool.chunkMax, 512u);

    std::vector<uint64_t> counts;
    for (int i = 0; i < 6; ++i) {
        counts.push_back(pool.nextChunkCount);
        void* first = pool.refill();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(tagOf(first), 0);
        // every other block of the chunk is on the free list, highest first
        std::vector<void*> rest;
        // Popping until null empties the list, so the next round counts the blocks of its own
        // chunk alone.
        while (void* p = pool.pop())
            rest.push_back(p);
        // refill() returns one block itself and lists the others: a chunk of 4 leaves 3, which pop
        // at offsets 96, 64 and 32 from the first.
        ASSERT_EQ(rest.size(), counts.back() - 1);
        for (size_t k = 0; k < rest.size(); ++k)
            EXPECT_EQ(static_cast<char*>(rest[k]), static_cast<char*>(first) + (rest.size() - k) * pool.stride);
    }
    // Each count is 8/5 of the one before, rounded down: 9 gives 14, and 22 gives 35.
    EXPECT_EQ(counts, (std::vector<uint64_t>{4, 6, 9, 14, 22, 35}));
    pool.releaseChunks();

    CMemPool big;
    CMemPool::init(&big, 4080, 254);
    EXPECT_EQ(big.chunkMax, 48u);
    std::vector<uint64_t> bigCounts;
    for (int i = 0; i < 9; ++i) {
        bigCounts.push_back(big.nextChunkCount);
        ASSERT_NE(big.refill(), nullptr);
        while (big.pop()) {}
    }
    // The maximum of 48 decides whether to grow and does not cap the result: 35 is below it and
    // grows to 56, and 56 is past it and stays.
    EXPECT_EQ(bigCounts, (std::vector<uint64_t>{4, 6, 9, 14, 22, 35, 56, 56, 56}));
    big.releaseChunks();
}

TEST(MemPool, ChunkMaximumByStride)
{
    // Each pair straddles a step. Counting 16 bytes on top of the block, as in the stride of 32
    // for 16, the steps fall at strides of 256, 512 and 1024.
    struct Case {
        size_t block;
        uint64_t max;
    } cases[] = {{16, 512}, {224, 512}, {240, 256}, {480, 256}, {496, 64}, {992, 64}, {1008, 48}, {4080, 48}};
    for (const Case& c : cases) {
        CMemPool p;
        CMemPool::init(&p, c.block, uint8_t(c.block / 16 - 1));
        EXPECT_EQ(p.chunkMax, c.max) << c.block;
    }
}

TEST(MemPool, Reallocation)
{
    unsigned char* p = static_cast<unsigned char*>(allocMem(48));
    for (int i = 0; i < 48; ++i)
        p[i] = static_cast<unsigned char>(i);
    EXPECT_EQ(reallocMem(p, 48), p);

    // 40 and 48 bytes both round up to class 2, yet the block moves: staying in the same class is
    // not enough to keep the pointer.
    unsigned char* q = static_cast<unsigned char*>(reallocMem(p, 40));
    EXPECT_NE(q, p);
    EXPECT_EQ(tagOf(q), 2);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(q[i], i);
    // The block asked for with 40 bytes has 48 usable ones. Filling the rest shows below that
    // growing copies the old block's full size, not just the 40 requested.
    for (int i = 40; i < 48; ++i)
        q[i] = static_cast<unsigned char>(i);

    unsigned char* r = static_cast<unsigned char*>(reallocMem(q, 5000));
    EXPECT_EQ(tagOf(r), 255);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(r[i], i);
    // p and q were given up to reallocMem, so r is the one block left to free.
    freeMem(r);

    void* fresh = reallocMem(nullptr, 20);
    EXPECT_EQ(tagOf(fresh), 1);
    freeMem(fresh);
}

TEST(MemPool, ConcurrentAllocationGivesDistinctBlocks)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    // Sized before the threads start, so each one touches its own inner vector and no lock is
    // needed.
    std::vector<std::vector<void*>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                void* p = allocMem(1000); // class 62
                *static_cast<int*>(p) = t;
                got[t].push_back(p);
                // Giving back every third block mixes frees with other threads' takes. Of 2000
                // blocks 667 go back, so each thread keeps 1333.
                if (i % 3 == 0) {
                    freeMem(got[t].back());
                    got[t].pop_back();
                }
            }
        });
    for (auto& th : threads)
        th.join();
    expectDistinctThenFree(got);
}

TEST(MemPool, ThreadsAllocatingWhileTheReserveIsFilledGetDistinctBlocks)
{
    // Uses up whole slabs left by earlier work, so that the fill below brings new ones while the
    // threads are already allocating.
    while (CMemReserve::take(CMemReserve::kLargestBlock) != nullptr) {
    }
    constexpr int kThreads = 3;
    constexpr int kPerThread = 3000;
    // Holds the threads until all are created; otherwise the fill could be over before the first
    // allocation.
    std::atomic<bool> go{false};
    std::vector<std::vector<void*>> got(kThreads);
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!go.load())
            std::this_thread::yield();
        CMemReserve::fill(2 * CMemReserve::kSlabBytes);
    });
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            // The sizes run from 2000 to 2112 bytes, classes 124 to 131, and each thread takes 375
            // blocks of each.
            for (int i = 0; i < kPerThread; ++i) {
                // Classes no other test fills, so that they refill often.
                void* p = allocMem(size_t(2000 + 16 * (i % 8)));
                *static_cast<int*>(p) = t;
                got[t].push_back(p);
            }
        });
    go.store(true);
    for (auto& th : threads)
        th.join();
    expectDistinctThenFree(got);
}

TEST(MemPool, ZlibHooks)
{
    // The hook multiplies count by size: 10 * 30 is 300 bytes, class 18.
    void* p = zlibAlloc(nullptr, 10, 30);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(tagOf(p), memClassOf(300));
    zlibFree(nullptr, p);
    zlibFree(nullptr, nullptr);
    // The product is 2^32, which is 0 in 32 bits. A wrapped product would return a tiny block for
    // a huge request, so null is required.
    EXPECT_EQ(zlibAlloc(nullptr, 0x10000, 0x10000), nullptr);
}

} // namespace
