// The memory mapped ahead for the editor's first attach and paint, and the
// quiet stretch of a thread that allocates from it: blocks handed out and
// taken back without a system call, the footprint bounded by the region.

#include "Core/CMemPool.h"
#include "Core/CThread.h"
#include "Platform/CMemQuietThread.h"
#include "Platform/CPreparedMemory.h"
#include "Platform/CPreparedStacks.h"
#include "Platform/CQuietAllocator.h"
#include "Platform/MemoryMapCalls.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using namespace zel;

namespace {

constexpr size_t kKiB = 1024;

uintptr_t placeOf(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

class PreparedMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CPreparedMemory::reserve());
        // Whatever earlier tests of the program left taken.
        usedBefore = CPreparedMemory::usedBytes();
    }
    size_t usedBefore = 0;
};

// Ends a thread's quiet stretch even where a check fails.
struct CQuietStretch {
    CQuietStretch() { CMemQuietThread::begin(); }
    ~CQuietStretch() { CMemQuietThread::end(); }
};

// A thread that runs `body` once.
class CStackProbeThread : public CThread {
public:
    explicit CStackProbeThread(std::function<void()> body) : body_(std::move(body)) {}
    ~CStackProbeThread() override { stopThread(); }
    CError* run() override
    {
        body_();
        return nullptr;
    }

private:
    std::function<void()> body_;
};

} // namespace

TEST_F(PreparedMemory, BlocksAreDistinctAlignedAndTheLowEndStartsAgainOnceAllAreBack)
{
    char* a = static_cast<char*>(CPreparedMemory::take(100 * kKiB + 1));
    char* b = static_cast<char*>(CPreparedMemory::take(16));
    char* lasting = static_cast<char*>(CPreparedMemory::takeLasting(64 * kKiB));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(lasting, nullptr);
    for (char* p : {a, b, lasting}) {
        EXPECT_TRUE(CPreparedMemory::contains(p));
        EXPECT_EQ(placeOf(p) % CPreparedMemory::kAlign, 0u);
    }
    EXPECT_GE(placeOf(b), placeOf(a) + 100 * kKiB + 1) << "blocks overlap";
    EXPECT_GT(placeOf(lasting), placeOf(b)) << "memory kept for good comes from the high end";
    std::memset(a, 0x11, 100 * kKiB + 1);
    std::memset(b, 0x22, 16);
    std::memset(lasting, 0x33, 64 * kKiB);
    EXPECT_EQ(a[100 * kKiB], 0x11);

    // The last block taken comes back in place; the next takes its place.
    CPreparedMemory::give(b, 16);
    char* again = static_cast<char*>(CPreparedMemory::take(16));
    EXPECT_EQ(again, b);
    // A block given back below one still taken waits until the low end is empty.
    CPreparedMemory::give(a, 100 * kKiB + 1);
    EXPECT_GT(CPreparedMemory::usedBytes(), usedBefore + 64 * kKiB);
    CPreparedMemory::give(again, 16);
    EXPECT_EQ(CPreparedMemory::usedBytes(), usedBefore + 64 * kKiB) << "only the lasting block is left";
    EXPECT_EQ(lasting[0], 0x33);
}

TEST_F(PreparedMemory, ARequestBeyondWhatIsLeftIsRefusedAndTheRegionStaysUsable)
{
    EXPECT_EQ(CPreparedMemory::take(CPreparedMemory::kRegionBytes + 1), nullptr);
    EXPECT_EQ(CPreparedMemory::takeLasting(SIZE_MAX), nullptr);
    const size_t left = CPreparedMemory::kRegionBytes - CPreparedMemory::usedBytes();
    EXPECT_EQ(CPreparedMemory::take(left + 16), nullptr);
    void* rest = CPreparedMemory::take(left);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(CPreparedMemory::take(16), nullptr) << "the region is full";
    EXPECT_EQ(CPreparedMemory::takeLasting(16), nullptr) << "the region is full";
    CPreparedMemory::give(rest, left);
    EXPECT_EQ(CPreparedMemory::usedBytes(), usedBefore);
    void* small = CPreparedMemory::take(16);
    EXPECT_NE(small, nullptr);
    CPreparedMemory::give(small, 16);
}

TEST_F(PreparedMemory, PopulatingKeepsWhatBlocksInUseHold)
{
    constexpr size_t kBytes = 3 * 1024 * kKiB;
    char* block = static_cast<char*>(CPreparedMemory::take(kBytes));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < kBytes; i += 512)
        block[i] = char(i / 512);
    // A worker makes the pages present while the owner keeps writing.
    std::thread worker([] { CPreparedMemory::populate(); });
    for (size_t i = 256; i < kBytes; i += 512)
        block[i] = char(i / 512 + 7);
    worker.join();
    size_t wrong = 0;
    for (size_t i = 0; i < kBytes; i += 256)
        wrong += block[i] != char(i % 512 == 0 ? i / 512 : i / 512 + 7);
    EXPECT_EQ(wrong, 0u);
    CPreparedMemory::give(block, kBytes);
}

