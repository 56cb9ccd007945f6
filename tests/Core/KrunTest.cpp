#include "Core/KRUN.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace zel;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes encode(const Bytes& in)
{
    Bytes out(size_t(boundKRUN(int64_t(in.size()))));
    const int32_t n = encodeKRUN(in.data(), int32_t(in.size()), out.data(), int64_t(out.size()));
    out.resize(size_t(n));
    return out;
}

// Decodes into a buffer of exactly `unpacked` bytes, so that AddressSanitizer
// sees any write past it.
struct Decoded {
    int32_t result;
    int32_t produced;
    Bytes out;
};

Decoded decode2(const Bytes& packed, int32_t unpacked)
{
    Decoded d{0, -1, Bytes(size_t(unpacked))};
    Bytes in(packed); // exact size, for the same reason
    d.result = decodeKRUN2(in.data(), d.out.data(), int32_t(in.size()), unpacked, d.produced);
    return d;
}

Bytes text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

TEST(Krun, ShortInputIsOneLiteralBlockPaddedToEightBytes)
{
    const Bytes packed = encode(text("abc"));
    EXPECT_EQ(packed, (Bytes{0x25, 0x03, 'a', 'b', 'c', 0x00, 0x00, 0x00}));
    Decoded d = decode2(packed, 3);
    EXPECT_EQ(d.result, 3);
    EXPECT_EQ(d.out, text("abc"));

    // Fifteen bytes need no padding: header, token, the bytes.
    const Bytes fifteen = encode(text("0123456789abcde"));
    EXPECT_EQ(fifteen.size(), 17u);
    EXPECT_EQ(fifteen[1], 0x0F);
}

TEST(Krun, SixteenDistinctBytesTakeAnExtendedLiteralCount)
{
    const Bytes in = text("0123456789abcdef");
    const Bytes packed = encode(in);
    Bytes expected{0x25, 0x00, 0x00};
    expected.insert(expected.end(), in.begin(), in.end());
    EXPECT_EQ(packed, expected);
    EXPECT_EQ(decode2(packed, 16).out, in);
}

TEST(Krun, EncoderRefusesWhatItCannotDo)
{
    Bytes in(100, 7), out(size_t(boundKRUN(100)));
    EXPECT_EQ(boundKRUN(0), 16);
    EXPECT_EQ(boundKRUN(-5), 16);
    EXPECT_EQ(boundKRUN(21), 21 + 2 * ((21 - 5 + 15) / 16) - 1 + 16);
    EXPECT_EQ(encodeKRUN(in.data(), 0, out.data(), int64_t(out.size())), 0);
    EXPECT_EQ(encodeKRUN(in.data(), 100, out.data(), boundKRUN(100) - 1), 0);
    EXPECT_EQ(encodeKRUN(in.data(), 100, nullptr, boundKRUN(100)), 0);
    EXPECT_EQ(encodeKRUN(in.data(), 100, in.data(), boundKRUN(100)), 0);
}

Bytes patterned(size_t n, uint32_t seed, int alphabet)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        // Mix of copies from far back, short runs and fresh bytes.
        const uint32_t r = rng() % 16;
        if (r < 6 && i > 300000)
            b[i] = b[i - 300000 + rng() % 4];
        else if (r < 10 && i > 40)
            b[i] = b[i - 1 - rng() % 40];
        else
            b[i] = uint8_t(rng() % uint32_t(alphabet));
    }
    return b;
}

