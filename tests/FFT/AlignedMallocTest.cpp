// 64-byte aligned allocation through replaceable allocation functions.
#include "fft/AlignedMalloc.h"
#include "support/ZelTest.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zel {
namespace {

// Records what the library asks of its allocation functions.
struct CAllocationLog {
    size_t requested = 0;
    void* returned = nullptr;
    void* released = nullptr;
    bool fail = false;
};
CAllocationLog gLog;

void* loggingAllocate(size_t bytes)
{
    gLog.requested = bytes;
    // A refused allocation still records the size asked for, so a test can check the request
    // without getting any memory.
    gLog.returned = gLog.fail ? nullptr : std::malloc(bytes);
    return gLog.returned;
}

void loggingRelease(void* p)
{
    gLog.released = p;
    std::free(p);
}

class AlignedMalloc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears what the previous test left, above all the fail flag, before the logging pair is
        // installed.
        gLog = {};
        alignedSetAllocator(loggingAllocate, loggingRelease);
    }
    void TearDown() override { alignedSetAllocator(nullptr, nullptr); }
};

TEST_F(AlignedMalloc, SizesBelowOneGiveNull)
{
    EXPECT_EQ(alignedMalloc(0), nullptr);
    EXPECT_EQ(alignedMalloc(-5), nullptr);
    EXPECT_EQ(gLog.requested, 0u) << "nothing is asked of the allocation function";
}

TEST_F(AlignedMalloc, BlockIsOn64BytesWithTheAllocationBelowIt)
{
    for (int32_t size : {1, 63, 64, 1000, 65536}) {
        char* block = static_cast<char*>(alignedMalloc(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
        // The 72 bytes are 8 for the stored pointer and 64 for the move up to a multiple of 64. If
        // the allocation starts 16 bytes past such a multiple, the block can start 48 bytes in,
        // with the pointer at 40.
        EXPECT_EQ(gLog.requested, size_t(size) + 72);
        void* stored = nullptr;
        std::memcpy(&stored, block - 8, sizeof stored);
        EXPECT_EQ(stored, gLog.returned);
        EXPECT_GE(block - 8, static_cast<char*>(gLog.returned));
        EXPECT_LE(block + size, static_cast<char*>(gLog.returned) + gLog.requested);
        std::memset(block, 0x5A, size_t(size)); // the whole block is ours
        alignedFree(block);
        // The caller's pointer lies inside the allocation, so the release function must get the
        // stored pointer; free would not accept the block's own address.
        EXPECT_EQ(gLog.released, gLog.returned);
    }
}

TEST_F(AlignedMalloc, FailedAllocationGivesNull)
{
    gLog.fail = true;
    // The null result has to be noticed before a pointer is stored below the block.
    EXPECT_EQ(alignedMalloc(100), nullptr);
}

TEST_F(AlignedMalloc, LargestSizeIsComputedIn64Bits)
{
    gLog.fail = true; // only the request is of interest
    EXPECT_EQ(alignedMalloc(INT32_MAX), nullptr);
    // The sum is 2147483719, which no longer fits in an int32_t.
    EXPECT_EQ(gLog.requested, size_t(INT32_MAX) + 72);
}

TEST_F(AlignedMalloc, FreeIgnoresNull)
{
    alignedFree(nullptr);
    EXPECT_EQ(gLog.released, nullptr);
}

} // namespace
} // namespace zel
