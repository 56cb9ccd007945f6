/*
 * Exercises the array, buffer, string array and tree map, checking storage behaviour as well as
 * contents: when elements leave the inline slots, what copies and moves leave behind, and whether
 * tree nodes keep their addresses. The tree tests pass their maps to checkTree, which walks the
 * node links and checks colours, parents and black heights. Random sequences use fixed seeds, so a
 * failure repeats, and std::map serves as the reference for expected contents.
 */
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CStringArray.h"
#include "Core/CTreeMap.h"
#include "support/ZelTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

using namespace zel;

namespace {

TEST(Array, GrowthMovesToABlockAtTheFifthStep)
{
    CArray<void*, 8> a;
    std::vector<int32_t> capacities;
    for (intptr_t i = 0; i < 12; ++i) {
        // Storing i + 1 keeps each pointer non-null, so a zeroed slot cannot pass for an element.
        a.add(reinterpret_cast<void*>(i + 1));
        if (capacities.empty() || capacities.back() != a.capacity())
            capacities.push_back(a.capacity());
        if (a.capacity() <= 8) {
            EXPECT_TRUE(a.usesInline());
        }
    }
    // The eighth add finds capacity 7 full and the next step is 12. That is more than the 8 inline
    // slots, so the array moves to a block.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 7, 12}));
    EXPECT_FALSE(a.usesInline());
    for (intptr_t i = 0; i < 12; ++i)
        EXPECT_EQ(a[int32_t(i)], reinterpret_cast<void*>(i + 1));

    // A block-backed array never returns to its inline slots.
    a.resize(3);
    a.setCapacity(4);
    EXPECT_EQ(a.capacity(), 4);
    EXPECT_FALSE(a.usesInline());
    EXPECT_EQ(a[2], reinterpret_cast<void*>(3));
}

TEST(Array, GrowthSequence)
{
    std::vector<int32_t> seen;
    int32_t c = 0;
    while (c < 1010) {
        // Asking for just one more than the current capacity makes each call take a single growth
        // step.
        c = arrayGrownCapacity(c, c + 1);
        seen.push_back(c);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 4, 7, 12, 20, 33, 54, 88, 144, 235, 382, 621, 1010}));
}

TEST(Array, RemoveInsertAndCopy)
{
    CArray<int32_t> a;
    for (int i = 0; i < 20; ++i)
        a.add(i);
    a.removeAt(0);
    a.removeAt(18);
    // After the two removals the array holds 1 to 18. Inserting at 5 puts 100 in front of the 6,
    // which moves to index 6, and brings the count back to 19.
    a.insertAt(5, 100);
    EXPECT_EQ(a.count(), 19);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[5], 100);
    EXPECT_EQ(a[6], 6);
    EXPECT_EQ(a.indexOf(100), 5);
    EXPECT_EQ(a.indexOf(19), -1);

    CArray<int32_t> b(a);
    a[0] = 42;
    EXPECT_EQ(b[0], 1);
    CArray<int32_t> c(std::move(b));
    EXPECT_EQ(c.count(), 19);
    EXPECT_EQ(b.count(), 0);

    struct Rec {
        int64_t a, b;
    };
    CArray<Rec> recs;
    // Rec takes 16 bytes and gets 4 inline slots, so the fifth add below has to move to a block.
    EXPECT_EQ(CArray<Rec>::kInline, 4);
    for (int i = 0; i < 5; ++i)
        recs.add(Rec{i, i * 2});
    EXPECT_FALSE(recs.usesInline());
    EXPECT_EQ(recs[4].b, 8);
}