TEST(Krun, RoundTripsStayWithinTheBound)
{
    struct Case {
        const char* name;
        Bytes data;
    };
    std::vector<Case> cases;
    cases.push_back({"one byte", Bytes{42}});
    cases.push_back({"six zeros", Bytes(6, 0)});
    cases.push_back({"seventeen", text("abcdefghabcdefgha")});
    cases.push_back({"run of 5000", Bytes(5000, 'x')});
    cases.push_back({"run of 100000", Bytes(100000, 0)});
    cases.push_back({"random 4096", patterned(4096, 1, 256)});
    cases.push_back({"small alphabet", patterned(70000, 2, 4)});
    cases.push_back({"far copies", patterned(1 << 20, 3, 256)});
    for (size_t len : {16u, 21u, 22u, 63u, 64u, 65u, 127u, 1000u})
        cases.push_back({"sized", patterned(len, uint32_t(len), 3)});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.data.size()));
        const Bytes packed = encode(c.data);
        ASSERT_GT(packed.size(), 0u);
        EXPECT_LE(int64_t(packed.size()), boundKRUN(int64_t(c.data.size())));
        EXPECT_EQ(packed[0], 0x25);
        Decoded d = decode2(packed, int32_t(c.data.size()));
        EXPECT_EQ(d.result, int32_t(c.data.size()));
        EXPECT_TRUE(d.out == c.data);
    }
}

TEST(Krun, LongRunUsesLongMatches)
{
    // A match covers at most 529 bytes, so 100000 equal bytes need about 190
    // matches of a few bytes each.
    const Bytes packed = encode(Bytes(100000, 0));
    EXPECT_LT(packed.size(), 1000u);
    EXPECT_GT(packed.size(), 100000u / 530);
}

TEST(Krun, DecoderErrorsReportWhatWasProduced)
{
    const Bytes abc = encode(text("abcdefghabcdefghabcdefghXYZ0123456"));
    const int32_t n = 34;
    ASSERT_EQ(decode2(abc, n).result, n);

    Decoded longer = decode2(abc, n + 1);
    EXPECT_EQ(longer.result, kKrunShort);
    EXPECT_EQ(longer.produced, n);

    Decoded shorter = decode2(abc, n - 1);
    EXPECT_EQ(shorter.result, kKrunOverrun);
    EXPECT_EQ(shorter.produced, n - 1);

    Decoded seven = decode2(Bytes{0x25, 0x03, 'a', 'b', 'c', 0, 0}, 3);
    EXPECT_EQ(seven.result, kKrunTruncated);
    EXPECT_EQ(seven.produced, 0);

    // A match 8 back after only 4 literal bytes.
    const Bytes farBack{0x25, 0x04, 'a', 'b', 'c', 'd', 0x94, 0x00, 0, 0, 0, 0, 0, 0};
    Decoded bad = decode2(farBack, 12);
    EXPECT_EQ(bad.result, kKrunBadOffset);
    EXPECT_EQ(bad.produced, 4);

    // A literal count that runs past the end of the stream.
    Decoded past = decode2(Bytes{0x25, 0x00, 0x7F, 'a', 'b', 'c', 'd', 'e'}, 200);
    EXPECT_EQ(past.result, kKrunTruncated);

    // Five count bytes all with their high bit set: the fifth ends the number.
    Decoded huge = decode2(Bytes{0x25, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}, 100);
    EXPECT_EQ(huge.result, kKrunTruncated);
}

TEST(Krun, FormatTwoCarriedOffsetBits)
{
    // Literal "abcd" whose token carries two offset bits (0b00), then a
    // one-byte-offset match: (token bits 0b01 | offset byte 0 << 2) shifted
    // by the two carried bits = 4; length field 4 gives 8 bytes.
    const Bytes stream{0x25, 0x04, 'a', 'b', 'c', 'd', 0x54, 0x00, 0, 0, 0, 0, 0, 0};
    Decoded d = decode2(stream, 12);
    // Near the end of a 12-byte output a short match must not be longer than
    // its offset.
    EXPECT_EQ(d.result, kKrunBadOffset);
    Decoded wide = decode2(stream, 12 + 64);
    // Far from the end the same match repeats the four bytes, then the stream
    // ends short of the larger output.
    EXPECT_EQ(wide.result, kKrunShort);
    EXPECT_EQ(wide.produced, 12);
    EXPECT_EQ(Bytes(wide.out.begin(), wide.out.begin() + 12), text("abcdabcdabcd"));
}

