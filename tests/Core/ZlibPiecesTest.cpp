// A zlib block of pieces compressed each on its own: whatever the pieces'
// sizes and order, and a piece used twice, the block reader and plain zlib
// read it as the block of the same bytes written whole.

#include "Core/CBuffer.h"
#include "Core/CCompressedBlock.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CZlibPieces.h"
#include "CompressibleBytes.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <vector>

namespace zel::test {
namespace {

constexpr uint32_t kId = blockId("alst");

CZlibPieceRef pieceOf(CZlibPiecePacker& packer, const std::vector<uint8_t>& bytes)
{
    CZlibPieceRef piece;
    EXPECT_OK(packer.pack(bytes.data(), zlibPieceKey(bytes.data(), uint32_t(bytes.size())), piece));
    return piece;
}

TEST(ZlibPiecesTest, PiecesInAnyOrderReadBackAsTheirBytesThroughTheBlockReaderAndPlainZlib)
{
    struct Case {
        const char* label;
        std::vector<uint32_t> sizes;
        std::vector<int> order; // indices into the pieces made of `sizes`
    };
    const Case cases[] = {
        {"no piece", {}, {}},
        {"one empty piece", {0}, {0}},
        {"one byte", {1}, {0}},
        {"one long piece", {300000}, {0}},
        {"empty pieces between", {70000, 0, 5, 0, 200000}, {0, 1, 2, 3, 4}},
        {"a piece twice, and reordered", {40000, 3, 90000}, {2, 0, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CZlibPiecePacker packer;
        std::vector<std::vector<uint8_t>> parts;
        std::vector<CZlibPieceRef> made;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            parts.push_back(compressibleBytes(c.sizes[i], uint32_t(i)));
            made.push_back(pieceOf(packer, parts.back()));
        }
        std::vector<CZlibPieceRef> pieces;
        CBuffer payload;
        for (const int i : c.order) {
            pieces.push_back(made[size_t(i)]);
            payload.append(parts[size_t(i)].data(), uint32_t(parts[size_t(i)].size()));
        }
        CWriteSeqBuffer out;
        ASSERT_OK(writeZlibPieces(out, kId, pieces));
        CBuffer block;
        out.detachData(block);

        CMemoryReader in(block.data(), block.size());
        CBuffer read;
        ASSERT_OK(in.readCompressedData(read, kId));
        EXPECT_TRUE(read == payload);
        EXPECT_EQ(in.getRemaining(), 0);

        // The stream after the head, as plain zlib inflates it: it ends, with
        // its check value, where the block ends.
        std::vector<uint8_t> inflated(payload.size() + 1);
        z_stream zs{};
        ASSERT_EQ(inflateInit(&zs), Z_OK);
        zs.next_in = const_cast<Bytef*>(block.data() + kZlibBlockHeadBytes);
        zs.avail_in = uInt(block.size() - kZlibBlockHeadBytes);
        zs.next_out = inflated.data();
        zs.avail_out = uInt(inflated.size());
        EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
        EXPECT_EQ(zs.total_out, payload.size());
        EXPECT_EQ(zs.avail_in, 0u);
        inflateEnd(&zs);
    }
}

TEST(ZlibPiecesTest, ADamagedPieceFailsTheBlocksCheckValue)
{
    CZlibPiecePacker packer;
    const std::vector<uint8_t> first = compressibleBytes(50000, 1);
    const std::vector<uint8_t> second = compressibleBytes(50000, 2);
    CZlibPieceRef a = pieceOf(packer, first);
    const CZlibPieceRef b = pieceOf(packer, second);
    // A piece whose key says other bytes than it holds.
    auto wrong = std::make_shared<CZlibPiece>(*a);
    wrong->key = b->key;
    CWriteSeqBuffer out;
    ASSERT_OK(writeZlibPieces(out, kId, {wrong, b}));
    CBuffer block;
    out.detachData(block);
    CMemoryReader in(block.data(), block.size());
    CBuffer read;
    CError* err = in.readCompressedData(read, kId);
    EXPECT_NE(err, nullptr);
    CError::release(err);
}

} // namespace
} // namespace zel::test