TEST(Buffer, InlineBlockAndMove)
{
    CBuffer small(64);
    EXPECT_TRUE(small.usesInline());
    for (uint32_t i = 0; i < 64; ++i)
        small[i] = uint8_t(i);
    small.resize(100);
    EXPECT_FALSE(small.usesInline());
    // Leaving the inline storage must carry the old 64 bytes over to the block.
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(small[i], i);

    CBuffer moved(std::move(small));
    EXPECT_EQ(moved.size(), 100u);
    EXPECT_EQ(small.size(), 0u);
    EXPECT_EQ(small.data(), nullptr);

    CBuffer in("abc", 3);
    // An inline buffer has no block to hand over, so its bytes must end up in the target's own
    // inline storage. The source still has to finish empty.
    CBuffer takesInline(std::move(in));
    EXPECT_TRUE(takesInline.usesInline());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(takesInline.data()), 3), "abc");
    EXPECT_EQ(in.size(), 0u);

    CBuffer copy = moved;
    EXPECT_TRUE(copy == moved);
    // Growing may replace the storage that the source pointer refers to, so the bytes must be read
    // before the old block goes. Byte 105 is then a copy of byte 5.
    copy.append(copy.data(), 10); // appending from itself
    EXPECT_EQ(copy.size(), 110u);
    EXPECT_EQ(copy[105], 5);
    EXPECT_EQ(CBuffer::empty().size(), 0u);
}

TEST(StringArray, ResizeAddRemoveAssign)
{
    CStringArray a;
    a.add("one");
    a.add(CString("two"));
    a.addEmpty().append("three");
    a.resize(1);
    EXPECT_EQ(a.count(), 1);
    // Growing back must give empty strings, not the "two" and "three" dropped by the shrink.
    a.resize(3);
    EXPECT_EQ(a.count(), 3);
    EXPECT_TRUE(a[1].isEmpty());
    EXPECT_TRUE(a[2].isEmpty());

    a[2] = "x";
    EXPECT_EQ(a.indexOf(CString("x")), 2);
    EXPECT_TRUE(a.remove(CString("x")));
    EXPECT_FALSE(a.remove(CString("x")));
    a.removeAt(0);
    EXPECT_EQ(a.count(), 1);

    CStringArray ten;
    for (int i = 0; i < 10; ++i)
        ten.add(CString::fromInt(i));
    CStringArray copy(ten);
    EXPECT_EQ(copy.capacity(), 10);
    ten[0] = "changed";
    EXPECT_EQ(copy[0], CString("0"));
    a.assign(copy);
    EXPECT_EQ(a.count(), 10);
    EXPECT_EQ(a[9], CString("9"));
    a.clear();
    EXPECT_EQ(a.count(), 0);
}

// Checks the red-black rules and parent links; returns the black height.
template<typename Node> int checkSubtree(const Node* n, const Node* parent, int depth, int* maxDepth)
{
    // An empty subtree counts as one black level, so a lone red node has black height 1 and a lone
    // black one 2.
    if (n == nullptr)
        return 1;
    EXPECT_EQ(n->parent, parent);
    *maxDepth = std::max(*maxDepth, depth);
    // A red node may not have a red child.
    if (n->red) {
        EXPECT_TRUE(n->left == nullptr || !n->left->red);
        EXPECT_TRUE(n->right == nullptr || !n->right->red);
    }
    int l = checkSubtree(n->left, n, depth + 1, maxDepth);
    int r = checkSubtree(n->right, n, depth + 1, maxDepth);
    // Both sides must have the same black height. With the red rule this keeps the longest path
    // within twice the shortest.
    EXPECT_EQ(l, r);
    return l + (n->red ? 0 : 1);
}

// Checks that the root is black, then the whole tree, and returns the number of levels: 0 for an
// empty map, 1 for a root alone.
template<typename Map> int checkTree(const Map& m)
{
    int maxDepth = 0;
    if (m.root()) {
        EXPECT_EQ(m.root()->red, 0u);
    }
    // The cast gives the null parent a node pointer type, because the template cannot deduce Node
    // from a bare nullptr.
    checkSubtree(m.root(), static_cast<decltype(m.root())>(nullptr), 1, &maxDepth);
    return maxDepth;
}

