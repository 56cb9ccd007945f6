// Data list of string and raw parameter values: ids, item classes and the
// data-list stream.

#include "Audio/Params/CAudioParamData.h"
#include "Audio/Params/CAudioParamDataItemRaw.h"
#include "Audio/Params/CAudioParamDataItemString.h"
#include "Core/CBuffer.h"
#include "Core/StreamFixtures.h"
#include "support/StreamBytes.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zel::test {
namespace {

// A data-list stream of text items.
Bytes textList(std::initializer_list<std::pair<uint32_t, std::string>> items)
{
    Bytes b;
    // The layout is the item count, then for each item its id, its class (1 for text, 2 for raw)
    // and its content.
    b.u32(uint32_t(items.size()));
    for (const auto& [id, text] : items)
        b.u32(id).u32(1).str(text);
    return b;
}

TEST(ParamData, IdsGrowAndAreNotReused)
{
    CAudioParamData list;
    EXPECT_EQ(list.addString("a"), 1);
    EXPECT_EQ(list.addString("b"), 2);
    EXPECT_EQ(list.addString("c"), 3);
    list.releaseItem(2);
    list.releaseItem(42); // missing: nothing happens
    // Id 2 is free again but is not handed out, so an id kept elsewhere cannot come to mean
    // another item.
    EXPECT_EQ(list.addString("d"), 4);
    EXPECT_EQ(list.count(), 3u);
    list.clear();
    // clear() also resets the counter. Raw and text items draw their ids from the same one.
    EXPECT_EQ(list.addEmptyRaw(), 1);
}

TEST(ParamData, LoadContinuesAfterTheLargestId)
{
    // The larger id is stored first, so continuing after the last item read would give 6 instead
    // of 10.
    const Bytes b = textList({{9, "nine"}, {5, "five"}});
    CMemoryReader in = readerOf(b.data);
    CAudioParamData list;
    ASSERT_OK(list.load(in));
    EXPECT_EQ(list.getString(5), CString("five"));
    EXPECT_EQ(list.getString(9), CString("nine"));
    EXPECT_EQ(list.addString("x"), 10);
}

TEST(ParamData, AssignTakesTheCounterAndTheIds)
{
    CAudioParamData source;
    for (int i = 0; i < 7; ++i)
        source.addString(CString::fromInt(i + 1));
    // Leaves ids 2 and 5, whose texts equal their ids, while the counter of the source has already
    // passed 7.
    for (int id : {1, 3, 4, 6, 7})
        source.releaseItem(id);
    CAudioParamData copy;
    copy.addString("old");
    copy.assign(source);
    EXPECT_EQ(copy.count(), 2u);
    EXPECT_EQ(copy.getString(2), CString("2"));
    EXPECT_EQ(copy.getString(5), CString("5"));
    // The counter is copied, not worked out from the items: the largest id left is 5, which would
    // have given 6.
    EXPECT_EQ(copy.addString("new"), 8);
}

TEST(ParamData, LookupOfTheOtherClassGivesEmptyValues)
{
    CAudioParamData list;
    CBuffer bytes("xyz", 3);
    const int32_t raw = list.addRaw(bytes);
    const int32_t text = list.addString("text");
    EXPECT_TRUE(bytes.isEmpty()); // the bytes moved into the item
    EXPECT_EQ(list.getRaw(raw).size(), 3u);
    // A lookup with the wrong class looks the same as one for the missing id 99, so an empty
    // result does not tell the caller which it was.
    EXPECT_TRUE(list.getString(raw).isEmpty());
    EXPECT_TRUE(list.getRaw(text).isEmpty());
    EXPECT_TRUE(list.getString(99).isEmpty());
}

TEST(ParamData, SaveWritesItemsInIdOrder)
{
    CAudioParamData list;
    list.addEmptyRaw();
    CBuffer bytes("\x01\x02", 2);
    list.addRaw(bytes);
    list.addString("hi");
    // Drops the first of ids 1 to 3, so the stored count must be that of the items left, and these
    // keep ids 2 and 3.
    list.releaseItem(1);
    const std::string expected =
        Bytes().u32(2).u32(2).u32(2).u32(2).raw(std::string("\x01\x02", 2)).u32(3).u32(1).str("hi").data;
    EXPECT_EQ(written([&](COutputStream& out) { return list.save(out); }), expected);
}

TEST(ParamData, StoredTextOfOneBlankReadsAsEmpty)
{
    const struct {
        std::string stored;
        // Just the exact text of one blank is turned into an empty one; two blanks or a leading
        // blank are kept as stored.
        std::string read;
    } cases[] = {{" ", ""}, {"", ""}, {"  ", "  "}, {" a", " a"}, {"text", "text"}};
    for (const auto& c : cases) {
        const Bytes b = textList({{1, c.stored}});
        CMemoryReader in = readerOf(b.data);
        CAudioParamData list;
        ASSERT_OK(list.load(in));
        EXPECT_EQ(list.getString(1).toStdString(), c.read) << "stored \"" << c.stored << '"';
    }
}

TEST(ParamData, RawItemsUpTo64BytesStayInline)
{
    // 64 bytes is the largest size kept inside the item, and 65 the first that is not.
    for (uint32_t size : {64u, 65u}) {
        const Bytes b = Bytes().u32(1).u32(7).u32(2).u32(size).raw(std::string(size, 'r'));
        CMemoryReader in = readerOf(b.data);
        CAudioParamData list;
        ASSERT_OK(list.load(in));
        // The cast relies on the stream above, which stores id 7 with class 2, the raw class.
        const auto* item = static_cast<const CAudioParamDataItemRaw*>(list.find(7));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->bytes.size(), size);
        EXPECT_EQ(item->bytes.usesInline(), size <= 64) << size;
    }
}

