#include "Platform/FreshPages.h"
#include "support/PageFaults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <vector>

using namespace zel;

namespace {

const size_t kPage = test::pageBytes();
using test::faultsWriting;

// A block straight from the kernel: no page of it has been touched.
struct CFreshBlock {
    explicit CFreshBlock(size_t pages) : bytes(pages * kPage)
    {
        memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    ~CFreshBlock()
    {
        if (memory != MAP_FAILED)
            munmap(memory, bytes);
    }
    size_t bytes;
    void* memory;
};

} // namespace

TEST(FreshPages, AFreshBlockIsPopulatedAndWrittenWithoutAFaultAPageAndAWrittenOneIsLeftAlone)
{
    constexpr size_t kPages = 256;
    CFreshBlock block(kPages);
    ASSERT_NE(block.memory, MAP_FAILED);
    uint8_t* b = static_cast<uint8_t*>(block.memory);
    // Some pages hold data already; populating must not change it.
    b[0] = 0x5A;
    b[100 * kPage + 7] = 0xC3;
    const PagesPopulated populated = populateForWriting(block.memory, block.bytes);
    if (populated == PagesPopulated::Unsupported)
        GTEST_SKIP() << "this kernel cannot populate pages ahead (before Linux 5.14)";
    EXPECT_EQ(populated, PagesPopulated::Yes);
    EXPECT_EQ(b[0], 0x5A);
    EXPECT_EQ(b[100 * kPage + 7], 0xC3);
    EXPECT_EQ(b[200 * kPage], 0);
    EXPECT_LT(faultsWriting(block.memory, block.bytes), long(kPages / 8));
    // Written now, as a block the heap hands out again: left as it is.
    EXPECT_EQ(populateForWriting(block.memory, block.bytes), PagesPopulated::AlreadyPresent);
    EXPECT_EQ(b[100 * kPage + 7], 0xC3);
}

TEST(FreshPages, ABlockOfSeveralPiecesIsPopulatedToItsLastPage)
{
    // From half a page in, two pieces and half of one more: its whole pages
    // run from the second page to the one before the last.
    constexpr size_t kPiece = kPopulatePieceBytes;
    CFreshBlock block((2 * kPiece + kPiece / 2) / kPage + 2);
    ASSERT_NE(block.memory, MAP_FAILED);
    uint8_t* b = static_cast<uint8_t*>(block.memory);
    const PagesPopulated populated = populateForWriting(b + kPage / 2, block.bytes - kPage);
    if (populated == PagesPopulated::Unsupported)
        GTEST_SKIP() << "this kernel cannot populate pages ahead (before Linux 5.14)";
    EXPECT_EQ(populated, PagesPopulated::Yes);
    // The short last piece and the two whole ones: a fault each 8 pages may
    // be a checker's own bookkeeping, against one a page unpopulated.
    EXPECT_LT(faultsWriting(b + kPage + 2 * kPiece, kPiece / 2), long(kPiece / 2 / kPage / 4));
    EXPECT_LT(faultsWriting(b + kPage, 2 * kPiece), long(2 * kPiece / kPage / 4));
}

TEST(FreshPages, OnlyWholePagesOfALargeEnoughBlockArePopulated)
{
    CFreshBlock block(64);
    ASSERT_NE(block.memory, MAP_FAILED);
    uint8_t* b = static_cast<uint8_t*>(block.memory);
    struct Case {
        size_t offset, bytes;
        PagesPopulated expected;
    } cases[] = {
            {0, kPopulateMinBytes - 1, PagesPopulated::TooSmall},
            {0, 0, PagesPopulated::TooSmall},
            // Unaligned at both ends: the pages it shares with its neighbours
            // are left alone (the call rounds inwards).
            {kPage / 2, kPopulateMinBytes + kPage, PagesPopulated::Yes},
    };
    for (const Case& c : cases) {
        const PagesPopulated got = populateForWriting(b + c.offset, c.bytes);
        if (got == PagesPopulated::Unsupported)
            GTEST_SKIP() << "this kernel cannot populate pages ahead (before Linux 5.14)";
        EXPECT_EQ(got, c.expected) << c.offset << " " << c.bytes;
    }
    EXPECT_EQ(populateForWriting(nullptr, kPopulateMinBytes * 4), PagesPopulated::TooSmall);
    // The whole pages were made present (a few faults may be a checker's own
    // bookkeeping); the partial first page was not.
    EXPECT_LT(faultsWriting(b + kPage, kPopulateMinBytes), long(kPopulateMinBytes / kPage / 4));
    EXPECT_GE(faultsWriting(b, kPage), 1);
}

// A window's new surface: zeroed, in a block of its own size (a smaller
// surface does not keep the larger block it replaces).
TEST(FreshPages, AFreshZeroedVectorHoldsOnlyZeroes)
{
    std::vector<uint8_t> surface(16, 0xFF);
    for (const size_t bytes : {size_t(1600) * 1200 * 4, size_t(400) * 300 * 4, size_t(0)}) {
        assignZeroedFresh(surface, bytes);
        ASSERT_EQ(surface.size(), bytes);
        EXPECT_EQ(surface.capacity(), bytes);
        if (bytes == 0)
            continue;
        EXPECT_EQ(std::memchr(surface.data(), 0xFF, surface.size()), nullptr);
        surface.back() = 0xFF;
    }
}
