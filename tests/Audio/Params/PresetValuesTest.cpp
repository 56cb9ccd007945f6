// A preset's value set in one block: order, lookup, edits, copies and the
// builder, checked against an ordered map of the same entries.

#include "Audio/Params/CAudioPreset.h"
#include "Audio/Params/CAudioPresetValues.h"
#include "Core/CTreeMap.h"
#include "Core/StreamFixtures.h"
#include "support/StreamBytes.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace zel::test {
namespace {

using CModel = CTreeMap<CString, CBuffer>;

CBuffer valueBytes(const std::string& s)
{
    return CBuffer(s.data(), uint32_t(s.size()));
}

// Builds a key in the wide form from its code units, including units that would fit in 8 bits.
CString wideKey(std::initializer_list<uint32_t> units)
{
    CString key;
    // Widening comes before the first unit is added. Without it a key such as "caf" followed by
    // 0xE9 could stay in the 8-bit form, and the tests would no longer compare the two forms of
    // one key.
    key.widen(0);
    for (const uint32_t unit : units)
        key.appendCodePoint(unit);
    return key;
}

// Keys that order by code unit, not by form: prefixes of each other, an empty
// key, 8-bit units above 127, wide units above 255 and one that orders as a
// negative value.
std::vector<CString> keyPool()
{
    // The length is given because the last byte is a single 8-bit unit of the key, not UTF-8 text.
    CString latin("caf\xe9", 4);
    // The test tables name keys by their position in this list, so a new key belongs at the end.
    // Positions 7 and 8 are one key in two forms, which makes 13 positions but 12 distinct keys.
    // The last key needs its explicit length, as it would otherwise end at its zero unit.
    return {CString(""),
            CString("a"),
            CString("ab"),
            CString("abc"),
            CString("b"),
            CString("io-params.in-channel-names"),
            CString("modZDR33.eq-params.gain"),
            latin,
            wideKey({'c', 'a', 'f', 0xE9}), // the same key as `latin`
            wideKey({'c', 'a', 'f', 0x3B1}),
            wideKey({'a', 0x10FFFF}),
            wideKey({0x80000001u, 'x'}),
            CString("a\0b", 3)};
}

// Entries in order: the keys and values an ordered map of CString keys gives.
std::vector<std::pair<CString, std::string>> entriesOf(const CAudioPresetValues& values)
{
    // Keys and values are copied out, so the result stays valid when the set is edited afterwards.
    std::vector<std::pair<CString, std::string>> out;
    for (const CAudioPresetValues::CEntry entry : values)
        out.emplace_back(entry.key(), std::string(reinterpret_cast<const char*>(entry.data()), entry.size()));
    return out;
}

// The same shape as the overload above, so that a set and its model can be compared entry by
// entry.
std::vector<std::pair<CString, std::string>> entriesOf(const CModel& model)
{
    std::vector<std::pair<CString, std::string>> out;
    for (const auto& node : model)
        out.emplace_back(node.key, std::string(reinterpret_cast<const char*>(node.value.data()), node.value.size()));
    return out;
}

// Compares a set with its model in two independent ways: by walking the entries in order and by
// looking up each key of the pool. The walk alone would miss a broken search, and the lookups
// alone would miss a wrong order.
void expectSame(const CAudioPresetValues& values, const CModel& model, const std::string& context)
{
    SCOPED_TRACE(context);
    // This has to be a fatal check, because the loop below indexes the set's entries by the
    // model's size. It ends only this helper, and the calling test goes on.
    ASSERT_EQ(values.count(), model.count());
    EXPECT_EQ(values.isEmpty(), model.count() == 0);
    const auto got = entriesOf(values);
    const auto want = entriesOf(model);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(got[i].first == want[i].first) << "entry " << i << ": " << got[i].first.toStdString();
        EXPECT_EQ(got[i].second, want[i].second) << "entry " << i;
    }
    // Keys that are not in the set are looked up too, so a search that settles on a neighbouring
    // key is caught.
    for (const CString& key : keyPool()) {
        const auto entry = values.find(key);
        const CBuffer* expected = model.lookup(key);
        ASSERT_EQ(entry.has_value(), expected != nullptr) << key.toStdString();
        if (expected != nullptr) {
            EXPECT_EQ(CBuffer(entry->data(), entry->size()), *expected) << key.toStdString();
        }
    }
}

struct COp {
    enum class Kind { kSet, kRemove };
    Kind kind;
    // Position in keyPool(), not a key itself. The value is ignored when the kind is kRemove.
    int key;
    std::string value;
};

