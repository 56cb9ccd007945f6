#include "Core/CBuffer.h"
#include "Core/CCompressedBlock.h"
#include "Core/CError.h"
#include "Core/CMemPool.h"
#include "Core/CMemoryReader.h"
#include "Core/CMemoryReaderStatic.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/KRUN.h"
#include "Platform/FreshPages.h"

#include "StreamFixtures.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

using namespace zel;
using test::BytesInput;
using test::takeMessage;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kAprs = blockId("aprs");
constexpr uint32_t kAbnk = blockId("abnk");

Bytes toBytes(const CBuffer& b)
{
    return Bytes(b.data(), b.data() + b.size());
}

Bytes writeBlock(const CBuffer& payload, uint32_t id, bool krun)
{
    CWriteSeqBuffer out;
    EXPECT_OK(krun ? out.writeCompressedDataKRUN(payload, id) : out.writeCompressedData(payload, id));
    CBuffer b;
    out.detachData(b);
    return toBytes(b);
}

Bytes zlibBlock(const CBuffer& payload, uint32_t id)
{
    return writeBlock(payload, id, false);
}

Bytes krunBlock(const CBuffer& payload, uint32_t id)
{
    return writeBlock(payload, id, true);
}

void putU32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Sets the size fields at 4..4+n and recomputes the check value after them,
// so that the header is consistent.
void setSizes(Bytes& b, std::vector<uint32_t> sizes)
{
    for (size_t i = 0; i < sizes.size(); ++i)
        putU32(b, 4 + 4 * i, sizes[i]);
    putU32(b, 4 + 4 * sizes.size(), uint32_t(adler32(1, b.data() + 4, uInt(4 * sizes.size()))));
}

std::string readZlib(const Bytes& block, CBuffer& out, uint32_t id)
{
    CMemoryReader r(block.data(), uint32_t(block.size()));
    return takeMessage(r.readCompressedData(out, id));
}

std::string readKrun(const Bytes& block, CBuffer& out, uint32_t id, bool inPlace = false)
{
    if (inPlace) {
        CMemoryReaderStatic r(block.data(), uint32_t(block.size()));
        return takeMessage(r.readCompressedDataKRUN(out, id));
    }
    CMemoryReader r(block.data(), uint32_t(block.size()));
    return takeMessage(r.readCompressedDataKRUN(out, id));
}

// A memory reader that cannot tell how much is left, as a pipe.
class BlindReader : public CMemoryReader {
public:
    using CMemoryReader::CMemoryReader;
    int64_t getRemaining() override { return -1; }
};

CBuffer payloadOf(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    CBuffer b{uint32_t(n)};
    for (size_t i = 0; i < n; ++i)
        b[uint32_t(i)] = i > 16 && rng() % 3 ? b[uint32_t(i - 9)] : uint8_t(rng() % 16);
    return b;
}

TEST(CompressedBlock, EmptyBlocksHaveTheirExactBytes)
{
    EXPECT_EQ(blockId("aprs"), 0x73727061u);
    EXPECT_EQ(zlibBlock(CBuffer(), kAprs),
              (Bytes{'a', 'p', 'r', 's', 0, 0, 0, 0, 0x01, 0, 0x04, 0, 0x78, 0x5E, 0x03, 0, 0, 0, 0, 0x01}));
    EXPECT_EQ(krunBlock(CBuffer(), 0), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0, 0x08, 0}));

    CBuffer out(5);
    EXPECT_EQ(readZlib(zlibBlock(CBuffer(), kAprs), out, kAprs), "");
    EXPECT_EQ(out.size(), 0u);
    out.setSize(5);
    EXPECT_EQ(readKrun(krunBlock(CBuffer(), 0), out, 0), "");
    EXPECT_EQ(out.size(), 0u);
}

TEST(CompressedBlock, PayloadsRoundTrip)
{
    for (size_t n : {size_t(1), size_t(15), size_t(100), size_t(40000), size_t(300000)}) {
        SCOPED_TRACE(n);
        const CBuffer payload = payloadOf(n, uint32_t(n));
        CBuffer z, k, kIn;
        EXPECT_EQ(readZlib(zlibBlock(payload, kAbnk), z, kAbnk), "");
        EXPECT_TRUE(z == payload);
        const Bytes kb = krunBlock(payload, blockId("adat"));
        EXPECT_EQ(readKrun(kb, k, blockId("adat")), "");
        EXPECT_TRUE(k == payload);
        EXPECT_EQ(readKrun(kb, kIn, blockId("adat"), true), "");
        EXPECT_TRUE(kIn == payload);
    }
}

