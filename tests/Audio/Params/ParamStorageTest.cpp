// Parameter value storage: applying changes, fallback defaults and the
// storage stream.

#include "Audio/ParamStorageFixture.h"
#include "Audio/Params/CAudioParamChange.h"
#include "Audio/Params/CAudioParamStorage.h"
#include "Core/StreamFixtures.h"
#include "support/StreamBytes.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zel::test {
namespace {

// The tests use these stream bytes as a snapshot: two equal strings mean that the groups, values
// and item texts of both states match. Without a group argument every group is written.
std::string saved(const CAudioParamStorage& s, int32_t g = CAudioParamStorage::kAllGroups)
{
    return written([&](COutputStream& out) { return s.save(out, g); });
}

// --- applying changes

TEST(ParamStorage, ChangeOfALaterGroupAddsEmptyGroupsBefore)
{
    CAudioParamStorage s;
    s.resetLayout(kFloat1);
    s.applyChange(Change(kFloat1, 1, 0, {1.0}));
    s.applyChange(Change(kFloat1, 5, 0, {5.0}));
    ASSERT_EQ(s.groupCount(), 6);
    // Groups 2 to 4 exist only so that index 5 can be reached. They have no array, so a reader
    // must go by the element count before using the values pointer.
    for (int32_t g = 2; g <= 4; ++g) {
        EXPECT_EQ(s.elementCount(g), 0) << g;
        EXPECT_EQ(s.groupValues(g), nullptr) << g;
    }
    EXPECT_EQ(group(s, 5), std::vector<double>{5.0});
}

TEST(ParamStorage, SkippedElementsTakeTheirDefaultVectors)
{
    const struct {
        std::vector<double> defaults;
        std::vector<double> expected; // group 0 after the change
    } cases[] = {
        {{10, 11, 20, 21, 30, 31}, {1, 2, 20, 21, 30, 31, 7, 8}}, // vectors 1 and 2
        {{10, 11, 20, 21}, {1, 2, 20, 21, 10, 11, 7, 8}},         // element 2 falls back to vector 0
        {{}, {1, 2, 0, 0, 0, 0, 7, 8}},                           // no defaults: zeros
    };
    for (const auto& c : cases) {
        CAudioParamStorage s;
        s.resetLayout(kFloat2);
        // The size is given in doubles, not in vectors: with element size 2, six doubles make
        // three default vectors.
        s.setDefaults(c.defaults.data(), int32_t(c.defaults.size()), nullptr);
        s.applyChange(Change(kFloat2, 0, 0, {1, 2}));
        // Group 0 holds one element here, so writing element 3 first has to create elements 1 and
        // 2. With four default doubles there are vectors 0 and 1: element 1 takes {20, 21}, and
        // element 2, which has no vector of its own, takes {10, 11}.
        s.applyChange(Change(kFloat2, 0, 3, {7, 8}));
        EXPECT_EQ(group(s, 0), c.expected) << c.defaults.size() << " defaults";
    }
}

TEST(ParamStorage, MissingElementsReadAsDefaultsOrZero)
{
    CAudioParamStorage s;
    s.resetLayout(kFloat1);
    EXPECT_EQ(s.value(0, 0, 0), 0.0); // no group, no defaults
    EXPECT_EQ(s.value(3, 7, 0), 0.0);
    const double defaults[] = {4.0, 5.0};
    s.setDefaults(defaults, 2, nullptr);
    // Reading follows the same rule as filling: element 1 has its own default vector, while
    // element 7 lies past the two vectors and reads vector 0. Group 3 does not have to exist.
    EXPECT_EQ(s.value(3, 1, 0), 5.0);
    EXPECT_EQ(s.value(3, 7, 0), 4.0);
}

TEST(ParamStorage, SetCountTruncatesAndReleasesDroppedItems)
{
    CAudioParamStorage s;
    s.resetLayout(kString);
    s.applyChange(Change(0, 0, {"a", "b", "c", "d"}));
    EXPECT_EQ(s.dataItems().count(), 4u);
    // With the flag the new count is the first element plus the number of values, here 1 + 0, so a
    // change without values cuts the group down to "a".
    s.applyChange(Change(0, 1, {}, /*setCount=*/true));
    EXPECT_EQ(s.elementCount(0), 1);
    EXPECT_EQ(s.dataItems().count(), 1u);
    EXPECT_EQ(texts(s, 0, 1), std::vector<std::string>{"a"});
    // Without the flag the count only grows.
    s.applyChange(Change(0, 0, {"x"}));
    EXPECT_EQ(s.elementCount(0), 1);
    // The item of "a" is released when "x" takes its place; otherwise two items would be counted
    // here.
    EXPECT_EQ(s.dataItems().count(), 1u);
}

TEST(ParamStorage, ChangeOfEveryGroupReinitialisesTheStorage)
{
    CAudioParamStorage s;
    s.resetLayout(kFloat1);
    for (int32_t g = 0; g < 3; ++g)
        s.applyChange(Change(kFloat1, g, 0, {1, 2, 3}));
    // The values become both the new defaults and the new group 0, and groups 1 and 2 are dropped.
    // That is why element 1 of the missing group 4 reads 9 below.
    s.applyChange(Change(kFloat1, CAudioParamChange::kEveryGroup, 0, {8, 9}));
    EXPECT_EQ(s.groupCount(), 1);
    EXPECT_EQ(group(s, 0), (std::vector<double>{8, 9}));
    EXPECT_EQ(s.defaultVectorCount(), 2);
    EXPECT_EQ(s.value(4, 1, 0), 9.0);
}

TEST(ParamStorage, RecordsThatDoNotFitAreIgnored)
{
    CAudioParamStorage fresh;
    // No layout has been set on this storage, and a change does not bring one along: the record is
    // dropped instead of giving the storage its own layout.
    fresh.applyChange(Change(kFloat1, 0, 0, {1.0})); // layout not valid yet
    EXPECT_EQ(fresh.groupCount(), 0);

    CAudioParamStorage s;
    s.resetLayout(kFloat1);
    s.applyChange(Change(kFloat1, 0, 0, {1.0, 2.0}));
    const std::string before = saved(s);
    CAudioParamLayout singleGroup = kFloat1;
    singleGroup.singleGroup = true;
    // In turn: no doubles per element, an unknown data type, a text element of two doubles where
    // an item id takes one, and an element size just above the limit.
    const CAudioParamLayout invalid[] = {{0, ParamDataType::kFloat, false, false},
                                         {1, ParamDataType(3), false, false},
                                         {2, ParamDataType::kString, false, false},
                                         {CAudioParamLayout::kMaxElementSize + 1, ParamDataType::kFloat, false, false}};
    s.applyChange(Change(kFloat2, 0, 0, {5, 6}));  // another element size
    s.applyChange(Change(singleGroup, 0, 0, {5})); // another flag
    s.applyChange(Change(kFloat1, -1, 0, {5}));    // no such group
    // Both limits are exclusive for an index: the first group past the end here, and on the next
    // line a first element that would need one double more than a group may hold.
    s.applyChange(Change(kFloat1, CAudioParamStorage::kMaxGroups, 0, {5}));
    s.applyChange(Change(kFloat1, 0, CAudioParamStorage::kMaxGroupDoubles, {5}));
    Change negative(kFloat1, 0, 0, {5});
    negative.record.elementCount = -1;
    s.applyChange(negative);
    for (const CAudioParamLayout& layout : invalid) {
        // A change of every group replaces all groups, so if one of these layouts were accepted,
        // the values 1 and 2 would be missing from the final comparison.
        Change c(kFloat1, CAudioParamChange::kEveryGroup, 0,
                 std::vector<double>(size_t(layout.elementSize > 0 ? layout.elementSize : 1), 3.0));
        c.record.layout = layout;
        s.applyChange(c);
    }
    EXPECT_EQ(saved(s), before);
    EXPECT_TRUE(s.isLayoutValid());
}

TEST(ParamStorage, TextElementsStopAtTheItemLimit)
{
    CAudioParamStorage s;
    s.resetLayout(kString);
    s.applyChange(Change(0, 0, {"kept"}));
    const std::string before = saved(s);
    // An element at this index would make the group one longer than the limit. The whole record is
    // dropped, and its text must not reach the item list either.
    s.applyChange(Change(0, CAudioParamStorage::kMaxGroupItems, {"far"}));
    EXPECT_EQ(saved(s), before);
    EXPECT_EQ(s.dataItems().count(), 1u);

    // The highest index allowed: the group then holds exactly the maximum number of elements.
    s.applyChange(Change(0, CAudioParamStorage::kMaxGroupItems - 1, {"last"}));
    EXPECT_EQ(s.elementCount(0), CAudioParamStorage::kMaxGroupItems);
}

TEST(ParamStorage, StringDefaultsOwnTheirItems)
{
    CAudioParamStorage s;
    s.resetLayout(kString);
    s.applyChange(Change(0, 0, {"first", "second"}));
    s.setDefaultsFromFirstGroup();
    // Replacing group 0 releases its items but not the defaults' copies.
    s.applyChange(Change(0, 0, {"new"}, /*setCount=*/true));
    // Group 1 does not exist, so these texts are read from the defaults, which shows that their
    // items outlived those of group 0.
    EXPECT_EQ(texts(s, 1, 2), (std::vector<std::string>{"first", "second"}));
    // Element 1 takes default vector 1, "second". Element 2 has no vector among the two, so it
    // falls back to vector 0, "first".
    s.applyChange(Change(0, 3, {"x"})); // elements 1 and 2 filled from the defaults
    EXPECT_EQ(texts(s, 0, 4), (std::vector<std::string>{"new", "second", "first", "x"}));
}

TEST(ParamStorage, ChangeMadeFromItsOwnValuesAndItems)
{
    CAudioParamStorage s;
    s.resetLayout(kFloat1);
    s.applyChange(Change(kFloat1, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Elements 0 to 8 written from 1 to 9: the group grows within its
    // array (written in place, overlapping).
    CAudioParamChange shift;
    shift.layout = kFloat1;
    shift.firstElement = 1;
    shift.elementCount = 9;
    // The address is kept as an integer because the array may be freed when the group moves, and a
    // pointer to freed memory must not be used, even for a comparison.
    const auto array = reinterpret_cast<uintptr_t>(s.groupValues(0));
    // Source and target overlap by eight doubles. A plain copy from front to back would read
    // values it had already overwritten and fill the group with 1.
    shift.values = s.groupValues(0);
    s.applyChange(shift);
    EXPECT_EQ(group(s, 0), (std::vector<double>{1, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.groupValues(0)), array);
    // Elements 0 to 9 written from 3 to 12: past the array's capacity, so
    // the group moves while the values are read.
    shift.firstElement = 3;
    shift.elementCount = 10;
    // Elements 3 to 12 need 13 doubles. The old array must stay alive until the ten values are
    // copied out of it, and elements 0 to 2 keep 1, 1, 2.
    shift.values = s.groupValues(0);
    s.applyChange(shift);
    EXPECT_EQ(group(s, 0), (std::vector<double>{1, 1, 2, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_NE(reinterpret_cast<uintptr_t>(s.groupValues(0)), array);
    // Every group from group 0 itself.
    shift.group = CAudioParamChange::kEveryGroup;
    shift.firstElement = 0;
    shift.elementCount = 2;
    // The change drops the very group its values point into, so they have to be read before that
    // group is released.
    shift.values = s.groupValues(0);
    s.applyChange(shift);
    EXPECT_EQ(group(s, 0), (std::vector<double>{1, 1}));

    CAudioParamStorage t;
    t.resetLayout(kString);
    t.applyChange(Change(0, 0, {"a", "b"}));
    CAudioParamChange swap;
    swap.layout = kString;
    swap.elementCount = 2;
    // A text element is stored as an item id in a double, so these are the ids of "b" and "a" in
    // the storage's own list. Releasing the old items before the new ones are taken would leave
    // the ids without texts.
    const double reversed[] = {t.value(0, 1, 0), t.value(0, 0, 0)};
    swap.values = reversed;
    swap.items = &t.dataItems();
    t.applyChange(swap);
    EXPECT_EQ(texts(t, 0, 2), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(t.dataItems().count(), 2u);
}

// --- storage stream

TEST(ParamStorage, StreamBytesPerDataType)
{
    // Float: element size 2, two groups.
    CAudioParamStorage floats;
    floats.resetLayout(kFloat2);
    floats.applyChange(Change(kFloat2, 0, 0, {1, 2, 3, 4}));
    floats.applyChange(Change(kFloat2, 1, 0, {5, 6}));
    // The header holds version, element size, data type and number of groups. Each group follows
    // as its element count and then its doubles, so 2 is followed by four values.
    const std::string floatBytes =
        Bytes().u32(1).u32(2).u32(0).u32(2).u32(2).f64(1).f64(2).f64(3).f64(4).u32(1).f64(5).f64(6).data;

    // String: element 1 is written first, so the group holds item ids 3 and
    // 2; the stream renumbers them 1 and 2 in the order met.
    CAudioParamStorage strings;
    strings.resetLayout(kString);
    strings.applyChange(Change(0, 1, {"B"}));
    strings.applyChange(Change(0, 0, {"A"}));
    ASSERT_EQ(strings.itemId(0, 0), 3);
    ASSERT_EQ(strings.itemId(0, 1), 2);
    Bytes stringStream;
    stringStream.u32(1).u32(1).u32(1).u32(1);                          // header
    // The list gives the number of items, then for each one its id, its data type and its content.
    // It comes before the groups, whose elements are written as ids into it.
    stringStream.u32(2).u32(1).u32(1).str("A").u32(2).u32(1).str("B"); // data list
    stringStream.u32(2).u32(1).u32(2);                                 // group 0
    const std::string stringBytes = stringStream.data;

    // Raw: one element of three bytes.
    CAudioParamStorage raws;
    raws.resetLayout(kRaw);
    CAudioParamData bytes;
    CBuffer blob("\x01\x02\x03", 3);
    // The id is valid only within this list, so the record must point to the list as well, and the
    // list must live until the change is applied.
    Change raw(kRaw, 0, 0, {double(bytes.addRaw(blob))});
    raw.record.items = &bytes;
    raws.applyChange(raw);
    const std::string rawBytes =
        Bytes().u32(1).u32(1).u32(2).u32(1).u32(1).u32(1).u32(2).u32(3).raw("\x01\x02\x03").u32(1).u32(1).data;

    const struct {
        const char* name;
        const CAudioParamStorage& storage;
        std::string expected;
    } cases[] = {{"float", floats, floatBytes}, {"string", strings, stringBytes}, {"raw", raws, rawBytes}};
    for (const auto& c : cases) {
        const std::string bytesOut = saved(c.storage);
        EXPECT_EQ(bytesOut, c.expected) << c.name;
        // And back: a storage of the same layout reads the same bytes again.
        CAudioParamStorage back;
        // The layout has to be set before loading, because load compares the element size and data
        // type in the stream with it and refuses a difference.
        back.resetLayout(c.storage.layout());
        CMemoryReader in = readerOf(bytesOut);
        ASSERT_OK(back.load(in));
        EXPECT_EQ(saved(back), c.expected) << c.name;
    }
}

TEST(ParamStorage, SavesOneGroup)
{
    CAudioParamStorage s;
    s.resetLayout(kFloat1);
    s.applyChange(Change(kFloat1, 0, 0, {1}));
    s.applyChange(Change(kFloat1, 1, 0, {2, 3}));
    // The group's own index is not written: group 1 appears as the only group of a stream with a
    // group count of 1.
    EXPECT_EQ(saved(s, 1), Bytes().u32(1).u32(1).u32(0).u32(1).u32(2).f64(2).f64(3).data);
    // A group the storage lacks is written empty.
    EXPECT_EQ(saved(s, 7), Bytes().u32(1).u32(1).u32(0).u32(1).u32(0).data);
}

TEST(ParamStorage, LoadReplacesGroupsAndKeepsDefaults)
{
    CAudioParamStorage s;
    s.resetLayout(kString);
    s.applyChange(Change(CAudioParamChange::kEveryGroup, 0, {"default"}));
    s.applyChange(Change(2, 0, {"old"}));
    // The id 9 shows that stream ids need not start at 1 or be consecutive; they only have to
    // match between the data list and the groups.
    const std::string bytes = Bytes().u32(1).u32(1).u32(1).u32(1).u32(1).u32(9).u32(1).str("loaded").u32(1).u32(9).data;
    CMemoryReader in = readerOf(bytes);
    ASSERT_OK(s.load(in));
    EXPECT_EQ(s.groupCount(), 1);
    EXPECT_EQ(texts(s, 0, 1), std::vector<std::string>{"loaded"});
    EXPECT_EQ(texts(s, 1, 1), std::vector<std::string>{"default"});
    // The items of "old" and of group 0's former "default" text are released together with their
    // groups.
    EXPECT_EQ(s.dataItems().count(), 2u); // the default's item and the loaded one
}

// A load that fails leaves the storage exactly as it was.
class ParamStorageLoadFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        floats.resetLayout(kFloat1);
        floats.applyChange(Change(kFloat1, 0, 0, {1, 2}));
        floatsBefore = saved(floats);
        strings.resetLayout(kString);
        strings.applyChange(Change(0, 0, {"kept"}));
        stringsBefore = saved(strings);
    }
    void TearDown() override
    {
        // Both storages are compared after each test, so a test only has to make its load fail.
        EXPECT_EQ(saved(floats), floatsBefore);
        EXPECT_EQ(saved(strings), stringsBefore);
        // Items read before a failure must not stay behind in the list, so their number is checked
        // as well as the saved bytes.
        EXPECT_EQ(strings.dataItems().count(), 1u);
    }
    CError* load(CAudioParamStorage& s, const Bytes& b)
    {
        CMemoryReader in = readerOf(b.data);
        return s.load(in);
    }

    CAudioParamStorage floats, strings;
    std::string floatsBefore, stringsBefore;
};

TEST_F(ParamStorageLoadFailure, Version)
{
    EXPECT_ERROR(load(floats, Bytes().u32(2).u32(1).u32(0).u32(0)), "Unsupported data set version 2.");
}

TEST_F(ParamStorageLoadFailure, Format)
{
    // One differing field is enough to fail: here the element size, below it the data type.
    EXPECT_ERROR(load(floats, Bytes().u32(1).u32(3).u32(0).u32(0)),
                 "Unsupported storage format (esize=3, dtype=0; should be: esize=1, dtype=0).");
    EXPECT_ERROR(load(strings, Bytes().u32(1).u32(1).u32(2).u32(0)),
                 "Unsupported storage format (esize=1, dtype=2; should be: esize=1, dtype=1).");
}

TEST_F(ParamStorageLoadFailure, TruncatedInTheLastGroup)
{
    // Group 0 can be read completely, but group 1 announces two elements and the stream ends after
    // one. The 9 already read must not replace the stored values.
    CError* error = load(floats, Bytes().u32(1).u32(1).u32(0).u32(2).u32(1).f64(9).u32(2).f64(9));
    EXPECT_NE(error, nullptr);
    // The caller owns the returned error, and it is released by hand here because its text is not
    // compared.
    CError::release(error);
}

TEST_F(ParamStorageLoadFailure, IdTheDataListLacks)
{
    EXPECT_ERROR(load(strings, Bytes().u32(1).u32(1).u32(1).u32(1).u32(1).u32(1).u32(1).str("x").u32(2).u32(1).u32(5)),
                 "Data item 5 not found.");
}

TEST_F(ParamStorageLoadFailure, CountsBeyondTheStream)
{
    // Each group needs at least its 4-byte element count, so 1000 groups need 4000 bytes. Below,
    // 1000 doubles of 8 bytes need 8000.
    EXPECT_ERROR(load(floats, Bytes().u32(1).u32(1).u32(0).u32(1000)),
                 "Record of 4000 bytes exceeds the 0 bytes left in the stream.");
    EXPECT_ERROR(load(floats, Bytes().u32(1).u32(1).u32(0).u32(1).u32(1000)),
                 "Record of 8000 bytes exceeds the 0 bytes left in the stream.");
    // The fixed limit is tested before the bytes left, as the message shows.
    EXPECT_ERROR(load(floats, Bytes().u32(1).u32(1).u32(0).u32(0xFFFFFFFF)),
                 "Count 4294967295 in a stored record exceeds the limit 4096.");
}

TEST_F(ParamStorageLoadFailure, BoundsWhereTheStreamCannotTell)
{
    // This stream cannot say how much is left, so the fixed limit alone stops a count one too high
    // before its values are read.
    BytesInput in(Bytes().u32(1).u32(1).u32(0).u32(1).u32(CAudioParamStorage::kMaxGroupDoubles + 1).data,
                  /*knowsRemaining=*/false);
    EXPECT_ERROR(floats.load(in), "Count 1048577 in a stored record exceeds the limit 1048576.");
    // The empty data list comes first, then the element count. Groups of text have a lower limit
    // than groups of doubles.
    BytesInput text(Bytes().u32(1).u32(1).u32(1).u32(1).u32(0).u32(CAudioParamStorage::kMaxGroupItems + 1).data,
                    /*knowsRemaining=*/false);
    EXPECT_ERROR(strings.load(text), "Count 16385 in a stored record exceeds the limit 16384.");
}

} // namespace
} // namespace zel::test