TEST(PresetValues, EditsKeepKeyOrderAndLookupLikeAnOrderedMap)
{
    const std::vector<CString> keys = keyPool();
    using K = COp::Kind;
    struct Case {
        const char* name;
        std::vector<COp> ops;
    };
    // The steps of a case run in order on one set. With the two forms of one key, for example,
    // position 7 stores "narrow", position 8 finds the same key and replaces the value, and one
    // entry holding "wide" remains.
    const Case cases[] = {
        {"empty", {}},
        {"descending inserts", {{K::kSet, 4, "4"}, {K::kSet, 3, "3"}, {K::kSet, 2, "2"}, {K::kSet, 1, "1"}}},
        {"prefixes and the empty key", {{K::kSet, 2, "ab"}, {K::kSet, 0, ""}, {K::kSet, 3, "abc"}, {K::kSet, 1, "a"}}},
        {"replace grows and shrinks",
         {{K::kSet, 1, "x"}, {K::kSet, 4, "y"}, {K::kSet, 1, std::string(300, 'z')}, {K::kSet, 4, ""}}},
        {"8-bit and wide forms of one key are one entry", {{K::kSet, 7, "narrow"}, {K::kSet, 8, "wide"}}},
        {"wide units order by value", {{K::kSet, 9, "alpha"}, {K::kSet, 10, "max"}, {K::kSet, 11, "neg"}, {K::kSet, 7, "e"}}},
        {"a key holding a zero unit", {{K::kSet, 12, "z"}, {K::kSet, 1, "a"}, {K::kSet, 2, "ab"}}},
        {"remove first, middle, last and missing",
         {{K::kSet, 1, "1"}, {K::kSet, 2, "2"}, {K::kSet, 3, "3"}, {K::kSet, 4, "4"}, {K::kRemove, 2, ""},
          {K::kRemove, 1, ""}, {K::kRemove, 4, ""}, {K::kRemove, 6, ""}}},
        {"remove the only entry", {{K::kSet, 5, "v"}, {K::kRemove, 5, ""}}},
        {"values of preset size", {{K::kSet, 6, std::string(375, 'g')}, {K::kSet, 5, std::string(54, 'c')}}},
    };
    for (const Case& c : cases) {
        CAudioPresetValues values;
        CModel model;
        for (const COp& op : c.ops) {
            const CString& key = keys[size_t(op.key)];
            if (op.kind == K::kSet) {
                values.set(key, valueBytes(op.value));
                model[key] = valueBytes(op.value);
            } else {
                // The results must agree as well as the contents. Removing position 6 in the table
                // above asks for a key that was never set.
                EXPECT_EQ(values.remove(key), model.remove(key)) << c.name;
            }
        }
        expectSame(values, model, c.name);
    }
}

TEST(PresetValues, RandomEditsMatchAnOrderedMap)
{
    const std::vector<CString> keys = keyPool();
    // A fixed seed gives the same sequence of edits on each run, so a failure can be repeated.
    std::mt19937 random(148);
    CAudioPresetValues values;
    CModel model;
    for (int step = 0; step < 1500; ++step) {
        const CString& key = keys[random() % keys.size()];
        // About one step in four removes. With 13 positions and many more steps, keys are set,
        // replaced and removed again and again, and some removals hit absent keys.
        if (random() % 4 == 0) {
            EXPECT_EQ(values.remove(key), model.remove(key));
        } else {
            // Lengths run from 0 to 89, so replacements grow, shrink and empty values, and the
            // letter changes with the step so that a stale value is noticed.
            const std::string value(random() % 90, char('a' + step % 26));
            values.set(key, valueBytes(value));
            model[key] = valueBytes(value);
        }
        // The full comparison walks and searches everything, so it runs every 50 steps. The step
        // number narrows a failure down to the edits since the last check.
        if (step % 50 == 0)
            expectSame(values, model, "step " + std::to_string(step));
    }
    expectSame(values, model, "end");
}

TEST(PresetValues, BuilderSortsAndKeepsTheValueAppendedLast)
{
    const std::vector<CString> keys = keyPool();
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::string>> appended;
    };
    std::vector<std::pair<int, std::string>> many;
    // Eighty values go round the 13 positions, so each key is appended several times. Position 0
    // is last used at i = 78 and keeps 178 bytes of 'a'. Positions 7 and 8 are one key, so i = 73
    // beats i = 72 and 173 bytes of 'v' remain.
    for (int i = 0; i < 80; ++i)
        many.emplace_back(i % int(keys.size()), std::string(size_t(100 + i), char('a' + i % 26)));
    const Case cases[] = {
        {"nothing", {}},
        {"ascending", {{0, "e"}, {1, "a"}, {2, "ab"}, {4, "b"}, {9, "w"}}},
        {"descending", {{11, "n"}, {10, "m"}, {4, "b"}, {1, "a"}}},
        {"duplicates, last wins", {{1, "1"}, {2, "2"}, {1, "one"}, {2, "two"}, {1, "uno"}}},
        {"a duplicate right after itself", {{3, "x"}, {3, "y"}}},
        {"8-bit and wide forms of one key", {{8, "wide"}, {7, "narrow"}}},
        {"more than the builder holds in place", many},
    };
    for (const Case& c : cases) {
        CAudioPresetValues::CBuilder builder;
        CModel model;
        for (const auto& [key, value] : c.appended) {
            builder.append(keys[size_t(key)], valueBytes(value));
            // Assigning through the map's index lets a later value replace an earlier one, which
            // is the rule the builder has to match.
            model[keys[size_t(key)]] = valueBytes(value);
        }
        CAudioPresetValues values;
        // The target holds an entry that was never appended, so finish must replace the set, not
        // add to it.
        values.set(CString("stale"), valueBytes("x"));
        builder.finish(values);
        expectSame(values, model, c.name);
        // The builder starts over empty.
        builder.finish(values);
        EXPECT_TRUE(values.isEmpty()) << c.name;
    }
}

