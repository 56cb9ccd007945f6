// The pool of reference-counted sample blocks: size classes, the block
// header, reuse through the free lists and the large-block list.
#include "Audio/Env/CAudioBufferPool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sys/resource.h>

using namespace zel;

namespace {

using Header = CAudioBufferPool::CBlockHeader;

// One row of the size table: the bytes asked for, then the free list and the capacity that the
// block's header must report.
struct SizeCase {
    int32_t request;
    int32_t list;
    int32_t capacity;
};

class AudioBufferPool : public ::testing::Test {
protected:
    CAudioBufferPool pool;
};

TEST_F(AudioBufferPool, RequestsMapToTheirListAndCapacity)
{
    // Up to 65536 bytes the list is (request - 1) / 512 and the capacity (list + 1) x 512: 513
    // gives list 1 and 1024, 4032 gives list 7 and 4096. Larger rows expect list 128 and a
    // capacity equal to the request.
    const SizeCase cases[] = {
        {1, 0, 512},       {512, 0, 512},       {513, 1, 1024},        {3584, 6, 3584}, {4032, 7, 4096},
        {4097, 8, 4608},   {65536, 127, 65536}, {65537, 128, 65537}, {100000, 128, 100000},
        {0, 0, 512}, // below the documented minimum: served as 1 byte
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.request);
        void* data = pool.alloc(c.request);
        ASSERT_NE(data, nullptr);
        const Header* h = CAudioBufferPool::header(data);
        EXPECT_EQ(h->list, c.list);
        EXPECT_EQ(h->capacity, c.capacity);
        EXPECT_EQ(h->refCount, 1);
        EXPECT_EQ(h->pool, &pool);
        // The whole capacity is usable (AddressSanitizer checks the bounds).
        std::memset(data, 0x5A, size_t(h->capacity));
        // The block goes back before the next row, which may then get it again. So 65537 must
        // stand before 100000: the other way round, the freed 100000-byte block would serve 65537
        // and report its own larger capacity.
        CAudioBufferPool::release(data);
    }
}

TEST_F(AudioBufferPool, HeaderEndsWhereTheAlignedDataBegins)
{
    EXPECT_EQ(offsetof(Header, raw), 0u);
    EXPECT_EQ(offsetof(Header, pool), 8u);
    EXPECT_EQ(offsetof(Header, list), 16u);
    EXPECT_EQ(offsetof(Header, capacity), 20u);
    EXPECT_EQ(offsetof(Header, refCount), 24u);
    EXPECT_EQ(sizeof(Header), 32u);

    for (int32_t n : {1, 3000, 4096, 65536, 70000}) {
        SCOPED_TRACE(n);
        void* data = pool.alloc(n);
        const uintptr_t at = reinterpret_cast<uintptr_t>(data);
        const uintptr_t raw = reinterpret_cast<uintptr_t>(CAudioBufferPool::header(data)->raw);
        EXPECT_EQ(at % 16, 0u);
        // Data starts 33 to 48 bytes past raw, which leaves room for the 32-byte header. With raw
        // at 0x1008, adding 32 gives 0x1028, masking gives 0x1020, and the data begins at 0x1030
        // with its header at 0x1010.
        EXPECT_EQ(at, ((raw + 32) & ~uintptr_t(15)) + 16);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(CAudioBufferPool::header(data)) + 32, at);
        CAudioBufferPool::release(data);
    }
}

TEST_F(AudioBufferPool, ReleasedBlockComesBackWithCountOne)
{
    void* first = pool.alloc(2048);
    CAudioBufferPool::release(first);
    // 2048 bytes belong to list (2048 - 1) / 512 = 3, which serves requests from 1537 to 2048.
    EXPECT_EQ(pool.freeCount(3), 1);

    // Any request of the same 512-byte class takes it.
    void* again = pool.alloc(1537);
    EXPECT_EQ(again, first);
    EXPECT_EQ(CAudioBufferPool::header(again)->refCount, 1);
    EXPECT_EQ(pool.freeCount(3), 0);
    CAudioBufferPool::release(again);
}

TEST_F(AudioBufferPool, SharedBlockReturnsOnlyWithItsLastReference)
{
    void* data = pool.alloc(512);
    CAudioBufferPool::addRef(data);
    EXPECT_EQ(CAudioBufferPool::header(data)->refCount, 2);

    CAudioBufferPool::release(data);
    EXPECT_EQ(CAudioBufferPool::header(data)->refCount, 1);
    EXPECT_EQ(pool.freeCount(0), 0);

    CAudioBufferPool::release(data);
    EXPECT_EQ(pool.freeCount(0), 1);
}

TEST_F(AudioBufferPool, ReleaseAndClearIgnoresNullAndClearsTheHolder)
{
    double* none = nullptr;
    CAudioBufferPool::releaseAndClear(none);
    EXPECT_EQ(pool.freeCount(1), 0);

    double* held = static_cast<double*>(pool.alloc(1024));
    CAudioBufferPool::releaseAndClear(held);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(pool.freeCount(1), 1);
}

TEST_F(AudioBufferPool, LargeBlockServesSmallerRequestsAndIsReplacedWhenTooSmall)
{
    void* big = pool.alloc(100000);
    CAudioBufferPool::release(big);

    void* reused = pool.alloc(70000);
    EXPECT_EQ(reused, big);
    // A reused block keeps its real capacity instead of taking on the 70000 asked for.
    EXPECT_EQ(CAudioBufferPool::capacity(reused), 100000);
    CAudioBufferPool::release(reused);

    void* bigger = pool.alloc(200000);
    EXPECT_EQ(CAudioBufferPool::capacity(bigger), 200000);
    EXPECT_EQ(pool.freeCount(CAudioBufferPool::kLargeList), 0); // the small one went to the system
    std::memset(bigger, 0, 200000);
    CAudioBufferPool::release(bigger);
    EXPECT_EQ(pool.freeCount(CAudioBufferPool::kLargeList), 1);
}

TEST_F(AudioBufferPool, ReleaseFindsItsOwnPool)
{
    CAudioBufferPool other;
    void* mine = pool.alloc(512);
    void* theirs = other.alloc(512);
    CAudioBufferPool::release(theirs);
    CAudioBufferPool::release(mine);
    EXPECT_EQ(pool.freeCount(0), 1);
    EXPECT_EQ(other.freeCount(0), 1);
    // The counts alone would also hold if the two blocks had been swapped; getting the same
    // address back rules that out.
    EXPECT_EQ(pool.alloc(1), mine);
    CAudioBufferPool::release(mine);
}

// Lets the heap refuse anything near 2 GiB, then asks the pool for it.
[[maybe_unused]] void allocBeyondTheHeap()
{
    struct rlimit limit = {size_t(1) << 30, size_t(1) << 30};
    // The limit holds for the whole process, so this function may run only in the child of a death
    // test.
    setrlimit(RLIMIT_AS, &limit);
    CAudioBufferPool pool;
    // The size stays 64 below the int32_t maximum, so the up to 48 bytes in front of the data
    // still fit the type. The write makes a null result crash without the expected message, which
    // fails the test.
    std::memset(pool.alloc(INT32_MAX - 64), 0, 16);
}

TEST(AudioBufferPoolDeathTest, RefusedAllocationIsReportedNotWrittenThrough)
{
#if defined(ZEL_SANITIZE)
    GTEST_SKIP() << "AddressSanitizer reserves the address space this test limits";
#else
    // The threadsafe style starts the test binary afresh for the child instead of continuing from
    // a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(allocBeyondTheHeap(), "the system heap refused");
#endif
}

} // namespace