TEST(TreeMap, AscendingInsertKeepsTreeBalanced)
{
    CTreeMap<int32_t, int32_t> m;
    for (int i = 1; i <= 1000; ++i)
        m.findOrInsert(i)->value = i * 2;
    EXPECT_EQ(m.count(), 1000u);
    // A red-black tree of n nodes has at most 2 * log2(n + 1) levels, about 19.9 for 1000. Without
    // rebalancing, ascending keys would form a chain 1000 deep.
    EXPECT_LE(checkTree(m), 20);
    int expect = 1;
    for (auto& node : m) {
        EXPECT_EQ(node.key, expect);
        EXPECT_EQ(node.value, expect * 2);
        ++expect;
    }
    // descending walk
    int back = 1000;
    for (auto* n = m.last(); n != nullptr; n = decltype(m)::prev(n))
        EXPECT_EQ(n->key, back--);
    // Reaching 0 proves that the backward walk visited all 1000 nodes.
    EXPECT_EQ(back, 0);
}

TEST(TreeMap, StringKeysFindOrInsert)
{
    CTreeMap<CString, CString> m;
    bool inserted = false;
    auto* a = m.findOrInsert(CString("alpha"), &inserted);
    EXPECT_TRUE(inserted);
    EXPECT_TRUE(a->value.isEmpty());
    a->value = "1";
    auto* again = m.findOrInsert(CString("alpha"), &inserted);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(again, a);
    EXPECT_EQ(m.count(), 1u);
    EXPECT_FALSE(m.remove(CString("absent")));
    EXPECT_EQ(m.count(), 1u);

    // embedded zero units still give a total order
    CString withZero("a\0b", 3);
    CString plain("a");
    m[withZero] = "z";
    m[plain] = "p";
    // "alpha" plus the two new keys make 3. A comparison that stopped at the zero unit would merge
    // "a\0b" with "a" and leave 2.
    EXPECT_EQ(m.count(), 3u);
    EXPECT_EQ(*m.lookup(withZero), CString("z"));
    EXPECT_EQ(*m.lookup(plain), CString("p"));

    CTreeMap<CString, CString> copy(m);
    EXPECT_EQ(copy.count(), 3u);
    // The copy must own its nodes, or this write would show in the source map.
    copy[CString("alpha")] = "changed";
    EXPECT_EQ(*m.lookup(CString("alpha")), CString("1"));
}

// A node made ahead of the insert: the insert of its key takes it, a key
// already there or another key leaves it to be freed with the spare (the
// leak checker sees one lost).
TEST(TreeMap, SpareNodeTakenOnlyByTheInsertOfItsKey)
{
    CTreeMap<CString, int32_t> m;
    m[CString("b")] = 2;
    {
        CTreeMap<CString, int32_t>::Spare spare(CString("a"));
        bool inserted = false;
        auto* a = m.findOrInsert(CString("a"), &inserted, &spare);
        EXPECT_TRUE(inserted);
        a->value = 1;
        // Taken: a second insert with it allocates as ever.
        EXPECT_NE(m.findOrInsert(CString("c"), &inserted, &spare), a);
        EXPECT_TRUE(inserted);
    }
    {
        CTreeMap<CString, int32_t>::Spare known(CString("b"));
        // Starts as true so that the false below proves the call wrote the flag.
        bool inserted = true;
        EXPECT_EQ(m.findOrInsert(CString("b"), &inserted, &known)->value, 2);
        EXPECT_FALSE(inserted);
        CTreeMap<CString, int32_t>::Spare other(CString("z"));
        m.findOrInsert(CString("d"), &inserted, &other);
        EXPECT_TRUE(inserted);
    }
    EXPECT_EQ(m.count(), 4u);
    checkTree(m);
    std::string keys;
    for (auto& node : m)
        keys += node.key.toStdString();
    EXPECT_EQ(keys, "abcd");
    EXPECT_EQ(*m.lookup(CString("a")), 1);
    EXPECT_EQ(m.lookup(CString("z")), nullptr);
}