TEST(PresetValues, CopiesAreEqualAndIndependent)
{
    CAudioPresetValues a;
    a.set(CString("gain"), valueBytes("1"));
    a.set(wideKey({'k', 0x3B1}), valueBytes(std::string(200, 'v')));
    CAudioPresetValues b = a;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.heldBytes(), b.heldBytes());
    b.set(CString("gain"), valueBytes("2"));
    EXPECT_TRUE(a != b);
    // The edit went to the copy alone, and the set it was copied from still holds "1".
    EXPECT_EQ(CBuffer(a.find(CString("gain"))->data(), 1), valueBytes("1"));
    b = a;
    EXPECT_TRUE(a == b);
    // The same entries set in another order make an equal set.
    CAudioPresetValues c;
    // The keys go in the opposite order from the first set. Equality may depend only on the
    // entries, so the order of edits must leave no trace.
    c.set(wideKey({'k', 0x3B1}), valueBytes(std::string(200, 'v')));
    c.set(CString("gain"), valueBytes("1"));
    EXPECT_TRUE(a == c);
    CAudioPresetValues moved = std::move(c);
    EXPECT_TRUE(moved == a);
    // The set promises that a moved-from object is empty, which is more than the language asks of
    // a moved-from object.
    EXPECT_TRUE(c.isEmpty());
    const CAudioPresetValues empty;
    EXPECT_TRUE(empty == CAudioPresetValues());
    EXPECT_FALSE(empty == a);
    EXPECT_EQ(empty.heldBytes(), 0u);
    EXPECT_TRUE(empty.begin() == empty.end());
    // An empty string is a valid key, so an empty set has to report it as absent and not mistake
    // it for a match.
    EXPECT_FALSE(empty.find(CString("")).has_value());
    a.clear();
    // A cleared set must equal one that never held anything.
    EXPECT_TRUE(a == empty);
}

TEST(PresetValues, SettingAValueFromTheSameSetKeepsItsBytes)
{
    CAudioPresetValues values;
    values.set(CString("a"), valueBytes("first"));
    values.set(CString("b"), valueBytes("second"));
    const auto entry = values.find(CString("a"));
    // The bytes being stored lie inside the set itself. Inserting may move its storage, so set has
    // to secure the source bytes before it shifts or frees anything. The entry found above is not
    // used after this call for the same reason.
    values.set(CString("c"), entry->data(), entry->size());
    // Here "a" grows from 5 bytes to 6 while the source is the value of "b", which follows it in
    // key order and may be shifted to make room.
    values.set(CString("a"), values.find(CString("b"))->data(), values.find(CString("b"))->size());
    EXPECT_EQ(entriesOf(values), (std::vector<std::pair<CString, std::string>>{
                                         {CString("a"), "second"}, {CString("b"), "second"}, {CString("c"), "first"}}));
}

TEST(PresetValues, NonAsciiKeysRoundTripThroughThePresetStreamInCodeUnitOrder)
{
    // Keys that are text (a stream string holds no unit beyond U+10FFFF).
    const CString keys[] = {CString(""), CString("abc"), CString("ab"), CString("caf\xe9", 4),
                            wideKey({'c', 'a', 'f', 0x3B1}), wideKey({'a', 0x10FFFF}), CString("b")};
    CAudioPreset p;
    p.name = CString("id:Keys");
    CModel model;
    for (const CString& key : keys) {
        // Each value is the key's own text, so a value that ends up under the wrong key is
        // noticed.
        p.values.set(key, valueBytes(key.toStdString()));
        model[key] = valueBytes(key.toStdString());
    }
    const std::string bytes = written([&](COutputStream& out) { return p.write(out); });
    CAudioPreset read;
    CMemoryReader in = readerOf(bytes);
    ASSERT_OK(read.read(in));
    EXPECT_TRUE(read.values == p.values);
    // Writing the preset again must give the same bytes, which shows that reading kept the order
    // as well as the entries.
    EXPECT_EQ(written([&](COutputStream& out) { return read.write(out); }), bytes);
    expectSame(read.values, model, "read back");
}

} // namespace
} // namespace zel::test
