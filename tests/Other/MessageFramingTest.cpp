// The bytes of interface messages, and the bounds-checked reader every field
// of a message is read through.

#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamData.h"
#include "Core/CBuffer.h"
#include "Core/CStringArray.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/BaseMessageNames.h"
#include "Other/CParamMessageReader.h"
#include "Other/CParamMessageWriter.h"
#include "Other/ClientMessageNames.h"
#include "support/LogCapture.h"
#include "support/MessageLog.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace zel {
namespace {

using test::decodeMessage;
using test::PayloadReader;

std::vector<uint8_t> bytesOf(const CBuffer& b)
{
    return std::vector<uint8_t>(b.data(), b.data() + b.size());
}

// Little-endian test bytes: u32 values and raw text, in order.
struct Bytes {
    std::vector<uint8_t> v;
    // Takes the low byte first whatever the host's byte order: u32(0x14) appends 14 00 00 00.
    // Returning the object lets a whole message be chained in one expression.
    Bytes& u32(uint32_t x)
    {
        for (int i = 0; i < 4; ++i)
            v.push_back(uint8_t(x >> (8 * i)));
        return *this;
    }
    Bytes& text(const std::string& s)
    {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    // The wire form of a string: a four-byte length, then the text without a terminator, so
    // str("one") adds seven bytes.
    Bytes& str(const std::string& s) { return u32(uint32_t(s.size())).text(s); }
};

// The 28 bytes are 4 for the name's length, 20 (0x14) for the name and 4 for the client id, with
// no padding between them.
TEST(MessageFraming, RequestUndoHistoryOfClientOneIs28Bytes)
{
    CBuffer m;
    CParamMessageWriter(basemsg::kRequestUndoHistory).u32(1).finish(m);
    const std::vector<uint8_t> expected = Bytes().u32(0x14).text("request-undo-history").u32(1).v;
    EXPECT_EQ(bytesOf(m), expected);
    EXPECT_EQ(m.size(), 28u);
}

TEST(MessageFraming, UpdateParamWithOneValueIs60BytesAndStaysInline)
{
    const double value = 0.25;
    CAudioParamChange change;
    change.group = 2;
    change.elementCount = 1;
    change.values = &value;
    CParamMessageWriter writer(clientmsg::kUpdateParam);
    // The record writes itself into the writer's own stream, and keep() takes the result of that
    // write. C++17 evaluates the object a member is called on before the call's arguments, so the
    // id is in place before change.write() runs; older rules would leave the order open.
    writer.u32(0x00010003).keep(change.write(writer.stream()));
    CBuffer m;
    writer.finish(m);

    ASSERT_EQ(m.size(), 60u); // 16 name + 4 id + 32 header + 8 value
    EXPECT_TRUE(m.usesInline());
    const test::LoggedMessage decoded = decodeMessage(m);
    EXPECT_EQ(decoded.name, "update-param");
    PayloadReader p(decoded);
    EXPECT_EQ(p.u32(), 0x00010003u);
    // In wire order: group 2, first element 0, one element, set-count 0, element size 1, data type
    // 0 and the two layout flags. Eight fields of four bytes make the 32-byte header.
    const uint32_t header[8] = {2, 0, 1, 0, 1, 0, 0, 0};
    for (uint32_t field : header)
        EXPECT_EQ(p.u32(), field);
    EXPECT_EQ(p.f64(), 0.25);
    EXPECT_TRUE(p.atEnd());
}

TEST(MessageFraming, LargerMessagesLeaveTheInlineArea)
{
    CBuffer m;
    CParamMessageWriter(clientmsg::kUpdateRegistry).string(CString(std::string(60, 'n').c_str())).finish(m);
    // 83 bytes in all. Together with the 60-byte update above this brackets the inline capacity:
    // 60 still fits and 83 does not.
    EXPECT_EQ(m.size(), 4u + 15u + 4u + 60u);
    EXPECT_FALSE(m.usesInline());
}

TEST(MessageFraming, MessagesBeyondTheWritersStageKeepEveryFieldInOrder)
{
    // Fields of every size across the stage's end and the sequence
    // buffer's first block.
    const std::string text(3000, 't');
    CParamMessageWriter writer(clientmsg::kUpdateRegistry);
    Bytes expected;
    expected.str("update-registry");
    for (uint32_t i = 0; i < 70; ++i) {
        writer.u32(i);
        expected.u32(i);
    }
    writer.string(CString(text.c_str())).f64(-1.5).i32(-2);
    expected.str(text);
    const double half = -1.5;
    // The double's bytes are taken in host order, while Bytes::u32 builds little-endian ones by
    // shifting, so this expectation fits a little-endian host.
    const uint8_t* h = reinterpret_cast<const uint8_t*>(&half);
    expected.v.insert(expected.v.end(), h, h + 8);
    expected.u32(0xFFFFFFFE);
    // size() already counts the name, its length prefix included, before finish() has run.
    EXPECT_EQ(writer.size(), uint32_t(expected.v.size()));
    CBuffer m;
    writer.finish(m);
    EXPECT_EQ(bytesOf(m), expected.v);

    // The writer starts over inside its stage.
    writer.u32(2);
    // Four bytes and not 23: the name went out with the first message and is not written again, so
    // a reused writer starts with bare fields.
    EXPECT_EQ(writer.size(), 4u);
    CBuffer next;
    writer.finish(next);
    EXPECT_EQ(bytesOf(next), Bytes().u32(2).v);
    EXPECT_TRUE(next.usesInline());
}

// The writer copies float records in directly; the bytes must be those of
// the record's own writer, and other records go through it.
TEST(MessageFraming, ChangeRecordsAreWrittenAsTheirOwnWriterWritesThem)
{
    CAudioParamData items;
    // String values travel as doubles: each is the number addString() returned for its text, and
    // the record gets the table itself through its items pointer. A braced list is evaluated left
    // to right, so "a" is added before "bc".
    const double texts[] = {double(items.addString(CString("a"))), double(items.addString(CString("bc")))};
    const double numbers[] = {0.25, -3.0, 7.5, 1e300};
    struct Case {
        const char* label;
        CAudioParamChange record;
    };
    // The record only points at its values and items, so numbers, texts and items have to outlive
    // the cases built here.
    auto make = [&](int32_t group, int32_t first, int32_t count, bool setCount, CAudioParamLayout layout,
                    const double* values) {
        CAudioParamChange c;
        c.group = group;
        c.firstElement = first;
        c.elementCount = count;
        c.setCount = setCount;
        c.layout = layout;
        c.values = values;
        c.items = &items;
        return c;
    };
    // The pairs case uses all four numbers, two elements of two values each. The case without
    // values has a null pointer, which a count of 0 permits.
    const Case cases[] = {
        {"one value", make(0, 0, 1, false, {1, ParamDataType::kFloat, false, false}, numbers)},
        {"every group, pairs", make(9999, 0, 2, true, {2, ParamDataType::kFloat, true, true}, numbers)},
        {"no values", make(3, 5, 0, false, {1, ParamDataType::kFloat, false, true}, nullptr)},
        {"strings", make(1, 0, 2, false, {1, ParamDataType::kString, false, false}, texts)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CWriteSeqBuffer direct;
        ASSERT_OK(c.record.write(direct));
        CBuffer expected;
        direct.detachData(expected);
        CParamMessageWriter writer(clientmsg::kUpdateParam);
        writer.change(c.record);
        CBuffer message;
        writer.finish(message);
        // Decoding takes the name off, which leaves just the record to compare with the reference
        // bytes.
        const std::vector<uint8_t> payload = decodeMessage(message).payload;
        EXPECT_EQ(payload, bytesOf(expected));
    }
}

TEST(MessageFraming, AnInvalidChangeRecordIsLoggedAndLeftOut)
{
    test::LogCapture log;
    CAudioParamChange invalid;
    invalid.elementCount = 2; // values missing
    invalid.layout = {1, ParamDataType::kFloat, false, false};
    CParamMessageWriter writer(clientmsg::kUpdateParam);
    // The record is refused as a whole. The four payload bytes that remain are this u32; if part
    // of a header stayed behind it, a reader would take that for a change.
    writer.u32(1).change(invalid);
    CBuffer message;
    writer.finish(message);
    EXPECT_EQ(decodeMessage(message).payload.size(), 4u);
    EXPECT_FALSE(log.texts.empty());
}

TEST(MessageFraming, AFailedWriteIsLoggedAndTheMessageGoesOutAsFarAsWritten)
{
    test::LogCapture log;
    CBuffer m;
    const std::string tooLong(CInputStream::kMaxStringBytes + 1, 'x');
    // The chain carries on after the refused string, which is one byte over the limit of 61440.
    // Not even its length prefix may be written, so 8 directly follows 7 in the payload.
    CParamMessageWriter(clientmsg::kUpdateRegistry).u32(7).string(CString(tooLong.c_str())).u32(8).finish(m);

    const test::LoggedMessage decoded = decodeMessage(m);
    EXPECT_EQ(decoded.name, "update-registry");
    EXPECT_EQ(decoded.payload, Bytes().u32(7).u32(8).v); // the refused string left out, nothing else
    ASSERT_FALSE(log.texts.empty());
    EXPECT_EQ(log.texts[0], "String length 61441 too long in readString().");
}

// finish() empties the writer as it hands over the bytes. The name is written once per writer, so
// the first message holds 22 bytes and the second none.
TEST(MessageFraming, FinishStartsAnEmptyMessage)
{
    CParamMessageWriter writer(basemsg::kUnlistenParam);
    writer.u32(5);
    CBuffer first, second;
    writer.finish(first);
    writer.finish(second);
    EXPECT_EQ(first.size(), 4u + 14u + 4u);
    EXPECT_EQ(second.size(), 0u);
}

// Every malformed field fails with its reason and leaves the position where
// the field began, so that nothing after it is taken for read.
TEST(MessageReader, MalformedFieldsFailWithoutMovingOn)
{
    struct Case {
        const char* label;
        std::vector<uint8_t> bytes;
        std::function<CError*(CParamMessageReader&)> read;
        const char* message;
    };
    CString s;
    CStringArray list;
    uint32_t n = 0;
    bool flag = false;
    // Counts are weighed against the bytes left before any record is read. 0x40000000 records of 4
    // bytes are 4294967296, which would wrap to 0 in 32 bits, so the product must be wider. Three
    // strings need at least three length prefixes, 12 bytes, but 10 remain. The list cut in its
    // last string passes that check (8 of 16) and fails only at the 9-byte string.
    const Case cases[] = {
        {"short u32",
         {1, 2, 3},
         [&](CParamMessageReader& r) { return r.readU32(n); },
         "Premature end of memory resource while reading (pos 0, count 4, size 3)."},
        {"short flag",
         {1},
         [&](CParamMessageReader& r) { return r.readFlag(flag); },
         "Premature end of memory resource while reading (pos 0, count 4, size 1)."},
        {"name longer than the message", Bytes().u32(10).text("abcde").v,
         [&](CParamMessageReader& r) { return r.readName(s); },
         "Record of 10 bytes exceeds the 5 bytes left in the stream."},
        // Refused by its count alone: the 61441 bytes are not there at all.
        {"string above 61440 bytes", Bytes().u32(61441).v, [&](CParamMessageReader& r) { return r.readString(s); },
         "String length 61441 too long in readString()."},
        {"count beyond the bytes left", Bytes().u32(0x40000000).u32(0).u32(0).v,
         [&](CParamMessageReader& r) { return r.readCount(n, 4); },
         "Record of 4294967296 bytes exceeds the 8 bytes left in the stream."},
        {"count of 8-byte records", Bytes().u32(2).u32(0).u32(0).u32(0).v,
         [&](CParamMessageReader& r) { return r.readCount(n, 8); },
         "Record of 16 bytes exceeds the 12 bytes left in the stream."},
        {"string list count beyond the bytes left", Bytes().u32(3).str("a").str("b").v,
         [&](CParamMessageReader& r) { return r.readStrings(list); },
         "Record of 12 bytes exceeds the 10 bytes left in the stream."},
        {"string list cut inside its last string", Bytes().u32(2).str("first").u32(9).text("sec").v,
         [&](CParamMessageReader& r) { return r.readStrings(list); },
         "Record of 9 bytes exceeds the 3 bytes left in the stream."},
    };
    for (const Case& c : cases) {
        CParamMessageReader reader(c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_ERROR(c.read(reader), c.message) << c.label;
        // For the lists too, position 0 is the start of the whole field: strings already read are
        // given back along with the count.
        EXPECT_EQ(reader.position(), 0u) << c.label;
    }
}

TEST(MessageReader, AStringListReplacesItsTargetOnlyWhenComplete)
{
    CStringArray titles;
    titles.add("kept");
    // The count check passes, 8 bytes of prefixes against 13 left, and "one" can be read before
    // the second string fails. Even so the target must not show a partial list.
    const std::vector<uint8_t> cut = Bytes().u32(2).str("one").u32(5).text("tw").v;
    CParamMessageReader bad(cut.data(), uint32_t(cut.size()));
    EXPECT_ANY_ERROR(bad.readStrings(titles));
    ASSERT_EQ(titles.count(), 1);
    EXPECT_EQ(titles[0], "kept");

    const std::vector<uint8_t> whole = Bytes().u32(2).str("one").str("two").u32(99).v;
    CParamMessageReader good(whole.data(), uint32_t(whole.size()));
    ASSERT_OK(good.readStrings(titles));
    ASSERT_EQ(titles.count(), 2);
    EXPECT_EQ(titles[0], "one");
    EXPECT_EQ(titles[1], "two");
    uint32_t next = 0;
    ASSERT_OK(good.readU32(next));
    EXPECT_EQ(next, 99u);

    // A count of 0 is a complete list, so it empties the target instead of leaving it alone.
    const std::vector<uint8_t> none = Bytes().u32(0).v;
    CParamMessageReader empty(none.data(), uint32_t(none.size()));
    ASSERT_OK(empty.readStrings(titles));
    EXPECT_EQ(titles.count(), 0);
}

TEST(MessageReader, PointsAtAMessageFromAPosition)
{
    const std::vector<uint8_t> m = Bytes().str("listen-param").u32(1).u32(0).v;
    CParamMessageReader reader;
    uint32_t value = 0;
    EXPECT_ANY_ERROR(reader.readU32(value)); // pointed at nothing yet

    // Position 16 lies behind the name, 4 bytes of length and 12 of text, so reading starts at the
    // first field.
    reader.point(m.data(), uint32_t(m.size()), 16);
    ASSERT_OK(reader.readU32(value));
    EXPECT_EQ(value, 1u);
    bool flag = true;
    ASSERT_OK(reader.readFlag(flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(reader.bytesLeft(), 0u);

    reader.point(m.data(), uint32_t(m.size()));
    CString name;
    ASSERT_OK(reader.readName(name));
    EXPECT_EQ(name, "listen-param");

    reader.point(m.data(), uint32_t(m.size()), 1000); // clamped to the end
    EXPECT_EQ(reader.position(), reader.size());
}

} // namespace
} // namespace zel
