// Stream strings, byte buffer records, fixed strings, numbers and the default
// text staging of the abstract streams.
#include "StreamFixtures.h"

#include "Core/CBuffer.h"
#include "Core/CPosStream.h"
#include "support/Utf8Cases.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

namespace zel::test {
namespace {

std::string u32le(uint32_t n)
{
    // Low byte first, so 61441 (0xF001) becomes 01 F0 00 00. The top byte needs no mask because
    // the shift leaves just eight bits.
    return std::string{char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)};
}

CString wide(std::initializer_list<uint32_t> cps)
{
    std::vector<uint32_t> units(cps);
    return CString::fromCodePoints(units.data(), uint32_t(units.size()));
}

// One string with its stored form and the form it has after reading. Width is not stored, so a
// 32-bit string whose characters all fit in 8 bits comes back narrow.
struct StringCase {
    const char* name;
    CString text;
    std::string bytes; // the stream string
    bool readsBackWide;
    // Counted in characters, not in stored bytes.
    uint32_t readsBackLength;
};

TEST(StreamString, WritesAndReadsBackTheDocumentedBytes)
{
    // Some literals are split because a hex escape takes every hex digit that follows: "\xDFen"
    // would swallow the e. That string has 6 characters, two of which take two bytes, hence the
    // count of 8.
    const StringCase cases[] = {
        {"empty", CString(), u32le(0), false, 0},
        {"8-bit with two-byte characters",
         CString("Gr\xFC\xDF"
                 "en"),
         u32le(8) +
             "Gr\xC3\xBC\xC3\x9F"
             "en",
         false, 6},
        {"32-bit below 256 narrows", wide({'a', 0xE9}), u32le(3) + "a\xC3\xA9", false, 2},
        {"32-bit above 255 stays wide", wide({'a', 0x20AC}), u32le(4) + "a\xE2\x82\xAC", true, 2},
        {"four-byte code point", wide({0x1F600}), u32le(4) + "\xF0\x9F\x98\x80", true, 1},
        {"surrogate left out", wide({'x', 0xD800, 'y'}), u32le(2) + "xy", false, 2},
        // Never a zero byte (or anything else) for what UTF-8 cannot carry.
        {"nothing for what UTF-8 cannot carry", wide({'x', 0xDFFF, 0x110000, 0xFFFFFFFF, 'y'}), u32le(2) + "xy", false,
         2},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOutput out;
        ASSERT_OK(out.writeString(c.text));
        EXPECT_EQ(out.bytes, c.bytes);

        BytesInput in(out.bytes);
        // Old contents show that reading replaces the string; the empty case would otherwise keep
        // them.
        CString back("previous");
        ASSERT_OK(in.readString(back));
        EXPECT_EQ(back.isWide(), c.readsBackWide);
        EXPECT_EQ(back.length(), c.readsBackLength);
        // The reader must stop right behind the text, or the next record in a stream would be read
        // from the wrong place.
        EXPECT_EQ(in.pos, c.bytes.size());
    }
}

// Stored strings are read strictly: a string that would not be written back
// as the same bytes is refused, wherever the bad sequence stands.
TEST(StreamString, MalformedUtf8IsRefusedWithItsPosition)
{
    for (const Utf8Case& c : malformedUtf8()) {
        for (const Utf8Placement& at : utf8Placements()) {
            SCOPED_TRACE(std::string(c.name) + " at the " + at.name);
            const std::string text = at.before + c.bytes + at.after;
            BytesInput in(u32le(uint32_t(text.size())) + text);
            CString s("old");
            // The reported position counts from the start of the text and leaves out the four
            // count bytes, so it equals the length of the part placed in front.
            EXPECT_ERROR(in.readString(s),
                         "Invalid UTF-8 text at byte " + std::to_string(at.before.size()) + " of a string of " +
                             std::to_string(text.size()) + " bytes.");
        }
    }
}

TEST(StreamString, ValidSequencesOfEveryLengthRoundTrip)
{
    for (const ValidUtf8Case& c : validUtf8()) {
        SCOPED_TRACE(c.name);
        // The sequence stands twice so that a decoder stepping by a wrong length spoils the second
        // copy or the total of 3 characters.
        const std::string text = "k" + c.bytes + c.bytes;
        const std::string stored = u32le(uint32_t(text.size())) + text;
        BytesInput in(stored);
        CString s;
        ASSERT_OK(in.readString(s));
        ASSERT_EQ(s.length(), 3u);
        EXPECT_EQ(s[1], c.codePoint);
        RecordingOutput out;
        ASSERT_OK(out.writeString(s));
        EXPECT_EQ(out.bytes, stored);
    }
}

TEST(StreamString, CountLimitIsCheckedAfterOnlyTheCountBytes)
{
    const std::string body(61440, 'x');
    {
        BytesInput in(u32le(61440) + body);
        CString s;
        ASSERT_OK(in.readString(s));
        EXPECT_EQ(s.length(), 61440u);
    }
    for (uint32_t n : {61441u, 0xFFFFFFFFu}) {
        // The extra byte makes the stream really hold 61441 bytes, so that count can fail on the
        // limit alone. For the huge count the message shows that the limit is tested before the
        // remaining bytes.
        BytesInput in(u32le(n) + body + "x");
        CString s;
        EXPECT_ERROR(in.readString(s), "String length " + std::to_string(n) + " too long in readString().");
        EXPECT_EQ(in.pos, 4u);
    }
}

TEST(StreamString, TruncatedStringFails)
{
    // Known to be short: refused before the text is read.
    BytesInput known(u32le(10) + "abc");
    CString s;
    EXPECT_ERROR(known.readString(s), "Record of 10 bytes exceeds the 3 bytes left in the stream.");
    // The single read of 4 bytes is the count; no attempt was made to read the text.
    EXPECT_EQ(known.reads, (std::vector<int32_t>{4}));

    // With the remainder reported as -1 there is nothing to compare the count with, so the failure
    // comes from the read itself.
    BytesInput unknown(u32le(10) + "abc", false);
    EXPECT_ERROR(unknown.readString(s), "End of test data.");
}

// A save must never report success for a string that cannot be read back.
TEST(StreamString, WriterRefusesWhatTheReaderRefuses)
{
    RecordingOutput out;
    // Exactly at the limit, which is still accepted; the stored size is the text plus the 4 count
    // bytes.
    ASSERT_OK(out.writeString(CString(std::string(61440, 'a').c_str())));
    EXPECT_EQ(out.bytes.size(), 4u + 61440u);

    RecordingOutput refused;
    // 30721 two-byte characters: 61442 UTF-8 bytes from a shorter string.
    const std::string text(30721, '\xE9');
    EXPECT_ERROR(refused.writeString(CString(text.c_str())), "String length 61442 too long in readString().");
    // The size is checked before the first write, so a refused string leaves no lone count in the
    // output.
    EXPECT_TRUE(refused.sizes.empty());
}

TEST(StreamString, WriteFailureIsPassedOnWithLocations)
{
    RecordingOutput out;
    out.failAt = 1; // the text after the count
    CError* error = out.writeString(CString("abc"));
    ASSERT_NE(error, nullptr);
    // The text is taken out first because the error is released on the next line.
    const std::string text = CError::getText(error).toStdString();
    CError::release(error);
    // Searching backwards from position 0 can match just at the start, so this is a "begins with"
    // test. The message comes first and the source locations follow it.
    EXPECT_EQ(text.rfind("Write refused.\n", 0), 0u);
    EXPECT_NE(text.find("Core/CWriteSeqBuffer("), std::string::npos);
    EXPECT_NE(text.find("Core/COutputStream("), std::string::npos);
}

TEST(FixedString, TextEndsAtTheFirstZeroByte)
{
    // The byte strings are built with an explicit length, since a plain literal would end at its
    // first zero. ABCDEFGH fills the field with no terminator at all, and the lone FC byte stays
    // one 8-bit character, so the field is not decoded as UTF-8.
    struct {
        std::string bytes;
        const char* text;
    } cases[] = {
        {std::string("AB\0C\0\0\0\0", 8), "AB"},
        {"ABCDEFGH", "ABCDEFGH"},
        {std::string(8, '\0'), ""},
        {std::string("\xFC\0\0\0\0\0\0\0", 8), "\xFC"},
    };
    for (const auto& c : cases) {
        // The tail shows that the whole field is consumed even when its text ends early.
        BytesInput in(c.bytes + "tail");
        CString s("old");
        ASSERT_OK(in.readFixedString(8, s));
        EXPECT_TRUE(s == c.text) << c.text;
        EXPECT_FALSE(s.isWide());
        EXPECT_EQ(in.pos, 8u);
    }
}

TEST(ByteBuffer, RoundTripWithTwoWrites)
{
    CBuffer buffer("hello", 5);
    RecordingOutput out;
    ASSERT_OK(out.writeBuffer(buffer));
    // The count and the data go out as separate writes, 4 and 5 bytes.
    EXPECT_EQ(out.sizes, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(out.bytes, u32le(5) + "hello");

    BytesInput in(out.bytes);
    // The target starts longer than the record, so a reader that failed to shrink it would leave
    // old bytes behind.
    CBuffer back("something older and longer", 26);
    ASSERT_OK(in.readBuffer(back));
    EXPECT_TRUE(back == buffer);

    RecordingOutput empty;
    ASSERT_OK(empty.writeBuffer(CBuffer()));
    EXPECT_EQ(empty.bytes, u32le(0));
}

// A count taken from the data must not size memory before the bytes are known
// to be there.
TEST(ByteBuffer, CountBeyondTheRemainingBytesFailsBeforeAllocating)
{
    BytesInput in(u32le(0xFFFFFFF0u) + "abcdef");
    CBuffer out("keep", 4);
    EXPECT_ERROR(in.readBuffer(out), "Record of 4294967280 bytes exceeds the 6 bytes left in the stream.");
    EXPECT_EQ(in.pos, 4u);
    // The refusal comes before the target is touched, so its old contents survive.
    EXPECT_TRUE(out == CBuffer("keep", 4));
}

TEST(ByteBuffer, UnknownRemainderGrowsWithTheArrivingData)
{
    BytesInput in(u32le(0xFFFFFFF0u) + std::string(100, 'z'), false);
    CBuffer out;
    EXPECT_ERROR(in.readBuffer(out), "End of test data.");
    // The data claims almost 4 GB but holds 100 bytes; the buffer may have grown by one step of 1
    // MiB at most.
    EXPECT_LE(out.size(), 1u << 20);

    // Several growth steps, contents intact.
    std::string big(3u << 20, '\0');
    // Multiplying by 7 alone repeats every 256 bytes. Adding i / 4096 shifts the values by one per
    // 4096 bytes, so data from a neighbouring block does not match.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 4096);
    BytesInput many(u32le(uint32_t(big.size())) + big, false);
    ASSERT_OK(many.readBuffer(out));
    ASSERT_EQ(out.size(), big.size());
    EXPECT_EQ(std::memcmp(out.data(), big.data(), big.size()), 0);
    // After the count the reads are 1 MiB and then 2 MiB, which together make up the 3 MiB record.
    EXPECT_EQ(many.reads, (std::vector<int32_t>{4, 1 << 20, 2 << 20}));
}

TEST(ByteBuffer, SkipBufferSkipsTheRecordAndChecksItsCount)
{
    BytesInput in(u32le(3) + "abc" + u32le(9) + "12");
    ASSERT_OK(in.skipBuffer());
    // Four count bytes and three data bytes are passed, which puts the second record's count next.
    EXPECT_EQ(in.pos, 7u);
    EXPECT_ERROR(in.skipBuffer(), "Record of 9 bytes exceeds the 2 bytes left in the stream.");
}

TEST(DefaultSkip, ReadsInPiecesOf32768)
{
    BytesInput in(std::string(100000, 's'));
    ASSERT_OK(in.skip(100000));
    // Three full pieces make 98304 bytes and the last one brings the remaining 1696.
    EXPECT_EQ(in.reads, (std::vector<int32_t>{32768, 32768, 32768, 1696}));
    in.reads.clear();
    // Zero and negative counts succeed without reading.
    EXPECT_OK(in.skip(0));
    EXPECT_OK(in.skip(-5));
    EXPECT_TRUE(in.reads.empty());
    EXPECT_ERROR(in.skip(1), "End of test data.");
}

TEST(Numbers, LittleEndianRoundTrip)
{
    RecordingOutput out;
    ASSERT_OK(out.writeU8(0xAB));
    ASSERT_OK(out.writeU16(0x1234));
    ASSERT_OK(out.writeU32(0x11223344u));
    ASSERT_OK(out.writeI32(-2));
    ASSERT_OK(out.writeU64(0x0102030405060708ull));
    ASSERT_OK(out.writeI64(-3));
    ASSERT_OK(out.writeF32(1.5f));
    ASSERT_OK(out.writeF64(1.0));
    // The length is given because the bytes contain zeros: 1 + 2 + 4 + 4 + 8 + 8 + 4 + 8 = 39. The
    // float 1.5 is 0x3FC00000 and the double 1.0 starts with 0x3FF0, both stored low byte first.
    EXPECT_EQ(out.bytes,
              std::string("\xAB"
                          "\x34\x12"
                          "\x44\x33\x22\x11"
                          "\xFE\xFF\xFF\xFF"
                          "\x08\x07\x06\x05\x04\x03\x02\x01"
                          "\xFD\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                          "\x00\x00\xC0\x3F"
                          "\x00\x00\x00\x00\x00\x00\xF0\x3F",
                          39));

    BytesInput in(out.bytes);
    // The stream carries no type marks, so the values must be read in the order and widths in
    // which they were written.
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    uint64_t u64 = 0;
    int64_t i64 = 0;
    float f32 = 0;
    double f64 = 0;
    ASSERT_OK(in.readU8(u8));
    ASSERT_OK(in.readU16(u16));
    ASSERT_OK(in.readU32(u32));
    ASSERT_OK(in.readI32(i32));
    ASSERT_OK(in.readU64(u64));
    ASSERT_OK(in.readI64(i64));
    ASSERT_OK(in.readF32(f32));
    ASSERT_OK(in.readF64(f64));
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(u32, 0x11223344u);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(i64, -3);
    EXPECT_EQ(f32, 1.5f);
    EXPECT_EQ(f64, 1.0);
    EXPECT_ERROR(in.readF64(f64), "End of test data.");
}

// The default writeText stages at most 512 bytes per write.
TEST(DefaultWriteText, StagesInPiecesOf512)
{
    // One text and the write sizes expected for it. The sizes show where the staging area is
    // flushed: a character is not split between two writes.
    struct Case {
        const char* name;
        std::string text8;
        std::vector<uint32_t> text32; // used when text8 is empty
        bool terminator;
        std::vector<int32_t> sizes;
    };
    // After 509 letters the three-byte character would just fill 512 bytes, yet the expected split
    // is 509 and 3. Plain letters may fill the area completely, as the 512-letter text shows.
    std::vector<uint32_t> euroAt509(509, 'a');
    euroAt509.push_back(0x20AC);
    std::vector<uint32_t> asciiTo512(512, 'a');
    const Case cases[] = {
        {"600 ASCII", std::string(600, 'a'), {}, false, {512, 88}},
        {"exactly 512", std::string(512, 'a'), {}, false, {512}},
        {"exactly 512 with terminator", std::string(512, 'a'), {}, true, {512, 1}},
        {"two-byte at 511", std::string(511, 'a') + "\xE9", {}, false, {511, 2}},
        {"two-byte at 510", std::string(510, 'a') + "\xE9", {}, true, {512, 1}},
        {"32-bit multi-byte at 509", "", euroAt509, false, {509, 3}},
        {"32-bit ASCII to 512 with terminator", "", asciiTo512, true, {512, 1}},
        {"empty", "", {}, false, {}},
        {"empty with terminator", "", {}, true, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOutput out;
        CError* error;
        if (!c.text32.empty()) {
            // The code point overload finds the end by a zero unit, so the copy gets one appended.
            std::vector<uint32_t> z(c.text32);
            z.push_back(0);
            // The qualified call bypasses virtual dispatch and runs the base class's own staging.
            error = out.COutputStream::writeText(z.data(), c.terminator);
        } else {
            error = out.COutputStream::writeText(c.text8.c_str(), c.terminator);
        }
        ASSERT_OK(error);
        EXPECT_EQ(out.sizes, c.sizes);
        // The check stands under this condition because the empty text without a terminator writes
        // nothing, and back() on an empty string is undefined.
        if (c.terminator) {
            EXPECT_EQ(out.bytes.back(), '\0');
        }
    }
}

TEST(DefaultWriteText, IntermediateFailureGetsALocationLastOneIsReturnedAsItIs)
{
    // 600 letters go out as 512 and 88, so write 0 is the intermediate piece and write 1 the last.
    const std::string text(600, 'a');
    RecordingOutput first;
    first.failAt = 0;
    CError* error = first.writeText(text.c_str(), false);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->lines.count(), 3); // message, the double's line, the staging's line
    CError::release(error);

    RecordingOutput last;
    last.failAt = 1;
    error = last.writeText(text.c_str(), false);
    ASSERT_NE(error, nullptr);
    // The message and the double's own line; the staging hands on the result of its last write
    // without adding a location.
    EXPECT_EQ(error->lines.count(), 2);
    CError::release(error);
}

// A position stream that reports one given value both as its position and as its size, so the
// limit can be tested without any data.
class FixedPosition : public CPosStream {
public:
    explicit FixedPosition(int64_t v) : value_(v) {}
    CError* getPosition(int64_t& position) override
    {
        position = value_;
        return nullptr;
    }
    CError* setPosition(int64_t) override { return nullptr; }
    CError* getSize(int64_t& size) override
    {
        size = value_;
        return nullptr;
    }

private:
    int64_t value_;
};

TEST(PosStream, ThirtyTwoBitViewsStopAt2GB)
{
    // 2147483647 is the largest value an int32_t holds and must pass; one more would not fit and
    // has to be an error. Position and size share the same message.
    int32_t v = 0;
    FixedPosition below(2147483647);
    ASSERT_OK(below.getPositionInt(v));
    EXPECT_EQ(v, 2147483647);
    ASSERT_OK(below.getSizeInt(v));

    FixedPosition at(2147483648LL);
    EXPECT_ERROR(at.getPositionInt(v), "The size of the stream is above allowed 2 GB.");
    EXPECT_ERROR(at.getSizeInt(v), "The size of the stream is above allowed 2 GB.");
}

} // namespace
} // namespace zel::test
