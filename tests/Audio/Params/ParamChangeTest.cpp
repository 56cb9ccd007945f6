// Change records: their stream form, change nodes, merging and change lists.

#include "Audio/ParamStorageFixture.h"
#include "Audio/Params/CAudioParamChangeList.h"
#include "support/StreamBytes.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zel::test {
namespace {

// Stand-ins for runtime parameters: only their addresses are used.
int paramA, paramB;
// Two separate ints give two distinct non-null keys. The pointers must never be dereferenced,
// since no parameter object lies behind them.
CAudioParam* const kParamA = reinterpret_cast<CAudioParam*>(&paramA);
CAudioParam* const kParamB = reinterpret_cast<CAudioParam*>(&paramB);

// Returns the stream form as a string, which the tests compare byte by byte or feed back to
// readChange().
std::string writtenChange(const CAudioParamChange& change)
{
    return written([&](COutputStream& out) { return CAudioParamStorage::writeChange(change, out); });
}

// --- stream

TEST(ParamChangeStream, FloatRecordBytes)
{
    // Two doubles at element size 2 make one element, so the count in the stream is 1 while two
    // values follow the header.
    Change c(kFloat2, 3, 1, {1.5, 2.5}, /*setCount=*/true);
    c.record.layout.singleElement = true;
    // The header order is group, first element, count, set-count flag, element size, data type and
    // two layout flags; the last flag is the singleElement set above.
    EXPECT_EQ(writtenChange(c), Bytes().i32(3).i32(1).i32(1).u32(1).i32(2).i32(0).u32(0).u32(1).f64(1.5).f64(2.5).data);
}

// Writing renumbers the items: ids 3 and 2 of the record's list go out as 1 and 2, in value order,
// and the data list after them uses the same new ids.
TEST(ParamChangeStream, StringRecordHasIdsBeforeItsDataList)
{
    Change c(CAudioParamChange::kEveryGroup, 0, {"x", "yz"});
    c.items.releaseItem(1); // ids 1 and 2 become 3 and 2 in the record's own list
    c.values[0] = c.items.addString("x");
    Bytes expectedStream;
    expectedStream.i32(9999).i32(0).i32(2).u32(0).i32(1).i32(1).u32(0).u32(0); // header
    expectedStream.u32(1).u32(2);                                              // ids
    expectedStream.u32(2).u32(1).u32(1).str("x").u32(2).u32(1).str("yz");      // data list
    const std::string expected = expectedStream.data;
    const std::string bytes = writtenChange(c);
    EXPECT_EQ(bytes, expected);

    CAudioParamChange read;
    CAudioParamStorage::CValues values;
    CAudioParamData items;
    CMemoryReader in = readerOf(bytes);
    // The record read back does not own its data: it points into values and items, so both must
    // outlive it. The originator is not in the stream and comes from the last argument.
    ASSERT_OK(CAudioParamStorage::readChange(in, read, values, items, &paramB));
    EXPECT_EQ(read.group, CAudioParamChange::kEveryGroup);
    EXPECT_EQ(read.elementCount, 2);
    EXPECT_EQ(read.layout, kString);
    EXPECT_EQ(read.originator, &paramB);
    EXPECT_EQ(read.items, &items);
    ASSERT_EQ(read.values, values.data());
    EXPECT_EQ(items.getString(CAudioParamData::idFromValue(read.values[1])), CString("yz"));
}

TEST(ParamChangeStream, EmptyRecordHasNoValues)
{
    Change c(kFloat1, 0, 4, {}, /*setCount=*/true);
    const std::string bytes = writtenChange(c);
    CAudioParamChange read;
    CAudioParamStorage::CValues values;
    CAudioParamData items;
    CMemoryReader in = readerOf(bytes);
    ASSERT_OK(CAudioParamStorage::readChange(in, read, values, items, nullptr));
    // With a count of 0 the pointer is null rather than the address of an empty array, while the
    // first element and the set-count flag still come through.
    EXPECT_EQ(read.values, nullptr);
    EXPECT_TRUE(read.setCount);
    EXPECT_EQ(read.firstElement, 4);
}

TEST(ParamChangeStream, ReadRefusesDamagedRecordsAndKeepsItsOutputs)
{
    // Builds the eight header fields; the set-count flag and the two layout flags stay 0, as no
    // case here depends on them.
    auto header = [](int32_t group, int32_t first, int32_t count, int32_t esize, int32_t type) {
        return Bytes().i32(group).i32(first).i32(count).u32(0).i32(esize).i32(type).u32(0).u32(0);
    };
    // Each case breaks one rule. Group 4096 and element 1048576 are already past their limits, and
    // 16385 is one more than kMaxGroupItems. The values case claims 1000 elements of one double,
    // 8000 bytes, with none left in the stream. The truncated list announces a text of 5 bytes and
    // holds 2.
    const struct {
        const char* name;
        Bytes bytes;
        std::string message; // "" for any stream error
    } cases[] = {
        {"element size 0", header(0, 0, 1, 0, 0).f64(1),
         "Invalid change record (group 0, first element 0, count 1, esize=0, dtype=0)."},
        {"data type 3", header(0, 0, 1, 1, 3).f64(1),
         "Invalid change record (group 0, first element 0, count 1, esize=1, dtype=3)."},
        {"string of two components", header(0, 0, 1, 2, 1),
         "Invalid change record (group 0, first element 0, count 1, esize=2, dtype=1)."},
        {"negative count", header(0, 0, -1, 1, 0),
         "Invalid change record (group 0, first element 0, count -1, esize=1, dtype=0)."},
        {"negative group", header(-2, 0, 1, 1, 0).f64(1),
         "Invalid change record (group -2, first element 0, count 1, esize=1, dtype=0)."},
        {"group past the limit", header(4096, 0, 1, 1, 0).f64(1),
         "Invalid change record (group 4096, first element 0, count 1, esize=1, dtype=0)."},
        {"first element past the limit", header(0, 1 << 20, 1, 1, 0).f64(1),
         "Invalid change record (group 0, first element 1048576, count 1, esize=1, dtype=0)."},
        {"text item far past the item limit", header(0, 588000, 1, 1, 1).u32(1).u32(1).u32(1).u32(1).str("a"),
         "Invalid change record (group 0, first element 588000, count 1, esize=1, dtype=1)."},
        {"text count past the item limit", header(0, 0, CAudioParamChange::kMaxGroupItems + 1, 1, 2),
         "Invalid change record (group 0, first element 0, count 16385, esize=1, dtype=2)."},
        {"values beyond the stream", header(0, 0, 1000, 1, 0),
         "Record of 8000 bytes exceeds the 0 bytes left in the stream."},
        {"id the list lacks", header(0, 0, 1, 1, 1).u32(3).u32(1).u32(1).u32(1).str("a"), "Data item 3 not found."},
        {"truncated data list", header(0, 0, 1, 1, 1).u32(1).u32(1).u32(1).u32(1).u32(5).raw("ab"), ""},
    };
    for (const auto& c : cases) {
        CAudioParamChange read;
        // The outputs are filled beforehand with 77, one value and one item, so that a partial
        // write by a failing read would show.
        read.group = 77;
        CAudioParamStorage::CValues values;
        values.add(42.0);
        CAudioParamData items;
        items.addString("kept");
        CMemoryReader in = readerOf(c.bytes.data);
        CError* error = CAudioParamStorage::readChange(in, read, values, items, nullptr);
        ASSERT_NE(error, nullptr) << c.name;
        // An empty message means only that some error is required; its text is left open.
        if (!c.message.empty()) {
            EXPECT_EQ(error->message().toStdString(), c.message) << c.name;
        }
        // The caller owns the returned error and releases it after the message has been read.
        CError::release(error);
        EXPECT_EQ(read.group, 77) << c.name;
        EXPECT_EQ(values.count(), 1) << c.name;
        EXPECT_EQ(items.getString(1), CString("kept")) << c.name;
    }
}

// --- nodes and merging

// The float values of a node, element by element.
std::vector<double> nodeValues(const CAudioParamChangeList::CNode& node)
{
    const CAudioParamChange& c = node.change;
    // Null values give an empty vector. For string data the result would be item ids, not texts.
    return c.values ? std::vector<double>(c.values, c.values + c.elementCount * c.layout.elementSize)
                    : std::vector<double>();
}

TEST(ParamChangeNode, CopiesValuesAndItems)
{
    Change c(2, 1, {"a", "b"});
    CAudioParamChangeList::CNode node(kParamA, c);
    // Clearing the source list shows that the node resolves its ids through its own items, so a
    // caller may drop its record once the node is built.
    c.items.clear(); // the node holds copies
    EXPECT_EQ(node.change.items->getString(CAudioParamData::idFromValue(node.change.values[1])), CString("b"));
    EXPECT_EQ(node.change.group, 2);
    EXPECT_EQ(node.param, kParamA);
}

TEST(ParamChangeNode, MergesOverlappingAndTouchingRanges)
{
    // The node starts with elements 2 to 4. Where ranges overlap the newer values win: {10, 11} at
    // 0 replaces only element 2 and yields {10, 11, 2, 3, 4} once placed before it... see the
    // first row, where touching is enough to merge. A refused merge must leave the node as it was.
    const struct {
        int32_t first;
        std::vector<double> values;
        bool merges;
        int32_t mergedFirst;
        std::vector<double> merged;
    } cases[] = {
        {0, {10, 11}, true, 0, {10, 11, 2, 3, 4}},      // covers the start
        {6, {16, 17}, false, 2, {2, 3, 4}},             // element 5 would be a gap
        {5, {15, 16}, true, 2, {2, 3, 4, 15, 16}},      // touching at the end
        {0, {10}, false, 2, {2, 3, 4}},                 // ends before element 2: a gap
        {1, {10, 11}, true, 1, {10, 11, 3, 4}},         // ends where it begins... overlaps one
        {3, {13}, true, 2, {2, 13, 4}},                 // inside
        {1, {1, 2, 3, 4, 5}, true, 1, {1, 2, 3, 4, 5}}, // covers all
    };
    for (const auto& c : cases) {
        // merge() changes the node, so every case gets a new one. The Change passed in dies at the
        // end of the statement, which is fine because the node holds copies.
        CAudioParamChangeList::CNode node(kParamA, Change(kFloat1, 0, 2, {2, 3, 4}));
        EXPECT_EQ(node.merge(Change(kFloat1, 0, c.first, c.values)), c.merges) << c.first;
        EXPECT_EQ(node.change.firstElement, c.mergedFirst) << c.first;
        EXPECT_EQ(nodeValues(node), c.merged) << c.first;
    }
}

TEST(ParamChangeNode, DoesNotMergeAnotherLayout)
{
    CAudioParamChangeList::CNode node(kParamA, Change(kFloat1, 0, 0, {1}));
    EXPECT_FALSE(node.merge(Change(kFloat2, 0, 0, {1, 2})));
    EXPECT_EQ(nodeValues(node), std::vector<double>{1});
}

// Applying a merged node has the effect of applying both records in turn:
// random storages, nodes and newer records under a fixed seed.
TEST(ParamChangeNode, MergedNodeActsLikeBothChanges)
{
    std::mt19937 random(20261212);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    int merged = 0;
    const CAudioParamLayout layouts[] = {kFloat1, kFloat2, kString};
    for (int round = 0; round < 4000; ++round) {
        const CAudioParamLayout layout = layouts[pick(0, 2)];
        // The base marks where a value came from: 1000 for defaults, 2000 for the starting group,
        // 100 for the older change and 200 for the newer. Strings use the same numbers as text.
        auto randomChange = [&](double base) -> std::unique_ptr<Change> {
            // Small ranges make overlaps, touching ranges, gaps and empty changes all frequent;
            // about one change in three also sets the count.
            const int first = pick(0, 7), count = pick(0, 4);
            const bool setCount = pick(0, 2) == 0;
            if (layout.holdsItems()) {
                std::vector<std::string> t;
                for (int i = 0; i < count; ++i)
                    t.push_back(std::to_string(int(base) + i));
                return std::make_unique<Change>(0, first, t, setCount);
            }
            std::vector<double> v(size_t(count * layout.elementSize));
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = base + double(i);
            return std::make_unique<Change>(layout, 0, first, v, setCount);
        };
        // A storage with some defaults and a group 0 of a few elements.
        CAudioParamStorage start;
        // The layout is set first, since the changes applied next carry records of that layout.
        start.resetLayout(layout);
        start.applyChange(*randomChange(1000));
        start.setDefaultsFromFirstGroup();
        start.applyChange(*randomChange(2000));

        const std::unique_ptr<Change> older = randomChange(100), newer = randomChange(200);
        CAudioParamChangeList::CNode node(kParamA, *older);
        // A refused merge says nothing about the property, so the round is skipped; merged counts
        // the rounds that do test it.
        if (!node.merge(*newer))
            continue;
        ++merged;
        CAudioParamStorage both, once;
        both.assign(start);
        once.assign(start);
        both.applyChange(*older);
        both.applyChange(*newer);
        once.applyChange(node.change);
        ASSERT_EQ(both.elementCount(0), once.elementCount(0)) << "round " << round;
        // Strings are compared as texts, because two storages may hold the same text under
        // different ids.
        if (layout.holdsItems())
            ASSERT_EQ(texts(both, 0, both.elementCount(0)), texts(once, 0, once.elementCount(0))) << "round " << round;
        else
            ASSERT_EQ(group(both, 0), group(once, 0)) << "round " << round;
    }
    // Without this check the test would still pass if merge() refused everything.
    EXPECT_GT(merged, 1000); // the property was checked often enough
}

// --- lists

TEST(ParamChangeList, MergeLastTakesTheLastNodeOfTheParameterAndGroup)
{
    CAudioParamChangeList list;
    list.add(kParamA, Change(kFloat1, 1, 0, {1}));
    list.add(kParamB, Change(kFloat1, 1, 0, {2}));
    // B's node is the last in the list, yet the change reaches A's: the search is per parameter
    // and group. Element 1 touches element 0, giving {1, 3}.
    EXPECT_TRUE(list.mergeLast(kParamA, Change(kFloat1, 1, 1, {3})));
    EXPECT_EQ(nodeValues(*list.first()), (std::vector<double>{1, 3}));
    EXPECT_FALSE(list.mergeLast(kParamA, Change(kFloat1, 2, 0, {3}))); // no node of group 2
    // A change for every group does not fold into a node of a single group, even for the same
    // parameter.
    EXPECT_FALSE(list.mergeLast(kParamA, Change(kFloat1, CAudioParamChange::kEveryGroup, 0, {3})));
}

TEST(ParamChangeList, ChangeOfEveryGroupKeepsChangesApart)
{
    CAudioParamChangeList list;
    list.add(kParamA, Change(kFloat1, 1, 0, {1}));
    list.add(kParamA, Change(kFloat1, CAudioParamChange::kEveryGroup, 0, {0}));
    // Folding 2 into the first node would move it ahead of the every-group change, which would
    // then overwrite it with 0.
    EXPECT_FALSE(list.mergeLast(kParamA, Change(kFloat1, 1, 0, {2})));
    list.add(kParamA, Change(kFloat1, 1, 0, {2}));
    // A group 1 node now stands after the every-group change, so merging into it keeps the order;
    // the first node stays at 1.
    EXPECT_TRUE(list.mergeLast(kParamA, Change(kFloat1, 1, 0, {3})));
    EXPECT_EQ(nodeValues(*list.last()), std::vector<double>{3});
    EXPECT_EQ(nodeValues(*list.first()), std::vector<double>{1});
}

TEST(ParamChangeList, AppendMergedFoldsIntoTheLastNodeOfEachParameterAndGroup)
{
    CAudioParamChangeList list, other;
    list.add(kParamA, Change(kFloat1, 0, 0, {1}));
    list.add(kParamB, Change(kFloat1, 0, 0, {2}));
    list.add(kParamB, Change(kFloat1, CAudioParamChange::kEveryGroup, 0, {9}));
    other.add(kParamA, Change(kFloat1, 0, 1, {3})); // merges into A's node
    other.add(kParamB, Change(kFloat1, 0, 1, {4})); // B's every-group node blocks: linked
    other.add(kParamB, Change(kFloat1, 0, 2, {5})); // merges into the node just linked
    other.add(kParamA, Change(kFloat1, 0, 9, {6})); // a gap: linked
    list.appendMerged(other);
    EXPECT_TRUE(other.isEmpty());
    std::vector<std::vector<double>> nodes;
    for (auto* node = list.first(); node != nullptr; node = node->next)
        nodes.push_back(nodeValues(*node));
    // Order matters here: {4, 5} stands after {9}, so B's later values are applied on top of the
    // every-group change, and {6} stays apart because elements 2 to 8 would be a gap.
    EXPECT_EQ(nodes, (std::vector<std::vector<double>>{{1, 3}, {2}, {9}, {4, 5}, {6}}));
}

TEST(ParamChangeList, AppendConcatenates)
{
    CAudioParamChangeList list, other, empty;
    // Appending an empty list to an empty list must leave both usable, as the next steps build on
    // it.
    list.append(empty);
    other.add(kParamA, Change(kFloat1, 0, 0, {1}));
    // Both nodes set the same element, yet append() keeps them separate, unlike appendMerged().
    other.add(kParamA, Change(kFloat1, 0, 0, {2}));
    list.append(other);
    EXPECT_TRUE(other.isEmpty());
    // Adding after append() shows that the list's end moved to the last node taken over; otherwise
    // 3 would not follow 1 and 2.
    list.add(kParamA, Change(kFloat1, 0, 0, {3}));
    std::vector<double> firsts;
    for (auto* node = list.first(); node != nullptr; node = node->next)
        firsts.push_back(node->change.values[0]);
    EXPECT_EQ(firsts, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(list.last()->change.values[0], 3.0);
}

} // namespace
} // namespace zel::test
