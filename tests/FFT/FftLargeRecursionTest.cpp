// The recursion of the large path's set-up at levels 2 and 3: one level
// down from complex order 25, whose rows of order 17 go on as 64 rows of
// order 11 to the kernel.
#include "FftLargeTest.h"

namespace zel::test {
namespace {

TEST(FftLargeRecursion, Depth1FromOrder25AtLevels2And3)
{
    for (uint32_t level : {2u, 3u}) {
        SCOPED_TRACE(level);
        {
            CLargeSpec below(level, 24);
            EXPECT_EQ(below.header()->depthTables[1], nullptr);
        }
        CLargeSpec first(level, 25);
        const CFftSpecHeader* header = first.header();
        ASSERT_NE(header->depthTables[1], nullptr);
        EXPECT_EQ(header->depthTables[2], nullptr);
        // The deepest rows' kernel table (order 11), then the depth-1 table
        // of order 17, then the depth-0 table of order 25.
        auto* kernelTable = static_cast<unsigned char*>(header->complexTwiddles);
        EXPECT_EQ(header->depthTables[1], fftAlignUp(kernelTable + (size_t(16) << 11)));
        EXPECT_EQ(header->depthTables[0], static_cast<unsigned char*>(header->depthTables[1]) + (size_t(16) << 16));
        EXPECT_EQ(first.end(), static_cast<unsigned char*>(header->depthTables[0]) + (size_t(16) << 24));
        EXPECT_LE(uint64_t(first.end() - first.tableStart()), first.specSize());
    }
}

} // namespace
} // namespace zel::test