TEST_F(PreparedMemory, AQuietThreadTakesItsLargeBlocksFromTheRegionWithoutAMemoryMapCall)
{
    uint64_t calls = 0;
    {
        CQuietStretch quiet;
        const uint64_t before = memoryMapCallsOfThisThread();
        void* large = allocMem(300 * kKiB);
        ASSERT_NE(large, nullptr);
        EXPECT_TRUE(CPreparedMemory::contains(large));
        std::memset(large, 0x5A, 300 * kKiB);
        EXPECT_EQ(memBlockSize(large), 300 * kKiB);
        large = reallocMem(large, 400 * kKiB);
        ASSERT_NE(large, nullptr);
        EXPECT_EQ(static_cast<uint8_t*>(large)[300 * kKiB - 1], 0x5A);
        std::vector<uint8_t, CQuietAllocator<uint8_t>> pixels(512 * kKiB, 1);
        EXPECT_TRUE(CPreparedMemory::contains(pixels.data()));
        freeMem(large);
        std::vector<uint8_t, CQuietAllocator<uint8_t>>().swap(pixels);
        calls = memoryMapCallsOfThisThread() - before;
        // Another thread is not quiet: its blocks come from the heap.
        std::thread other([] {
            void* p = allocMem(256 * kKiB);
            EXPECT_FALSE(CPreparedMemory::contains(p));
            freeMem(p);
        });
        other.join();
    }
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(CPreparedMemory::usedBytes(), usedBefore) << "every block of the region is back";
}

TEST_F(PreparedMemory, AQuietThreadFreesTheHeapsBlocksAtTheStretchsEndOrAtOnceWhenTooMuchWaits)
{
    void* small = allocMem(256 * kKiB); // made before the stretch: the heap's
    void* big = allocMem(CMemQuietThread::kDeferredFreeBytes);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(big, nullptr);
    ASSERT_FALSE(CPreparedMemory::contains(small));
    const uint64_t before = memoryMapCallsOfThisThread();
    uint64_t inStretch = 0;
    {
        CQuietStretch quiet;
        freeMem(small);
        inStretch = memoryMapCallsOfThisThread() - before;
        freeMem(big);
        EXPECT_EQ(memoryMapCallsOfThisThread() - before, 1u) << "more than may wait is freed at once";
        // More than the region has left: the heap's, even now.
        void* huge = allocMem(CPreparedMemory::kRegionBytes);
        ASSERT_NE(huge, nullptr);
        EXPECT_FALSE(CPreparedMemory::contains(huge));
        freeMem(huge);
    }
    EXPECT_EQ(inStretch, 0u) << "a heap block freed in the stretch waits for its end";
    EXPECT_EQ(memoryMapCallsOfThisThread() - before, 4u) << "the heap block waiting was freed at the end";
}

// A window's buffer of fewer bytes than the link that keeps a freed block
// aside is freed at once (the address checker saw the link written past it).
TEST_F(PreparedMemory, AQuietThreadFreesABlockTooSmallToKeepAsideAtOnce)
{
    CQuietAllocator<uint32_t> allocator;
    uint32_t* pixel = allocator.allocate(1); // made before the stretch: the heap's
    ASSERT_NE(pixel, nullptr);
    ASSERT_FALSE(CPreparedMemory::contains(pixel));
    CQuietStretch quiet;
    const uint64_t before = memoryMapCallsOfThisThread();
    allocator.deallocate(pixel, 1);
    EXPECT_EQ(memoryMapCallsOfThisThread() - before, 1u);
}

TEST_F(PreparedMemory, AQuietThreadStartsThreadsOnStacksMappedAheadAndGetsThemBackAtTheirJoin)
{
    ASSERT_TRUE(CPreparedStacks::reserve());
    const int free = CPreparedStacks::freeStacks();
    ASSERT_GE(free, 2);
    std::atomic<bool> onPrepared{false};
    CStackProbeThread thread([&] {
        int local = 0;
        onPrepared = CPreparedStacks::contains(&local);
    });
    uint64_t calls = 0;
    {
        CQuietStretch quiet;
        const uint64_t before = memoryMapCallsOfThisThread();
        ASSERT_OK(thread.runThread(false));
        calls = memoryMapCallsOfThisThread() - before;
        EXPECT_EQ(CPreparedStacks::freeStacks(), free - 1);
    }
    thread.stopThread();
    EXPECT_TRUE(onPrepared.load()) << "the thread ran on a stack mapped ahead";
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(CPreparedStacks::freeStacks(), free) << "its stack came back at the join";

    // Started outside a quiet stretch: the system's stack.
    CStackProbeThread other([&] {
        int local = 0;
        onPrepared = CPreparedStacks::contains(&local);
    });
    ASSERT_OK(other.runThread(false));
    other.stopThread();
    EXPECT_FALSE(onPrepared.load());
    EXPECT_EQ(CPreparedStacks::freeStacks(), free);
}