TEST(TreeMap, EraseKeepsNodesInPlaceAndRulesHold)
{
    CTreeMap<int32_t, int32_t> m;
    std::map<int32_t, int32_t*> where;
    for (int i = 0; i < 200; ++i) {
        auto* n = m.findOrInsert(i);
        n->value = i;
        where[i] = &n->value;
    }
    // erase a node with two children: its successor keeps its address
    auto* root = m.root();
    // Only a node with two children makes erase bring in a successor from further down, which is
    // the case under test.
    ASSERT_TRUE(root->left && root->right);
    // The key is read first because the node must not be used after the erase.
    int32_t rootKey = root->key;
    m.erase(root);
    where.erase(rootKey);
    // Reads through the saved addresses. An erase that copied the successor's value into another
    // node would break this.
    for (auto& [k, p] : where)
        EXPECT_EQ(*p, k);
    EXPECT_EQ(m.find(rootKey), nullptr);
    checkTree(m);

    std::mt19937 rng(7);
    std::vector<int32_t> keys;
    for (auto& [k, p] : where)
        keys.push_back(k);
    std::shuffle(keys.begin(), keys.end(), rng);
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_TRUE(m.remove(keys[i]));
        where.erase(keys[i]);
        if (i % 10 == 0) {
            checkTree(m);
            for (auto& [k, p] : where)
                ASSERT_EQ(*p, k);
        }
    }
    EXPECT_EQ(m.count(), 0u);
    EXPECT_EQ(m.root(), nullptr);
}

TEST(TreeMap, RandomisedAgainstStdMap)
{
    std::mt19937 rng(11);
    CTreeMap<uint64_t, int> m;
    std::map<uint64_t, int> ref;
    for (int step = 0; step < 5000; ++step) {
        // Only 300 possible keys over 5000 steps, so overwrites and removals of absent keys come
        // up as well as plain inserts.
        uint64_t k = rng() % 300;
        if (rng() % 3 == 0) {
            EXPECT_EQ(m.remove(k), ref.erase(k) == 1);
        } else {
            m[k] = step;
            ref[k] = step;
        }
    }
    checkTree(m);
    // Stops the test on a mismatch, since the loop below could otherwise step past the end of ref.
    ASSERT_EQ(m.count(), ref.size());
    auto it = ref.begin();
    for (auto& n : m) {
        EXPECT_EQ(n.key, it->first);
        EXPECT_EQ(n.value, it->second);
        ++it;
    }
}

// The counter must outlive each object, as the destructor writes through the pointer.
struct Tracked {
    explicit Tracked(int* c) : counter(c) {}
    virtual ~Tracked() { ++*counter; }
    int* counter;
};

TEST(TreeMap, OwnedValuesAreDeleted)
{
    int destroyed = 0;
    {
        CTreeMapOwned<int32_t, Tracked> m;
        for (int i = 0; i < 5; ++i)
            m[i] = new Tracked(&destroyed);
        m.remove(2);
        EXPECT_EQ(destroyed, 1);
    }
    // The remove deleted one value at once, and the map's destructor deletes the other four.
    EXPECT_EQ(destroyed, 5);
}

TEST(TreeMap, RealAndPointerKeys)
{
    CTreeMap<double, int> m;
    m[0.5] = 1;
    m[-1.25] = 2;
    // Close to 0.5 but still a key of its own: a comparison that cut the difference to an integer
    // would merge the two.
    m[0.5000001] = 3;
    EXPECT_EQ(m.count(), 3u);
    EXPECT_EQ(m.first()->key, -1.25);

    int x[3];
    CTreeMap<int*, int> p;
    // Elements of one array have a known address order, so inserting 2, 0, 1 must iterate as 0, 1,
    // 2.
    p[&x[2]] = 2;
    p[&x[0]] = 0;
    p[&x[1]] = 1;
    int expect = 0;
    for (auto& n : p)
        EXPECT_EQ(n.value, expect++);
}

} // namespace
