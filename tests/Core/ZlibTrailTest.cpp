// A zlib block read again along the trail of an earlier read gives what
// the plain block reader gives the same bytes, content or error, whoever
// wrote either block; and takes from the earlier content only what the
// stream cannot make otherwise.

#include "Core/CBuffer.h"
#include "Core/CCompressedBlock.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CZlibPieces.h"
#include "Core/CZlibTrail.h"
#include "CompressibleBytes.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zel::test {
namespace zlib_trail {

constexpr uint32_t kId = blockId("alst");
// Five parts make a content long enough for a trail (CZlibTrail::kMinContentBytes).
constexpr uint32_t kPartBytes = 280000;
constexpr int kParts = 5;

using Bytes = std::vector<uint8_t>;
using Parts = std::vector<Bytes>;
using Shared = std::shared_ptr<const CBuffer>;

Parts library()
{
    Parts parts;
    for (int i = 0; i < kParts; ++i)
        parts.push_back(compressibleBytes(kPartBytes, uint32_t(i + 1)));
    return parts;
}

CBuffer joined(const Parts& parts)
{
    CBuffer all;
    for (const Bytes& part : parts)
        all.append(part.data(), uint32_t(part.size()));
    return all;
}

Shared shared(CBuffer&& bytes)
{
    return std::make_shared<const CBuffer>(std::move(bytes));
}

// The block as a writer of the whole content writes it: one stream.
Shared wholeBlock(const Parts& parts)
{
    CWriteSeqBuffer out;
    EXPECT_OK(out.writeCompressedData(joined(parts), kId));
    CBuffer block;
    out.detachData(block);
    return shared(std::move(block));
}

// The block as the bank-list writer writes it: each part a piece.
Shared piecedBlock(const Parts& parts)
{
    CZlibPiecePacker packer;
    std::vector<CZlibPieceRef> pieces;
    for (const Bytes& part : parts) {
        CZlibPieceRef piece;
        EXPECT_OK(packer.pack(part.data(), zlibPieceKey(part.data(), uint32_t(part.size())), piece));
        pieces.push_back(piece);
    }
    CWriteSeqBuffer out;
    EXPECT_OK(writeZlibPieces(out, kId, pieces));
    CBuffer block;
    out.detachData(block);
    return shared(std::move(block));
}

Parts changedAt(Parts parts, int part, uint32_t at)
{
    parts[size_t(part)][at] ^= 0x40;
    return parts;
}

Shared damaged(const Shared& block, uint32_t at)
{
    CBuffer bytes(*block);
    bytes[at] ^= 0x5A;
    return shared(std::move(bytes));
}

Shared cut(const Shared& block, uint32_t bytes)
{
    return shared(CBuffer(block->data(), bytes));
}

// Where the compressed bytes of part `part` of a pieced block begin.
uint32_t pieceStart(const Parts& parts, int part)
{
    CZlibPiecePacker packer;
    uint32_t at = uint32_t(kZlibBlockHeadBytes) + 2;
    for (int i = 0; i < part; ++i) {
        CZlibPieceRef piece;
        EXPECT_OK(packer.pack(parts[size_t(i)].data(),
                              zlibPieceKey(parts[size_t(i)].data(), uint32_t(parts[size_t(i)].size())), piece));
        at += piece->packed.size();
    }
    return at;
}

struct CRead {
    std::string error;
    CBuffer content;
    std::shared_ptr<const CZlibTrail> trail;
};

CRead readAlong(const Shared& bytes, const CRead* earlier)
{
    CRead read;
    read.error = takeMessage(CZlibTrail::read(bytes, kId, earlier != nullptr ? earlier->trail : nullptr,
                                              earlier != nullptr ? &earlier->content : nullptr, read.content,
                                              read.trail));
    return read;
}

CRead plainRead(const Shared& bytes)
{
    CRead read;
    CMemoryReader in(bytes->data(), bytes->size());
    read.error = takeMessage(in.readCompressedData(read.content, kId));
    return read;
}

TEST(ZlibTrailTest, ABlockReadAfterAnotherGivesWhatThePlainReaderGives)
{
    const Parts parts = library();
    const Parts middle = changedAt(parts, 2, 1000);
    Parts longer = parts;
    longer[2].insert(longer[2].begin() + 500, 700, uint8_t(3));
    Parts fewer = parts;
    fewer.erase(fewer.begin() + 3);
    const Shared pieced = piecedBlock(parts);
    const Shared piecedMiddle = piecedBlock(middle);
    const uint32_t changedPiece = pieceStart(middle, 2);
    struct Case {
        const char* label;
        Shared before;
        Shared now;
        // The least share of the content taken from the earlier read.
        double reused;
    };
    const Case cases[] = {
        {"one stream, a byte changed in the middle", wholeBlock(parts), wholeBlock(middle), 0.3},
        {"one stream, bytes inserted", wholeBlock(parts), wholeBlock(longer), 0.3},
        {"one stream, nothing in common", wholeBlock(parts), wholeBlock(changedAt(parts, 0, 5)), 0.0},
        {"pieces, change in the first", pieced, piecedBlock(changedAt(parts, 0, 100)), 0.6},
        {"pieces, change in the middle one", pieced, piecedMiddle, 0.6},
        {"pieces, change in the last", pieced, piecedBlock(changedAt(parts, 4, kPartBytes - 10)), 0.6},
        {"pieces, the middle one longer", pieced, piecedBlock(longer), 0.6},
        {"pieces, one removed", pieced, piecedBlock(fewer), 0.6},
        {"pieces after one stream", wholeBlock(parts), piecedMiddle, 0.0},
        {"one stream after pieces", pieced, wholeBlock(middle), 0.0},
        {"the same bytes", pieced, pieced, 0.9},
        {"cut short", pieced, cut(piecedMiddle, piecedMiddle->size() - 100), 0.0},
        {"cut in the changed piece", pieced, cut(piecedMiddle, changedPiece + 50), 0.0},
        {"a byte damaged in an unchanged piece before", pieced, damaged(piecedMiddle, pieceStart(middle, 1) + 40),
         0.0},
        {"a byte damaged in the changed piece", pieced, damaged(piecedMiddle, changedPiece + 40), 0.0},
        {"a byte damaged in an unchanged piece after", pieced, damaged(piecedMiddle, pieceStart(middle, 4) + 40),
         0.0},
        {"the check value damaged", pieced, damaged(piecedMiddle, piecedMiddle->size() - 1), 0.0},
        {"the stated size damaged", pieced, damaged(piecedMiddle, 5), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CRead before = readAlong(c.before, nullptr);
        ASSERT_EQ(before.error, "");
        ASSERT_NE(before.trail, nullptr);
        const CRead now = readAlong(c.now, &before);
        const CRead plain = plainRead(c.now);
        EXPECT_EQ(now.error, plain.error);
        if (!plain.error.empty()) {
            EXPECT_EQ(now.trail, nullptr);
            continue;
        }
        ASSERT_TRUE(now.content == plain.content);
        ASSERT_NE(now.trail, nullptr);
        EXPECT_GE(double(now.trail->reusedBytes()), c.reused * double(now.content.size()));
        // Back again, along the trail the second read made.
        const CRead back = readAlong(c.before, &now);
        EXPECT_EQ(back.error, "");
        EXPECT_TRUE(back.content == before.content);
    }
}

// [stored blocks holding `head`][a last block of matches into the window],
// as a zlib block: the last block's bytes say "repeat what came before"
// whatever came before.
Shared storedThenRepeat(const Bytes& head, uint32_t repeat)
{
    CBuffer stream;
    const uint8_t zlibHeader[2] = {0x78, 0x01};
    stream.append(zlibHeader, 2);
    constexpr uint32_t kStored = 60000;
    for (uint32_t at = 0; at < head.size(); at += kStored) {
        const uint32_t n = std::min<uint32_t>(kStored, uint32_t(head.size()) - at);
        const uint8_t storedHead[5] = {0x00, uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
        stream.append(storedHead, 5);
        stream.append(head.data() + at, n);
    }
    // The repeat, compressed against the window of the last 32 KiB.
    const Bytes tail(head.end() - repeat, head.end());
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    EXPECT_EQ(deflateSetDictionary(&zs, head.data() + head.size() - 32768, 32768), Z_OK);
    Bytes last(deflateBound(&zs, repeat) + 64);
    zs.next_in = const_cast<Bytef*>(tail.data());
    zs.avail_in = repeat;
    zs.next_out = last.data();
    zs.avail_out = uInt(last.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    last.resize(last.size() - zs.avail_out);
    deflateEnd(&zs);
    stream.append(last.data(), uint32_t(last.size()));
    uLong adler = adler32(1, head.data(), uInt(head.size()));
    adler = adler32(adler, tail.data(), uInt(tail.size()));
    const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
    stream.append(trailer, 4);
    uint8_t blockHead[kZlibBlockHeadBytes];
    zlibBlockHead(blockHead, kId, uint32_t(head.size()) + repeat);
    CBuffer block(blockHead, uint32_t(kZlibBlockHeadBytes));
    block.append(stream.data(), stream.size());
    return shared(std::move(block));
}

TEST(ZlibTrailTest, ABlockWhoseBytesRepeatEarlierContentIsInflatedWhereThatContentChanged)
{
    // The same last block after other bytes: what it repeats changed. The
    // change keeps the Adler-32 of the content read either way (+1 -1 at
    // one place, -1 +1 at another), so only the content before the block
    // tells the two apart.
    const uint32_t repeat = 20000;
    Bytes head = compressibleBytes(1100000, 7);
    const size_t at = head.size() - repeat / 2;
    for (const size_t i : {at, at + 1, at + 100, at + 101})
        head[i] = 5;
    Bytes other = head;
    other[at] = 6;
    other[at + 1] = 4;
    other[at + 100] = 4;
    other[at + 101] = 6;
    const Shared before = storedThenRepeat(head, repeat);
    const Shared now = storedThenRepeat(other, repeat);
    const CRead first = readAlong(before, nullptr);
    ASSERT_EQ(first.error, "");
    ASSERT_NE(first.trail, nullptr);
    const CRead second = readAlong(now, &first);
    const CRead plain = plainRead(now);
    ASSERT_EQ(plain.error, "");
    EXPECT_EQ(second.error, "");
    EXPECT_TRUE(second.content == plain.content);
}

TEST(ZlibTrailTest, TheAdlerOfARunsRestUndoesTheirCombination)
{
    const Bytes bytes = compressibleBytes(200000, 3);
    for (const uint32_t split : {0u, 1u, 65520u, 65521u, 131043u, 200000u}) {
        SCOPED_TRACE(split);
        const uint32_t first = uint32_t(adler32(1, bytes.data(), split));
        const uint32_t rest = uint32_t(adler32(1, bytes.data() + split, uInt(bytes.size() - split)));
        const uint32_t whole = uint32_t(adler32(1, bytes.data(), uInt(bytes.size())));
        EXPECT_EQ(CZlibTrail::adlerOfRest(whole, first, bytes.size() - split), rest);
    }
}

} // namespace zlib_trail
} // namespace zel::test