TEST(Krun, FormatOneDecodes)
{
    // Literal "abcd" (carried bits 0b00, count 2), match of 8 at offset
    // ((0 << 2 | 1) << 2) | 0 = 4, padded so the match token lies before the
    // last five bytes.
    Bytes stream{0x15, 0x04, 'a', 'b', 'c', 'd', 0x54, 0x00, 0, 0, 0, 0};
    Bytes out(12);
    EXPECT_EQ(decodeKRUN1(stream.data(), out.data(), 12, 12), 12);
    EXPECT_EQ(out, text("abcdabcdabcd"));
    EXPECT_EQ(decodeKRUN(stream.data(), 12, out.data(), 12), 12);

    // The match would write past the output: nothing of it is written.
    Bytes small(10, 0xEE);
    EXPECT_EQ(decodeKRUN1(stream.data(), small.data(), 12, 10), kKrunOverrun);
    EXPECT_EQ(small, (Bytes{'a', 'b', 'c', 'd', 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));

    // Three offset bytes: offset = carried | V << 2 = 0 | 1 << 2 = 4.
    Bytes three{0x15, 0x04, 'w', 'x', 'y', 'z', 0x34, 0x01, 0x00, 0x00, 0, 0, 0, 0};
    Bytes out3(12);
    EXPECT_EQ(decodeKRUN1(three.data(), out3.data(), 14, 12), 12);
    EXPECT_EQ(out3, text("wxyzwxyzwxyz"));

    // Offset past what was produced, and a stream under seven bytes.
    Bytes farBack{0x15, 0x04, 'a', 'b', 'c', 'd', 0x54, 0x02, 0, 0, 0, 0};
    EXPECT_EQ(decodeKRUN1(farBack.data(), out.data(), 12, 12), kKrunBadOffset);
    EXPECT_EQ(decodeKRUN1(stream.data(), out.data(), 6, 12), kKrunTruncated);
}

TEST(Krun, BlockLevelDispatch)
{
    uint8_t out[8];
    const uint8_t format3[8] = {0x35, 1, 'a', 0, 0, 0, 0, 0};
    const uint8_t any[1] = {0x25};
    EXPECT_EQ(decodeKRUN(any, 0, out, 0), 0);
    EXPECT_EQ(decodeKRUN(any, 0, out, 5), kKrunBadArgs);
    EXPECT_EQ(decodeKRUN(any, -1, out, 5), kKrunBadArgs);
    EXPECT_EQ(decodeKRUN(format3, 8, out, 0), kKrunBadArgs);
    EXPECT_EQ(decodeKRUN(format3, 8, out, -3), kKrunBadArgs);
    EXPECT_EQ(decodeKRUN(format3, 8, out, 1), kKrunBadFormat);
}

TEST(Krun, MutatedStreamsStayInsideTheirBuffers)
{
    // Random damage to valid streams of both formats: every result is a
    // length or a code, and AddressSanitizer watches the exact-size buffers.
    const Bytes original = patterned(3000, 9, 8);
    const Bytes packed = encode(original);
    std::mt19937 rng(77);
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged(packed);
        const int hits = 1 + int(rng() % 4);
        for (int h = 0; h < hits; ++h)
            damaged[rng() % damaged.size()] = uint8_t(rng());
        if (round % 3 == 0)
            damaged[0] = uint8_t((damaged[0] & 0x0F) | 0x10);
        damaged.resize(damaged.size() - rng() % 8);
        const int32_t unpacked = int32_t(original.size()) + int32_t(rng() % 64) - 32;
        Bytes out(static_cast<size_t>(unpacked));
        const int32_t r = decodeKRUN(damaged.data(), int32_t(damaged.size()), out.data(), unpacked);
        EXPECT_TRUE(r == unpacked || (r < 0 && r >= kKrunBadFormat)) << r;
    }
}

} // namespace
