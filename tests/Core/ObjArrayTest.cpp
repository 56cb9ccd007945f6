/*
 * Checks an array that hands out pointers to its elements: how its capacity grows, when it leaves
 * its inline slots, and that appending copies elements. Elements hold strings, so a shared or
 * badly moved one would show in its values.
 */
#include "Core/CObjArray.h"
#include "Core/CString.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zel;

namespace {

// Like the plug-in information entries: three strings and a 64-bit field.
struct InfoEntry {
    CString name;
    CString value;
    CString link;
    int64_t flags = 0;
};

TEST(ObjArray, AddGrowsByTheArrayRuleAndLeavesTheInlineSlotsAtTheEighth)
{
    CObjArray<InfoEntry> a;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 10; ++i) {
        InfoEntry* e = a.add();
        EXPECT_TRUE(e->name.isEmpty());
        EXPECT_EQ(e->flags, 0);
        e->name = CString::fromInt(i);
        capacities.push_back(a.capacity());
        // Seven elements still fit inline; the next add moves to separate storage.
        if (i == 6) {
            EXPECT_TRUE(a.usesInline());
        }
    }
    // A full array of n grows to 8/5 of n, rounded down, plus 1: 4 gives 7, and 7 gives 12.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 7, 7, 7, 12, 12, 12}));
    EXPECT_FALSE(a.usesInline());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a[i]->name, CString::fromInt(i));
}

TEST(ObjArray, AppendCopiesAfterOneCapacityChange)
{
    CObjArray<InfoEntry> a;
    CObjArray<InfoEntry> empty;
    for (int i = 0; i < 7; ++i)
        a.add()->flags = i;
    ASSERT_EQ(a.capacity(), 7);
    a.append(empty);
    EXPECT_EQ(a.count(), 7);
    EXPECT_EQ(a.capacity(), 7);

    CObjArray<InfoEntry> b;
    for (int i = 0; i < 3; ++i) {
        InfoEntry* e = b.add();
        e->flags = 100 + i;
        e->value = "v";
    }
    a.append(b);
    EXPECT_EQ(a.count(), 10);
    // Ten elements are needed and 7 fit, so one growth step to 12 is enough.
    EXPECT_EQ(a.capacity(), 12);
    EXPECT_EQ(a[7]->flags, 100);
    EXPECT_EQ(a[9]->flags, 102);
    // copies, not shared elements
    EXPECT_NE(a[7], b[0]);
    b[0]->value = "changed";
    EXPECT_EQ(a[7]->value, "v");

    a.removeAt(0);
    EXPECT_EQ(a.count(), 9);
    // The later elements moved down by one.
    EXPECT_EQ(a[0]->flags, 1);
}

} // namespace