TEST(CompressedBlock, ZlibHeaderErrors)
{
    const Bytes bank = zlibBlock(payloadOf(100, 1), kAbnk);
    CBuffer out;
    EXPECT_EQ(readZlib(bank, out, kAprs),
              "Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257).");

    // Altered size bytes fail on the check value, even with no zlib data
    // after the header at all.
    Bytes altered(bank.begin(), bank.begin() + 12);
    altered[4] ^= 1;
    const uint32_t stored = uint32_t(adler32(1, bank.data() + 4, 4));
    const uint32_t computed = uint32_t(adler32(1, altered.data() + 4, 4));
    EXPECT_EQ(readZlib(altered, out, kAbnk),
              "Invalid CRC encountered when reading compressed data (expected " + std::to_string(int32_t(stored)) +
                  ", read " + std::to_string(int32_t(computed)) + ").");

    // A short header and a damaged zlib stream pass their stream's error on.
    EXPECT_EQ(readZlib(Bytes(bank.begin(), bank.begin() + 6), out, kAbnk),
              "Premature end of memory resource while reading (pos 4, count 8, size 6).");
    Bytes damaged(bank);
    damaged[12] = 0;
    EXPECT_EQ(readZlib(damaged, out, kAbnk), "zlib inflate error -3 (incorrect header check).");
    EXPECT_EQ(readZlib(Bytes(bank.begin(), bank.end() - 8), out, kAbnk), "Premature end of file.");
}

