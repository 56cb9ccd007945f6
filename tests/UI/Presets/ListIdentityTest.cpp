// A list's chosen row found again after the list changed: by key, among
// equal keys by order, by name when the content was overwritten, else a
// neighbour (the following rows first) or nothing.
#include "UI/Presets/CListIdentity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zel;

namespace {

// "A" is the item A with content 0; "A*" the same name with other content.
CListIdentity::CRows rows(const std::vector<std::string>& items)
{
    CListIdentity::CRows out;
    for (std::string item : items) {
        const bool other = !item.empty() && item.back() == '*';
        if (other)
            item.pop_back();
        out.push_back({CString::fromUtf8(item), other ? 1u : 0u});
    }
    return out;
}

} // namespace

TEST(ListIdentityTest, TheChosenRowIsFoundByWhatItHolds)
{
    using Gone = CListIdentity::Gone;
    struct Case {
        const char* what;
        std::vector<std::string> shown;
        int32_t chosen;
        std::vector<std::string> now;
        Gone gone;
        int32_t expected;
    } cases[] = {
            {"unchanged", {"A", "B", "C"}, 1, {"A", "B", "C"}, Gone::Neighbour, 1},
            {"sorted", {"B", "C", "A"}, 2, {"A", "B", "C"}, Gone::Neighbour, 0},
            {"an item inserted before", {"A", "B"}, 1, {"X", "Y", "A", "B"}, Gone::Neighbour, 3},
            {"the second of two equal items", {"A", "D", "D"}, 2, {"X", "A", "D", "D"}, Gone::Neighbour, 3},
            {"equal items sorted keep their order", {"D", "B", "D"}, 2, {"B", "D", "D"}, Gone::Neighbour, 2},
            {"an overwritten item by its name", {"A", "B", "C"}, 1, {"A", "B*", "C"}, Gone::Neighbour, 1},
            {"equal content, the name decides", {"A", "B"}, 1, {"B*", "A", "B"}, Gone::Neighbour, 2},
            {"deleted: the following one", {"A", "B", "C", "D"}, 1, {"A", "C", "D"}, Gone::Neighbour, 1},
            {"deleted with its follower: the next", {"A", "B", "C", "D"}, 1, {"D", "A"}, Gone::Neighbour, 0},
            {"the last deleted: the one before", {"A", "B", "C"}, 2, {"A", "B"}, Gone::Neighbour, 1},
            {"deleted, nothing asked for", {"A", "B", "C"}, 1, {"A", "C"}, Gone::Nothing, -1},
            {"everything gone", {"A", "B"}, 0, {"X", "Y"}, Gone::Neighbour, -1},
            {"nothing chosen", {"A", "B"}, -1, {"A", "B"}, Gone::Neighbour, -1},
            {"a row past the shown ones", {"A", "B"}, 2, {"A", "B"}, Gone::Neighbour, -1},
            {"an empty list now", {"A", "B"}, 0, {}, Gone::Neighbour, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CListIdentity::follow(rows(c.shown), c.chosen, rows(c.now), c.gone), c.expected);
    }
}

TEST(ListIdentityTest, KeysTellPresetsAndPlacesApart)
{
    CAudioPreset a;
    a.name = CString("id:Same");
    a.values.set(CString("gain"), CBuffer());
    CAudioPreset b = a;
    EXPECT_EQ(CListIdentity::presetKey(a), CListIdentity::presetKey(b));
    // One value byte more is another preset under the same name.
    CBuffer one;
    one.resize(1);
    b.values.set(CString("gain"), one);
    EXPECT_FALSE(CListIdentity::presetKey(a) == CListIdentity::presetKey(b));
    EXPECT_EQ(CListIdentity::placeKey(3), CListIdentity::placeKey(3));
    EXPECT_FALSE(CListIdentity::placeKey(3) == CListIdentity::placeKey(4));
    // A bank whose name is empty is not the place of a fixed row.
    EXPECT_FALSE(CListIdentity::nameKey(CString()) == CListIdentity::placeKey(0));
}

TEST(ListIdentityTest, APresetsKeyFollowsItsTextNotTheFormTheTextIsHeldIn)
{
    // Keys and names long enough to span several words of the hash.
    const CString name("id:A preset named at some length");
    const CString key("plugin.eq.band-1.gain-of-the-band");
    const auto preset = [&](bool wide, const char* value) {
        CAudioPreset made;
        made.name = name;
        CString held = key;
        if (wide)
            held.widen(held.length());
        made.values.set(held, CBuffer(value, uint32_t(std::strlen(value))));
        return made;
    };
    EXPECT_EQ(CListIdentity::presetKey(preset(true, "0123456789abcdef")),
              CListIdentity::presetKey(preset(false, "0123456789abcdef")));
    // A byte changed anywhere in the value, or a unit of the key, is other
    // content.
    const CListIdentity::CKey first = CListIdentity::presetKey(preset(false, "0123456789abcdef"));
    for (const char* other : {"X123456789abcdef", "01234567X9abcdef", "0123456789abcdeX", "0123456789abcde"})
        EXPECT_FALSE(CListIdentity::presetKey(preset(false, other)) == first) << other;
    CAudioPreset renamedKey = preset(false, "0123456789abcdef");
    renamedKey.values.clear();
    renamedKey.values.set(CString("plugin.eq.band-2.gain-of-the-band"), CBuffer("0123456789abcdef", 16));
    EXPECT_FALSE(CListIdentity::presetKey(renamedKey) == first);
}