// A failed load leaves the list as it was.
class ParamDataLoadFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.addString("kept");
        list.addString("too");
    }
    void expectUnchanged()
    {
        EXPECT_EQ(list.count(), 2u);
        EXPECT_EQ(list.getString(1), CString("kept"));
        // Shows that the id counter survived too. It adds an item, so a second call in the same
        // test would fail on the count.
        EXPECT_EQ(list.addString("next"), 3);
    }
    CAudioParamData list;
};

TEST_F(ParamDataLoadFailure, UnknownTypeNamesTheType)
{
    // The first item is valid and has the id of "kept". It must not reach the list when the second
    // item turns out to have class 3.
    const Bytes b = Bytes().u32(2).u32(1).u32(1).str("a").u32(2).u32(3).u32(0);
    CMemoryReader in = readerOf(b.data);
    EXPECT_ERROR(list.load(in), "Unknown data type 3 encountered");
    expectUnchanged();
}

TEST_F(ParamDataLoadFailure, IdsOutsideOneTo2Pow30AreRefused)
{
    // Zero, one past the upper bound, and a value that would be -1 as a signed 32-bit id.
    for (uint32_t id : {0u, (1u << 30) + 1, 0xFFFFFFFFu}) {
        const Bytes b = textList({{id, "x"}});
        CMemoryReader in = readerOf(b.data);
        EXPECT_ERROR(list.load(in), "Invalid data item id " + std::to_string(id) + " encountered.");
    }
    expectUnchanged();
    // The bound itself is accepted, and the counter goes on from there.
    const Bytes b = textList({{1u << 30, "top"}});
    CMemoryReader in = readerOf(b.data);
    CAudioParamData top;
    ASSERT_OK(top.load(in));
    EXPECT_EQ(top.addString("next"), (1 << 30) + 1);
}

TEST_F(ParamDataLoadFailure, CountsBeyondTheStreamAreRefusedBeforeReading)
{
    // 2^32 - 1 items in a 4-byte stream; a raw size beyond the bytes left.
    const Bytes count = Bytes().u32(0xFFFFFFFFu);
    CMemoryReader in = readerOf(count.data);
    // Each item needs at least 12 bytes, and 4294967295 * 12 = 51539607540. The product exceeds 32
    // bits, so it has to be computed in a wider type to be refused.
    EXPECT_ERROR(list.load(in), "Record of 51539607540 bytes exceeds the 0 bytes left in the stream.");
    const Bytes size = Bytes().u32(1).u32(1).u32(2).u32(0x7FFFFFFF);
    CMemoryReader in2 = readerOf(size.data);
    CError* error = list.load(in2);
    ASSERT_NE(error, nullptr);
    CError::release(error);
    expectUnchanged();
}

TEST_F(ParamDataLoadFailure, ItemCountIsBoundedWhereTheStreamCannotTell)
{
    // This input does not say how many bytes remain, so the size check cannot apply and the fixed
    // limit of 2^20 items has to stop the load.
    BytesInput in(Bytes().u32(CAudioParamData::kMaxStoredItems + 1).data, /*knowsRemaining=*/false);
    EXPECT_ERROR(list.load(in), "Count 1048577 in a stored record exceeds the limit 1048576.");
    expectUnchanged();
}

TEST_F(ParamDataLoadFailure, TruncatedStream)
{
    const Bytes b = textList({{1, "a"}, {2, "bcdef"}});
    // The cut falls inside the second text, so the first item is read completely and must still be
    // dropped.
    const std::string cut = b.data.substr(0, b.size() - 2);
    CMemoryReader in = readerOf(cut);
    CError* error = list.load(in);
    EXPECT_NE(error, nullptr);
    CError::release(error);
    expectUnchanged();
}

TEST(ParamData, CopyItemOfAMissingIdIsAFormatError)
{
    CAudioParamData source, target;
    source.addString("s");
    int32_t id = -1;
    EXPECT_ERROR(target.copyItem(7, source, id), "Data item 7 not found.");
    // The output id is left alone when the copy fails.
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(target.isEmpty());
    ASSERT_OK(target.copyItem(1, source, id));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(target.getString(1), CString("s"));
}

TEST(ParamData, IdFromValueRoundsHalfAwayAndRefusesNonIds)
{
    // Halves go away from zero on both sides, and a negative result is returned as it is.
    EXPECT_EQ(CAudioParamData::idFromValue(2.5), 3);
    EXPECT_EQ(CAudioParamData::idFromValue(-2.5), -3);
    EXPECT_EQ(CAudioParamData::idFromValue(2.49), 2);
    // Converting a value beyond the int range, or NaN, to an integer is undefined in C++, so both
    // must be caught before the conversion.
    EXPECT_EQ(CAudioParamData::idFromValue(1e12), CAudioParamData::kNoItem);
    EXPECT_EQ(CAudioParamData::idFromValue(std::nan("")), CAudioParamData::kNoItem);
}

} // namespace
} // namespace zel::test