// The zlib stream of a block must end right after the stated size with its
// Adler-32 trailer intact: a block whose first bytes inflate to the stated
// size is not taken as good when the rest is damaged.
TEST(CompressedBlock, ZlibStreamMustEndWithItsCheckValueAtTheStatedSize)
{
    const CBuffer payload = payloadOf(300, 7);
    const Bytes good = zlibBlock(payload, kAprs);
    const uint32_t n = payload.size();
    auto altered = [&](const Bytes& block, auto change) {
        Bytes b(block);
        change(b);
        return b;
    };
    const char* tooLong = "Compressed data continues past its stated size.";
    const char* badCheck = "zlib inflate error -3 (incorrect data check).";
    const char* cut = "Premature end of file.";
    struct Case {
        const char* name;
        Bytes block;
        std::string message;
    } cases[] = {
        {"check value flipped", altered(good, [](Bytes& b) { b.back() ^= 0x80; }), badCheck},
        {"check value's first byte", altered(good, [](Bytes& b) { b[b.size() - 4] ^= 0x01; }), badCheck},
        {"stated size one short", altered(good, [&](Bytes& b) { setSizes(b, {n - 1}); }), tooLong},
        {"stated size zero", altered(good, [&](Bytes& b) { setSizes(b, {0}); }), tooLong},
        {"stated size one long", altered(good, [&](Bytes& b) { setSizes(b, {n + 1}); }), cut},
        {"trailer cut", Bytes(good.begin(), good.end() - 1), cut},
        {"empty payload, check value flipped", altered(zlibBlock(CBuffer(), kAprs), [](Bytes& b) { b.back() ^= 0x10; }),
         badCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBuffer out;
        EXPECT_EQ(readZlib(c.block, out, kAprs), c.message);
    }

    // Bytes after the block are not the block's business.
    Bytes followed(good);
    followed.insert(followed.end(), {'n', 'e', 'x', 't'});
    CBuffer out;
    EXPECT_EQ(readZlib(followed, out, kAprs), "");
    EXPECT_TRUE(out == payload);
}

TEST(CompressedBlock, EveryBitFlipOfAZlibBlockIsRefusedOrReadsThePayload)
{
    const CBuffer payload = payloadOf(300, 8);
    const Bytes good = zlibBlock(payload, kAbnk);
    int refused = 0;
    for (size_t bit = 0; bit < good.size() * 8; ++bit) {
        Bytes flipped(good);
        flipped[bit / 8] ^= uint8_t(1u << (bit % 8));
        CBuffer out;
        if (readZlib(flipped, out, kAbnk).empty())
            EXPECT_TRUE(out == payload) << "bit " << bit;
        else
            ++refused;
    }
    EXPECT_GT(refused, 0);
}

TEST(CompressedBlock, StatedSizesTheStreamCannotHoldAreRefusedBeforeSizingMemory)
{
    // Headers with consistent check values that ask for more than the 64
    // bytes after them can inflate to, or than any block holds: refused
    // without touching the output buffer.
    struct Case {
        const char* name;
        bool krun;
        std::vector<uint32_t> sizes;
        std::string message;
    } cases[] = {
        {"zlib 4 GB", false, {0xFFFFFFF0u}, "Compressed data too large (4294967280 bytes, at most 2147483647 allowed)."},
        {"zlib 2 GB",
         false,
         {0x7FFFFFFFu},
         "Compressed data of 2147483647 bytes cannot come from the 64 bytes left in the stream."},
        // Deflate codes at most 258 bytes in two bits: 1032 a byte.
        {"zlib one byte more than 64 bytes inflate to",
         false,
         {64 * 1032 + 1},
         "Compressed data of 66049 bytes cannot come from the 64 bytes left in the stream."},
        {"krun unpacked",
         true,
         {0x80000000u, 10},
         "Compressed data too large (2147483648 bytes, at most 67108864 allowed)."},
        {"krun packed",
         true,
         {100, 0x7FFFFFFFu},
         "Compressed data too large (2147483647 bytes, at most " + std::to_string(boundKRUN(kMaxKrunBlockSize)) +
             " allowed)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block(c.krun ? 16 : 12, 0);
        putU32(block, 0, kAprs);
        setSizes(block, c.sizes);
        block.resize(block.size() + 64, 0x11);
        CBuffer out(3);
        out[0] = 'k';
        BytesInput in(std::string(block.begin(), block.end()));
        const std::string message = c.krun ? takeMessage(in.readCompressedDataKRUN(out, kAprs))
                                           : takeMessage(in.readCompressedData(out, kAprs));
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(out.size(), 3u);
        EXPECT_EQ(out[0], 'k');
    }

    // What 8 bytes can inflate to passes the header checks.
    Bytes atLimit(12 + 8, 0);
    putU32(atLimit, 0, kAprs);
    setSizes(atLimit, {8 * 1032});
    CBuffer out;
    EXPECT_EQ(readZlib(atLimit, out, kAprs), "zlib inflate error -3 (unknown compression method).");
}

// A stream that cannot tell what is left gets no check of the stated size
// against it: the output grows with what really inflates, so a damaged size
// field of 4 GB over a small block fails at the block's end having sized
// little memory.
TEST(CompressedBlock, AStatedSizeBeyondTheDataOfABlindStreamFailsAtItsEndWithLittleMemory)
{
    const CBuffer payload = payloadOf(3000, 11);
    Bytes block = zlibBlock(payload, kAprs);
    struct Case {
        const char* name;
        uint32_t stated;
        std::string message;
    } cases[] = {
        {"4 GB", 0xFFFFFFF0u, "Compressed data too large (4294967280 bytes, at most 2147483647 allowed)."},
        {"2 GB", 0x7FFFFFFFu, "Premature end of file."},
        {"one byte more", payload.size() + 1, "Premature end of file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged(block);
        setSizes(damaged, {c.stated});
        BlindReader blind(damaged.data(), uint32_t(damaged.size()));
        CBuffer out;
        EXPECT_EQ(takeMessage(blind.readCompressedData(out, kAprs)), c.message);
        EXPECT_LE(out.size(), 1u << 20);
    }
}

// A user's library is one record of tens of megabytes: blocks far above the
// 16 MiB that once bounded them are written and read back whole, through a
// stream that tells what is left and through one that does not (whose
// output grows in steps).
TEST(CompressedBlock, BlocksAboveSixteenMebibytesRoundTrip)
{
    const CBuffer payload = payloadOf((17u << 20) + 3, 5);
    const Bytes block = zlibBlock(payload, kAbnk);
    ASSERT_GT(block.size(), 12u);
    CBuffer out;
    EXPECT_EQ(readZlib(block, out, kAbnk), "");
    EXPECT_TRUE(out == payload);
    BlindReader blind(block.data(), uint32_t(block.size()));
    CBuffer grown;
    EXPECT_EQ(takeMessage(blind.readCompressedData(grown, kAbnk)), "");
    EXPECT_TRUE(grown == payload);
}

// An image set's body of megabytes is written once by its decoder and kept:
// it lies in whole large pages (its heap block starts on a large page's
// boundary, the body 16 bytes after it), so that its first writes fault once
// per large page; a short body stays in an ordinary block.
TEST(CompressedBlock, ALongKrunBodyLiesInWholeLargePages)
{
    const uint32_t id = blockId("imgs");
    for (const size_t bytes : {kLargePageBytes, size_t(4400) * 1000, size_t(3) << 20}) {
        const CBuffer payload = payloadOf(bytes, 11);
        for (const bool inPlace : {false, true}) {
            CBuffer out;
            EXPECT_EQ(readKrun(krunBlock(payload, id), out, id, inPlace), "") << bytes;
            EXPECT_TRUE(out == payload) << bytes;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(out.data()) % kLargePageBytes, kLargePagedOffset)
                << bytes << " in place " << inPlace;
        }
    }
    // Read again into a buffer that holds a long body: the old block goes.
    CBuffer out;
    const CBuffer first = payloadOf(size_t(3) << 20, 12), second = payloadOf(kLargePageBytes + 1, 13);
    EXPECT_EQ(readKrun(krunBlock(first, id), out, id), "");
    EXPECT_EQ(readKrun(krunBlock(second, id), out, id), "");
    EXPECT_TRUE(out == second);
    const CBuffer shortPayload = payloadOf(200 * 1000, 14);
    EXPECT_EQ(readKrun(krunBlock(shortPayload, id), out, id), "");
    EXPECT_TRUE(out == shortPayload);
}

TEST(CompressedBlock, KrunPayloadErrors)
{
    const uint32_t id = blockId("adat");
    CBuffer out;

    const Bytes good = krunBlock(payloadOf(200, 3), id);
    EXPECT_EQ(readKrun(good, out, blockId("alst")),
              "Invalid ID encountered when reading compressed data (expected 1953721441, read 1952539745).");
    Bytes altered(good);
    altered[9] ^= 0x40;
    EXPECT_EQ(readKrun(altered, out, id).rfind("Invalid CRC encountered when reading compressed data (expected ", 0),
              0u);

    struct Case {
        const char* name;
        uint32_t unpacked;
        Bytes stream;
        std::string message;
    } cases[] = {
        {"packed 0, unpacked 5", 5, {}, "Invalid uncompressed data (expected 5 bytes, read -1)."},
        {"format 3", 3, {0x35, 0x03, 'a', 'b', 'c', 0, 0, 0}, "Invalid uncompressed data (expected 3 bytes, read -6)."},
        {"too short", 3, {0x25, 0x03, 'a', 'b', 'c', 0, 0}, "Invalid uncompressed data (expected 3 bytes, read -2)."},
        {"one short",
         4,
         {0x25, 0x03, 'a', 'b', 'c', 0, 0, 0},
         "Invalid uncompressed data (expected 4 bytes, read -5)."},
        {"unpacked 0",
         0,
         {0x25, 0x03, 'a', 'b', 'c', 0, 0, 0},
         "Invalid uncompressed data (expected 0 bytes, read -1)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block(16, 0);
        putU32(block, 0, id);
        setSizes(block, {c.unpacked, uint32_t(c.stream.size())});
        block.insert(block.end(), c.stream.begin(), c.stream.end());
        EXPECT_EQ(readKrun(block, out, id), c.message);
        EXPECT_EQ(readKrun(block, out, id, true), c.message);
    }

    // A packed size that is negative as a signed number is the decoder's -1,
    // without reading on.
    Bytes negative(16, 0);
    putU32(negative, 0, id);
    setSizes(negative, {10, 0x80000000u});
    EXPECT_EQ(readKrun(negative, out, id), "Invalid uncompressed data (expected 10 bytes, read -1).");

    // Fewer packed bytes than declared: in place the skip fails, a copying
    // reader knows the bytes are missing before it allocates.
    Bytes cut(good.begin(), good.end() - 3);
    EXPECT_EQ(readKrun(cut, out, id, true).rfind("Premature end of memory resource while skipping (pos 16, ", 0), 0u);
    EXPECT_EQ(readKrun(cut, out, id).rfind("Record of ", 0), 0u);
}

} // namespace
